// Checks of one field's text before it is applied. Two levels:
//   error — the value cannot reach the device as typed (it would change how
//           the value splits into parts, or holds a character the device's
//           code page lacks); it is never applied;
//   warn  — it breaks what the catalogue documents (range, length, format);
//           the device may still accept it, so the technician decides.
// Pure: node tests use it.

import { separatorsOf } from './config-shapes.js';
import { fromCount, CHARACTERS } from './plural.js';

let cp1251 = null;
// Characters of Windows-1251, the device's code page.
function inCodePage(ch) {
  if (ch.charCodeAt(0) < 0x80) return true;
  if (!cp1251) {
    const bytes = Uint8Array.from({ length: 128 }, (_, i) => 0x80 + i);
    cp1251 = new Set(new TextDecoder('windows-1251').decode(bytes));
  }
  return cp1251.has(ch);
}

const isInteger = (text) => /^-?\d+$/.test(text);
const inRange = (n, min, max) => (min === undefined || n >= min) && (max === undefined || n <= max);
const rangeText = (min, max) => (min !== undefined && max !== undefined ? `${min}–${max}` : min !== undefined ? `не меньше ${min}` : `не больше ${max}`);

const SEPARATOR_NAMES = { '.': 'точку', ',': 'запятую', '"': 'кавычку' };

function hardProblem(field, text, shape) {
  if (/[{}]/.test(text)) return 'символы { и } передать нельзя';
  const alien = [...text].find((ch) => !inCodePage(ch));
  if (alien) return `символ «${alien}» нельзя передать в прибор`;
  if (field.whole) {
    if (field.kind === 'ip' && text.split('.').length !== 4) return 'IP-адрес — четыре числа через точку';
    return null;
  }
  const separator = separatorsOf(shape, field.start).find((ch) => text.includes(ch));
  if (separator) return `поле не может содержать ${SEPARATOR_NAMES[separator]}: она разделяет части значения`;
  return null;
}

function documentedProblem(field, text) {
  if (text === '') return null;
  switch (field.kind) {
    case 'number':
      if (!isInteger(text)) return 'ожидается целое число';
      if (!inRange(Number(text), field.min, field.max)) return `допустимо ${rangeText(field.min, field.max)}`;
      return null;
    case 'port':
      if (!isInteger(text) || !inRange(Number(text), 1, 65535)) return 'порт — число от 1 до 65535';
      return null;
    case 'ip':
      if (!text.split('.').every((p) => /^\d{1,3}$/.test(p) && Number(p) <= 255)) return 'каждое число IP-адреса — от 0 до 255';
      return null;
    case 'phone':
      if (!/^\+?\d+$/.test(text)) return 'номер телефона — только цифры';
      return null;
    case 'choice':
      if (!(field.choices ?? []).some((c) => c.value === text)) return 'значения нет в списке';
      return null;
    default:
      if (field.length && text.length > field.length) return `не длиннее ${fromCount(field.length, CHARACTERS)}`;
      return null;
  }
}

// { level: 'error' | 'warn', message } or null when the text is fine.
export function checkField(field, text, shape) {
  const hard = hardProblem(field, text, shape);
  if (hard) return { level: 'error', message: hard };
  const documented = documentedProblem(field, text);
  if (!documented) return null;
  // A list fixed by how the value is stored is a hard limit, not advice.
  return { level: field.kind === 'choice' && field.strict ? 'error' : 'warn', message: documented };
}
