// The "Команды" tab: one line per device command, with its parameter.

import { command, isQuerySafe, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { pollNow } from './status-poll.js';
import { rememberRestartAsked } from './session.js';

// param: query parameter; sizes: allowed value lengths (empty: any non-empty).
const GROUPS = [
  ['Прибор', [
    { cmd: 23, title: 'Новый пароль прибора', code: 'PS', param: 'pass', sizes: [6, 64], secret: true, hint: '6 или 64 символа' },
    { cmd: 21, title: 'Перезапуск прибора', code: 'RE', ask: 'Прибор перезапустится и разорвёт связь. Продолжить?' },
    { cmd: 22, title: 'Сброс прибора', code: 'FR', ask: 'Прибор выполнит сброс и разорвёт связь. Продолжить?' },
    { cmd: 41, title: 'Скорость', code: 'EP-?', param: 'speed', sizes: [], hint: 'первый символ' },
    { cmd: 13, title: 'Команда UL-2', code: 'UL-2' },
    { cmd: 14, title: 'Команда UL-1', code: 'UL-1' },
    { cmd: 42, title: 'Команда AD', code: 'AD' },
    { cmd: 83, title: 'Команда DL', code: 'DL' },
  ]],
  ['Зоны, разделы, выходы', [
    { cmd: 61, title: 'Зона SS1', code: 'SS1-?', param: 'zona', sizes: [1], hint: '1 символ' },
    { cmd: 62, title: 'Зона SS2', code: 'SS2-?', param: 'zona', sizes: [1], hint: '1 символ' },
    { cmd: 63, title: 'Раздел KT', code: 'KT-?', param: 'part', sizes: [1], hint: '1 символ' },
    { cmd: 51, title: 'Выход: включить', code: 'KK?-1', param: 'ok', sizes: [1], hint: '1 символ' },
    { cmd: 52, title: 'Выход: выключить', code: 'KK?-0', param: 'ok', sizes: [1], hint: '1 символ' },
  ]],
  ['Расширители и радио', [
    { cmd: 43, title: 'Расширитель EF', code: 'EF??', param: 'ext', sizes: [0, 1, 2], hint: '0–2 символа' },
    { cmd: 44, title: 'Расширитель EA', code: 'EA??', param: 'ext', sizes: [0, 1, 2], hint: '0–2 символа' },
    { cmd: 45, title: 'Радиоустройство: включить', code: 'XXPG??-1', param: 'radio', sizes: [1, 2], hint: '1–2 символа' },
    { cmd: 46, title: 'Радиоустройство: выключить', code: 'XXPG1-0' },
  ]],
  ['Произвольная', [
    { cmd: 100, title: 'Произвольная команда', code: '…', param: 'text', sizes: [], hint: 'текст команды' },
  ]],
];

function checkValue(entry, value) {
  if (!isQuerySafe(value)) throw new ApiError(`${entry.title}: недопустимые символы (пробел, " # < > ' & %)`);
  const fits = entry.sizes.length ? entry.sizes.includes(value.length) : value.length > 0;
  if (!fits) throw new ApiError(`${entry.title}: ${entry.hint}`);
}

function commandLine(entry) {
  const input = entry.param
    ? el('input', { type: entry.secret ? 'password' : 'text', placeholder: entry.hint, size: 12, autocomplete: 'off', 'aria-label': `${entry.title}: ${entry.hint}` })
    : null;
  const button = el('button', { type: 'submit' }, 'Выполнить');
  const run = async () => {
    const value = input ? input.value : '';
    if (input) checkValue(entry, value);
    if (entry.ask && !confirm(entry.ask)) return;
    if (entry.cmd === 21 || entry.cmd === 22) rememberRestartAsked(); // reconnect once it is back
    await command(entry.cmd, input ? `&${entry.param}=${value}` : '', `${entry.title}: ядро отклонило команду`);
    if (input && entry.secret) input.value = '';
    notify(`${entry.title}: команда отправлена`, 'ok');
    pollNow();
  };
  return el(
    'form.command',
    { onsubmit: (event) => (event.preventDefault(), busy(button, run, notifyError)) },
    el('span.title', {}, entry.title),
    el('code', { title: `Команда ${entry.cmd}` }, entry.code),
    input ?? el('span'),
    button,
  );
}

export function initCommands() {
  $('#command-list').append(
    ...GROUPS.map(([caption, entries]) => el('section.group', {}, el('h2', {}, caption), entries.map(commandLine))),
  );
}
