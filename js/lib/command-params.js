// What a command's parameter may hold, as its frame allows. Pure: node tests use it.

import { isQuerySafe } from './api.js';
import { plural, CHARACTERS } from './plural.js';

// "1 символ", "6 или 64 символа", "0–2 символа", "1–507 символов".
export function lengthText(param) {
  const lengths = param.lengths ?? [param.min ?? 0, param.max];
  const first = lengths[0];
  const last = lengths[lengths.length - 1];
  const noun = plural(last, CHARACTERS);
  if (lengths.length === 1) return `${first} ${noun}`;
  const contiguous = !param.lengths || lengths.every((n, i) => i === 0 || n === lengths[i - 1] + 1);
  return contiguous ? `${first}–${last} ${noun}` : `${lengths.slice(0, -1).join(', ')} или ${last} ${noun}`;
}

export const maxLength = (param) => (param.lengths ? Math.max(...param.lengths) : param.max);

// An error text, or '' when the value may be sent.
export function checkParam(param, value) {
  if (!isQuerySafe(value)) return 'только латинские буквы, цифры и знаки, кроме пробела и " # < > \' & %';
  const fits = param.lengths
    ? param.lengths.includes(value.length)
    : value.length >= (param.min ?? 0) && value.length <= param.max;
  return fits ? '' : `нужно ${lengthText(param)}`;
}
