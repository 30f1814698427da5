// The "Команды" tab: the device commands of js/catalogue/commands.json, each
// with its name, its frame and a labelled field of the length the frame allows.

import { command, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notifyError } from './notify.js';
import { pollNow } from './status-poll.js';
import { rememberRestartAsked, DEVICE_CHANGED } from './session.js';
import { recordResult } from './history.js';
import { commandCatalogue as catalogue } from './data-files.js';
import { checkParam, lengthText, maxLength } from './command-params.js';

function paramHint(param) {
  const hint = lengthText(param);
  return param.emptyFrame ? `${hint}; пусто — команда ${param.emptyFrame}` : hint;
}

function paramInput(entry, param, label) {
  return el('input', {
    type: param.secret ? 'password' : 'text',
    maxLength: maxLength(param),
    size: Math.min(16, Math.max(4, maxLength(param) + 1)),
    autocomplete: param.secret ? 'new-password' : 'off',
    spellcheck: false,
    'aria-label': `${entry.title}: ${label}`,
  });
}

function commandForm(entry) {
  const { param } = entry;
  const input = param ? paramInput(entry, param, param.label) : null;
  const repeat = param?.repeat ? paramInput(entry, param, `${param.label} ещё раз`) : null;
  const button = el('button', { type: 'submit' }, 'Выполнить');
  const fields = param
    ? [
        el('label.param', {}, el('span.field-label', {}, `${param.label} · ${paramHint(param)}`), input),
        repeat ? el('label.param', {}, el('span.field-label', {}, 'Ещё раз'), repeat) : null,
      ]
    : [];

  async function run() {
    const value = input ? input.value : '';
    if (param) {
      const problem = checkParam(param, value);
      if (problem) throw new ApiError(`${entry.title}: ${problem}`);
      if (repeat && repeat.value !== value) throw new ApiError(`${entry.title}: введённые значения не совпадают`);
    }
    if (entry.confirm && !confirm(`${entry.title}.\n\n${entry.confirm}\n\nВыполнить?`)) return;
    if (entry.dropsLink) rememberRestartAsked(); // reconnect once it is back
    await command(entry.cmd, param ? `&${param.name}=${value}` : '', `${entry.title}: ядро отклонило команду`);
    if (param?.secret) [input, repeat].forEach((i) => i && (i.value = ''));
    if (entry.changesConfig) document.dispatchEvent(new Event(DEVICE_CHANGED));
    // Secrets never reach the history; other parameters say what was sent.
    const shown = param && !param.secret ? ` (${param.label}: ${value})` : '';
    recordResult('command', entry.title, `${entry.title}${shown}: команда передана прибору`, 'info');
    pollNow();
  }

  return el('form.command', { onsubmit: (event) => (event.preventDefault(), busy(button, run, notifyError)) },
    el('div.command-head', {},
      el('span.title', {}, entry.title),
      entry.name
        ? entry.frame && el('code', { title: `Команда ${entry.cmd} ядра` }, entry.frame)
        : el('span.badge', { title: 'Назначение команды не описано в каталоге' }, 'не описана')),
    entry.help ? el('p.hint', {}, entry.help) : null,
    el('div.command-fields', {}, ...fields, button));
}

export function initCommands() {
  const entries = catalogue.commands.map((c) => ({ ...c, title: c.name || `Команда ${c.frame}` }));
  const groups = catalogue.groups
    .map((g) => ({ g, list: entries.filter((c) => c.group === g.id) }))
    .filter(({ list }) => list.length)
    .map(({ g, list }) => el('section.group', {}, el('h2', {}, g.title), list.map(commandForm)));
  $('#command-list').append(el('p.hint.command-note', {}, 'Команды доступны после входа; у недоступной кнопки подсказка называет причину.'), ...groups);
}
