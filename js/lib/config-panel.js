// The "Конфигурация" tab: read, edit, write, templates and files.
//
// The page keeps its configuration (config-state.js); the core's model is
// filled from it when needed, so a configuration prepared without a device
// survives opening a port. Every change shows one of three states: edited in
// the page, applied (to the core) but not written, written to the device.
// A write shows the differences first, keeps a backup of what the device
// held, and is called done only when a read-back shows every value arrived.

import { command, getText, post, fetchFile, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notifyError } from './notify.js';
import { onStatus, currentStatus, firstStatus } from './status-poll.js';
import { requireIdleDevice } from './device-guard.js';
import { parseConfig, configBody, badCharacters } from './config-shapes.js';
import { createConfigTable } from './config-table.js';
import { progressBar } from './progress.js';
import { DEVICE_RESET } from './connection.js';
import { DEVICE_LOST, DEVICE_CHANGED, deviceAnswers } from './session.js';
import { DEVICE_TYPES } from './devtypes.js';
import { configFiles } from './config-files.js';
import { configState, saveConfigState, pageConfig, unwrittenKeys, unwrittenCount, applyEditsToEntries } from './config-state.js';
import { diffConfigs, verifyWrite, toMap } from './config-diff.js';
import { reviewChanges } from './config-review.js';
import { saveBackup, initBackups } from './backups.js';
import { recordResult, lastResult } from './history.js';
import { isActiveTab } from './second-tab.js';
import { count as countOf, PARAMETERS } from './plural.js';
import { runTransfer, TransferError } from './config-transfer.js';
import { holding, askBeforeLeavingWhen } from './leave-guard.js';
import { parameterCatalogue } from './data-files.js';
import { describeParameter } from './catalogue.js';

// Framing lines of a read; never given back to the core as parameters.
const FRAMING = new Set(['bc', 'ec']);

// A parameter as the technician knows it: its catalogue name, else its key.
const nameOf = (key) => describeParameter(parameterCatalogue, key, 0).name || key;

// The device a configuration was read from, as telemetry names it.
const identOf = (status) => status.ident || status.devtype || 'прибор';

export function initConfigPanel() {
  const buttons = ['#cfg-read', '#cfg-write', '#cfg-template', '#cfg-open', '#cfg-merge', '#cfg-save', '#cfg-save-template'].map((s) => $(s));
  const apply = $('#cfg-apply');
  const revert = $('#cfg-revert');
  const devtype = $('#cfg-devtype');
  const stateLine = $('#cfg-state');
  const progress = progressBar('#cfg-progress');
  const rereadOffer = $('#cfg-reread');
  const rereadButton = $('#cfg-reread-button');
  let table;
  let transfer = false;
  let fetching = false;

  // Typed but not applied (✎), applied but not in the device (●): each
  // key counted once, in the first state it is in.
  function refreshMarks() {
    const unwritten = unwrittenKeys();
    table.markUnwritten(unwritten);
    const editedKeys = new Set(table.edits().map((e) => e.key.toLowerCase()));
    const edited = editedKeys.size;
    const applied = unwritten.filter((key) => !editedKeys.has(key.toLowerCase())).length;
    const s = configState();
    const parts = [];
    if (edited) parts.push(`изменено на странице: ${edited}`);
    if (applied) parts.push(`не записано в прибор: ${applied}`);
    if (s.entries.length && !edited && !applied) {
      // Only a read from this device since anything could have changed it.
      if (s.device && !unwritten.length) parts.push('совпадает с прибором');
      else if (!s.device && s.source === 'device') parts.push('с прибором не сверено');
      if (!s.coreHolds) parts.push('хранится на странице');
    }
    stateLine.textContent = parts.join(' · ');
    stateLine.title = stateLine.textContent;
    stateLine.className = unwritten.length || edited ? 'state warn' : 'state';
  }

  const refreshApply = () => {
    const count = table.edits().length;
    apply.disabled = revert.disabled = count === 0;
    // A narrow window shows «Применить (N)»; the button's name stays whole.
    const tail = count ? ` (${count})` : '';
    apply.replaceChildren('Применить', el('span.wide-only', {}, ' изменения'), tail);
    apply.setAttribute('aria-label', `Применить изменения${tail}`);
    saveConfigState({ edits: table.edits() });
    refreshMarks();
  };
  table = createConfigTable(refreshApply);

  $('#devtypes').append(...DEVICE_TYPES.map((t) => el('option', { value: t })));

  function show(entries, edits = []) {
    table.setEntries(entries);
    if (edits.length) table.applyEdits(edits);
    refreshApply();
  }

  // Takes the core's configuration as the page's (after a read, a template
  // or a file went into the core).
  async function takeFromCore(source, extra = {}) {
    const entries = parseConfig(await getText('configstate='));
    saveConfigState({ entries, edits: [], source, coreHolds: true, changed: [], ...extra });
    show(entries);
    return entries;
  }

  // Gives the page's whole configuration to a core that no longer holds it.
  async function giveToCore() {
    if (configState().coreHolds) return;
    const all = configState().entries.filter((e) => !FRAMING.has(e.key));
    if (all.length) await post('configset', configBody(all), 'application/json');
    saveConfigState({ coreHolds: true });
  }

  async function sendEdits() {
    const edits = table.edits();
    table.checkEdits();
    const bad = edits.find((e) => e.values.some(badCharacters));
    if (bad) throw new ApiError(`Параметр ${bad.key}: символы { и } недопустимы`);
    await giveToCore();
    if (edits.length) await post('configset', configBody(edits), 'application/json');
    applyEditsToEntries();
    show(configState().entries);
    return edits.length;
  }

  // Lines the device sent outside a read of ours.
  async function fetchChanges() {
    if (fetching) return;
    fetching = true;
    try {
      const arrived = parseConfig(await getText('updatestatus'));
      table.mergeEntries(arrived);
      // The device sent these values itself: they are what it holds.
      const s = configState();
      const merge = (list) => {
        const byKey = new Map(list.map((e) => [e.key, e]));
        for (const e of arrived) byKey.set(e.key, e);
        return [...byKey.values()];
      };
      saveConfigState({ entries: merge(s.entries), device: s.device ? { ...s.device, entries: merge(s.device.entries) } : null });
      refreshMarks();
    } catch (error) {
      notifyError(error);
    } finally {
      fetching = false;
    }
  }

  const forgetCore = () => {
    saveConfigState({ coreHolds: false });
    refreshMarks();
  };
  // A new connection, a lost device or a command that may change the
  // configuration (a factory reset): what the device holds is unknown until read.
  const forgetDevice = () => {
    saveConfigState({ coreHolds: false, device: null });
    refreshMarks();
  };
  document.addEventListener(DEVICE_RESET, forgetDevice);
  document.addEventListener(DEVICE_LOST, forgetDevice);
  document.addEventListener(DEVICE_CHANGED, forgetDevice);

  onStatus((status) => {
    if (!status) return;
    if (status.update === true && !transfer && isActiveTab() && configState().source === 'device' && configState().coreHolds) fetchChanges();
    if (!devtype.value && status.devtype) devtype.value = status.devtype;
    if (status.status === 0 && configState().coreHolds) forgetCore(); // a core started afresh
    // Another device on the line: what the page knew of the last one is not its.
    const known = configState().device;
    if (known && deviceAnswers(status) && status.ident && known.ident !== identOf(status)) {
      saveConfigState({ device: null });
      refreshMarks();
    }
  });

  // A read or a write followed to its outcome; the table's own progress bar.
  async function transferWith(kind, what, options) {
    transfer = true;
    try {
      return await runTransfer(kind, what, progress, options);
    } finally {
      transfer = false;
      progress.hide();
    }
  }

  // What the device holds, or a TransferError; a read that ended incomplete
  // is never taken (the core's model then holds only part of it).
  async function readDevice(what = 'Чтение') {
    progress.show(0, `${what}: 0%`);
    saveConfigState({ coreHolds: false }); // a read starts by emptying the core's model
    rereadOffer.hidden = true;
    try {
      await transferWith('read', what);
    } catch (error) {
      if (error instanceof TransferError && error.incomplete) rereadOffer.hidden = false;
      throw error;
    }
    await getText('updatestatus'); // the read's changes are all in the full list
    return parseConfig(await getText('configstate='));
  }

  async function readFromDevice() {
    requireIdleDevice();
    const count = unwrittenCount();
    if (count && !confirm(`Изменения не записаны в прибор: ${count}. Прочитанная конфигурация их заменит. Читать?`)) return;
    const status = currentStatus();
    const entries = await readDevice();
    saveConfigState({ entries, edits: [], changed: [], source: 'device', coreHolds: true, device: { ident: identOf(status), entries } });
    show(entries);
    recordResult('config', 'Чтение конфигурации', `Конфигурация прочитана из прибора: ${countOf(entries.length, PARAMETERS)}`, 'ok');
  }

  // A write: a fresh read of what the device holds (the comparison and the
  // backup are of that), the differences shown and confirmed, only those
  // sent, then a read-back that must show every one of them. Returns the
  // number written, or undefined when the technician declined.
  async function writeEntries(target, operation, onSent = () => {}) {
    const status = requireIdleDevice();
    const ident = identOf(status);
    const before = await readDevice('Чтение перед записью');
    saveConfigState({ device: { ident, entries: before }, coreHolds: false });
    refreshMarks();
    const differences = diffConfigs(before, target).filter((d) => d.after !== null);
    if (!differences.length) return 0;
    const held = toMap(before);
    const wanted = toMap(target);
    const changes = differences.map((d) => ({ key: d.key, before: held.get(d.key) ?? null, after: wanted.get(d.key) }));
    if (!(await reviewChanges(changes, operation))) return undefined;
    // The core holds exactly what was read: its configuration file is the backup's file.
    const file = new Uint8Array(await (await fetchFile('cmd=2', { method: 'POST' })).arrayBuffer());
    await saveBackup(ident, status.devtype, before, file);
    const byKey = new Map(target.map((e) => [e.key.toLowerCase(), e]));
    const sent = differences.map((d) => byKey.get(d.key));
    recordResult('config', operation, `${operation}: идёт запись — ${countOf(sent.length, PARAMETERS)}…`, 'running');
    await post('configset', configBody(sent), 'application/json');
    onSent();
    // Whatever happens next, the device may no longer hold what was read.
    saveConfigState({ device: null });
    await transferWith('write', 'Запись');
    const readBack = await readDevice('Проверка записи');
    const mismatches = verifyWrite(sent, readBack);
    saveConfigState({ device: { ident, entries: readBack }, coreHolds: mismatches.length === 0 });
    if (mismatches.length) {
      const list = mismatches.map((m) => `${nameOf(m.key)} (${m.key}): записано «${m.sent}», в приборе «${m.read ?? 'нет'}»`).join('; ');
      throw new ApiError(`Запись не подтверждена: прибор хранит другие значения — ${countOf(mismatches.length, PARAMETERS)}: ${list}`);
    }
    return sent.length;
  }

  // After a verified write the page shows what the device holds.
  function showWritten() {
    const entries = configState().device.entries;
    saveConfigState({ entries, edits: [], changed: [], source: 'device', coreHolds: true });
    show(entries);
  }

  async function writeToDevice() {
    requireIdleDevice();
    table.checkEdits();
    const bad = table.edits().find((e) => e.values.some(badCharacters));
    if (bad) throw new ApiError(`Параметр ${bad.key}: символы { и } недопустимы`);
    const target = pageConfig().filter((e) => !FRAMING.has(e.key));
    if (!target.length) throw new ApiError('Конфигурация пуста: прочитайте её, загрузите шаблон или откройте файл');
    // Once sent, the edits are the core's: a failed write leaves them applied, not in the device.
    const written = await writeEntries(target, 'Запись в прибор', () => {
      applyEditsToEntries();
      show(configState().entries);
    });
    if (written === undefined) return;
    showWritten();
    recordResult('config', 'Запись конфигурации', written
      ? `Конфигурация записана и проверена чтением: изменено — ${countOf(written, PARAMETERS)}`
      : 'Прибор уже хранит эту конфигурацию: записывать нечего', 'ok');
  }

  async function restoreBackup(backup) {
    const when = new Date(backup.at).toLocaleString('ru-RU');
    const written = await writeEntries(backup.entries.filter((e) => !FRAMING.has(e.key)), `Восстановление копии от ${when}`);
    if (written === undefined) return;
    showWritten();
    recordResult('config', 'Восстановление копии', `Копия от ${when} записана и проверена: изменено — ${countOf(written, PARAMETERS)}`, 'ok');
  }

  function confirmDevtype(type) {
    const connected = currentStatus()?.devtype;
    return !type || !connected || type === connected.toUpperCase() ||
      confirm(`Подключён прибор ${connected}, а конфигурация для ${type}. Загрузить её всё равно?`);
  }

  async function loadTemplate() {
    const type = devtype.value.trim().toUpperCase();
    if (!/^[A-Z0-9_-]+$/.test(type)) throw new ApiError('Укажите тип прибора латинскими буквами и цифрами');
    if (!confirmDevtype(type)) return;
    const count = unwrittenCount();
    if (table.size() && !confirm(`Заменить конфигурацию шаблоном ${type}?${count ? ` Изменения не записаны в прибор: ${count}.` : ''}`)) return;
    await command(1, `&devtype=${type}`, `Нет шаблона для типа ${type}`);
    const entries = await takeFromCore('template', { devtype: type });
    recordResult('config', 'Шаблон', `Загружен шаблон ${type}: ${countOf(entries.length, PARAMETERS)}. Он ещё не записан в прибор.`, 'info');
  }

  const run = (action) => () =>
    busy([...buttons, apply, rereadButton], () => holding(action), (error) => recordResult('config', 'Конфигурация', error.message, 'error')).then(refreshApply);
  $('#cfg-read').addEventListener('click', run(readFromDevice));
  rereadButton.addEventListener('click', run(readFromDevice));
  $('#cfg-write').addEventListener('click', run(writeToDevice));
  $('#cfg-template').addEventListener('click', run(loadTemplate));
  const files = configFiles({
    loaded: (name, merge) => takeFromCore(merge ? configState().source || 'file' : 'file').then((entries) =>
      recordResult('config', 'Файл', `Файл ${name} загружен${merge ? ' поверх конфигурации' : ''}: ${countOf(entries.length, PARAMETERS)}. Он ещё не записан в прибор.`, 'info')),
    confirmReplace: (type) => confirmDevtype(type) && (!unwrittenCount() || confirm(`Изменения не записаны в прибор: ${unwrittenCount()}. Файл их заменит. Продолжить?`)),
    typedType: () => devtype.value.trim().toUpperCase(),
    fillCore: giveToCore,
  });
  $('#cfg-open').addEventListener('click', run(() => files.open(false)));
  $('#cfg-merge').addEventListener('click', run(() => files.open(true)));
  $('#cfg-save').addEventListener('click', run(() => files.save(false)));
  $('#cfg-save-template').addEventListener('click', run(() => files.save(true)));
  apply.addEventListener('click', run(async () => {
    const count = await sendEdits();
    recordResult('config', 'Применение', `Применено изменений: ${count}. Они ещё не записаны в прибор.`, 'info');
  }));
  revert.addEventListener('click', () => table.revert());
  initBackups(run, restoreBackup);

  // Leaving the page with changes the device does not have asks first.
  askBeforeLeavingWhen(() => unwrittenCount() > 0 || table.edits().length > 0);

  // The start: the page's own configuration is shown at once; when the
  // core still holds it (a reload during a session), nothing else happens;
  // a core that lost it gets it again on the next apply, write or save.
  // An operation that was running when the page was reloaded is followed to
  // its end; the page cannot tell what it wrote, so a write is to be checked.
  async function resumeTransfer(status) {
    const code = status.status;
    const what = code === 4 ? 'Чтение' : 'Запись';
    try {
      await transferWith(code === 4 ? 'read' : 'write', what, { follow: true });
      recordResult('config', what, code === 4
        ? 'Чтение, начатое до перезагрузки страницы, закончилось: прочитайте конфигурацию ещё раз, чтобы увидеть её'
        : 'Запись, начатая до перезагрузки страницы, закончилась: прочитайте конфигурацию, чтобы проверить её', 'warn');
    } catch (error) {
      recordResult('config', what, error.message, 'error');
    }
    saveConfigState({ device: null });
    refreshMarks();
  }

  (async () => {
    const s = configState();
    show(s.entries, s.edits);
    const status = await firstStatus();
    if (!status || status.status === 0) return forgetCore();
    if (status.status === 4 || status.status === 5) await busy([...buttons, apply], () => holding(() => resumeTransfer(status)));
    else if (lastResult('config')?.tone === 'running') {
      recordResult('config', 'Запись', 'Запись шла, пока страница перезагружалась, и её проверка не закончена: прочитайте конфигурацию, чтобы проверить её', 'warn');
    }
    if (!s.entries.length) {
      // Another browser (or cleared storage) on a live core: what the core
      // holds is taken as it is.
      const core = parseConfig(await getText('configstate='));
      if (core.length) await takeFromCore('device', { device: null });
      return;
    }
    if (!s.coreHolds) return;
    const core = parseConfig(await getText('configstate=').catch(() => ''));
    if (!core.length) forgetCore();
  })().catch(notifyError);
}
