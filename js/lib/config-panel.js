// The "Конфигурация" tab: read, edit, write, templates and files.

import { command, getText, post, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { onStatus, waitFor, changes } from './status-poll.js';
import { requireIdleDevice, requireFinished } from './device-guard.js';
import { parseConfig, configBody, badCharacters } from './config-shapes.js';
import { createConfigTable } from './config-table.js';
import { progressBar } from './progress.js';
import { DEVICE_RESET } from './connection.js';
import { DEVICE_TYPES } from './devtypes.js';
import { configFiles } from './config-files.js';
import { count, PARAMETERS } from './plural.js';

export function initConfigPanel() {
  const buttons = ['#cfg-read', '#cfg-write', '#cfg-template', '#cfg-open', '#cfg-merge', '#cfg-save', '#cfg-save-template'].map((s) => $(s));
  const apply = $('#cfg-apply');
  const revert = $('#cfg-revert');
  const devtype = $('#cfg-devtype');
  const progress = progressBar('#cfg-progress');
  const refreshApply = () => {
    const count = table.edits().length;
    apply.disabled = revert.disabled = count === 0;
    apply.textContent = count ? `Применить изменения (${count})` : 'Применить изменения';
  };
  const table = createConfigTable(refreshApply);
  let transfer = false;
  let fetching = false;

  $('#devtypes').append(...DEVICE_TYPES.map((t) => el('option', { value: t })));

  async function reload() {
    table.setEntries(parseConfig(await getText('configstate=')));
  }

  // Lines the device sent outside a read of ours.
  async function fetchChanges() {
    if (fetching) return;
    fetching = true;
    try {
      table.mergeEntries(parseConfig(await getText('updatestatus')));
    } catch (error) {
      notifyError(error);
    } finally {
      fetching = false;
    }
  }

  document.addEventListener(DEVICE_RESET, () => reload().catch(notifyError));

  onStatus((status) => {
    if (!status) return;
    if (status.update === true && !transfer) fetchChanges();
    if (!devtype.value && status.devtype) devtype.value = status.devtype;
  });

  async function sendEdits() {
    const edits = table.edits();
    if (!edits.length) return 0;
    table.checkEdits();
    const bad = edits.find((e) => e.values.some(badCharacters));
    if (bad) throw new ApiError(`Параметр ${bad.key}: символы { и } недопустимы`);
    await post('configset', configBody(edits), 'application/json');
    table.markSent(edits);
    await reload();
    return edits.length;
  }

  // Waits while the status stays `code`. A read reports its percentage and
  // is given up when it stalls; a write reports none, and the core itself
  // ends it (queue drained, or the link dropped).
  async function transferWith(code, what, action) {
    transfer = true;
    const reading = code === 4;
    const show = (s) => (reading ? progress.show(s.progress.cfg, `${what}: ${s.progress.cfg}%`) : progress.show(null, `${what}…`));
    try {
      await action();
      const status = await waitFor((s) => s.status !== code, {
        progress: show,
        alive: reading ? changes((s) => s.progress.cfg) : () => true,
        timeoutMs: 20000,
        what: what.toLowerCase(),
      });
      requireFinished(status, what);
    } finally {
      transfer = false;
      progress.hide();
    }
  }

  async function readFromDevice() {
    requireIdleDevice();
    if (table.edits().length && !confirm('Неприменённые изменения будут потеряны. Читать конфигурацию?')) return;
    progress.show(0, 'Чтение: 0%');
    await transferWith(4, 'Чтение', () => command(32));
    await getText('updatestatus'); // the read's changes are all in the full list
    await reload();
    notify(`Конфигурация прочитана: ${count(table.size(), PARAMETERS)}`, 'ok');
  }

  async function writeToDevice() {
    requireIdleDevice();
    const pending = table.edits().length;
    if (!confirm(`Записать конфигурацию в прибор?${pending ? ` Будут применены изменения: ${pending}.` : ''}`)) return;
    await sendEdits();
    progress.show(null, 'Запись…');
    await transferWith(5, 'Запись', () => command(31));
    notify('Конфигурация записана в прибор', 'ok');
  }

  async function loadTemplate() {
    const type = devtype.value.trim();
    if (!/^[A-Za-z0-9_-]+$/.test(type)) throw new ApiError('Укажите тип прибора латинскими буквами и цифрами');
    if (table.size() && !confirm(`Заменить конфигурацию шаблоном ${type.toUpperCase()}?`)) return;
    await command(1, `&devtype=${type}`, `Нет шаблона для типа ${type.toUpperCase()}`);
    await reload();
    notify(`Загружен шаблон ${type.toUpperCase()}: ${count(table.size(), PARAMETERS)}. Запишите его в прибор.`, 'ok');
  }

  const run = (action) => () => busy([...buttons, apply], action, notifyError).then(refreshApply);
  $('#cfg-read').addEventListener('click', run(readFromDevice));
  $('#cfg-write').addEventListener('click', run(writeToDevice));
  $('#cfg-template').addEventListener('click', run(loadTemplate));
  const files = configFiles(reload, () => devtype.value.trim().toUpperCase());
  $('#cfg-open').addEventListener('click', run(() => files.open(false)));
  $('#cfg-merge').addEventListener('click', run(() => files.open(true)));
  $('#cfg-save').addEventListener('click', run(() => files.save(false)));
  $('#cfg-save-template').addEventListener('click', run(() => files.save(true)));
  apply.addEventListener('click', run(async () => notify(`Применено изменений: ${await sendEdits()}`, 'ok')));
  revert.addEventListener('click', () => table.revert());

}
