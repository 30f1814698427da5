// The "Журнал" tab: read the device's log, page through it, stop, save.

import { command, getJson, fetchFile, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, changes } from './status-poll.js';
import { requireIdleDevice } from './device-guard.js';
import { progressBar } from './progress.js';
import { saveBlob, fileStem } from './files.js';
import { deviceAnswers } from './session.js';

const PAGE = 100;
const TYPE_NAMES = { ER: 'Ошибка', MS: 'Сообщение' };

// Log texts come from the device as they are; a quote in one breaks JSON.parse.
function parseLogPage(text) {
  const number = /"number":"(-?\d+)"/.exec(text);
  if (!number) return undefined;
  const records = [];
  const record = /\{"date":"(.*?)","time":"(.*?)","type":"([\s\S]*?)","text":"([\s\S]*?)"\}(?=,\{"date"|\]\}\}\s*$)/g;
  for (const m of text.matchAll(record)) records.push({ date: m[1], time: m[2], type: m[3], text: m[4] });
  return { result: { number: number[1], log: records } };
}

export function initLogsPanel() {
  const read = $('#log-read');
  const stop = $('#log-stop');
  const save = $('#log-save');
  const prev = $('#log-prev');
  const next = $('#log-next');
  const type = $('#log-type');
  const body = $('#log-table tbody');
  const progress = progressBar('#log-progress');
  let page = 0;
  let records = [];
  let reading = false;

  function render() {
    const wanted = type.value;
    const rows = records
      .map((r, i) => ({ r, n: page * PAGE + i + 1 }))
      .filter(({ r }) => !wanted || (wanted === 'other' ? !TYPE_NAMES[r.type] : r.type === wanted))
      .map(({ r, n }) =>
        el(`tr.log-${(TYPE_NAMES[r.type] ? r.type : 'WN').toLowerCase()}`, {},
          el('td.muted', {}, String(n)), el('td', {}, r.date), el('td', {}, r.time),
          el('td', { title: r.type }, TYPE_NAMES[r.type] ?? 'Предупреждение'), el('td.wide', {}, r.text)),
      );
    body.replaceChildren(...rows);
    $('#log-empty').hidden = records.length > 0 || page > 0;
    $('#log-page').textContent = records.length ? `записи ${page * PAGE + 1}–${page * PAGE + records.length}` : '';
    prev.disabled = page === 0;
    next.disabled = records.length < PAGE;
  }

  async function showPage(number) {
    const report = await getJson(`getlog&record=${number * PAGE}&count=${PAGE}`, parseLogPage);
    if (number > 0 && report.result.log.length === 0) return notify('Дальше записей нет');
    page = number;
    records = report.result.log;
    render();
  }

  async function readLog() {
    requireIdleDevice();
    reading = true;
    stop.disabled = false;
    progress.show(null, 'Чтение журнала…');
    try {
      await command(81);
      const status = await waitFor((s) => s.statusready.rlog !== '1' || ![3, 6].includes(s.status), {
        progress: (s) => progress.show(s.progress.log, `Чтение журнала: ${s.progress.log}% из ${s.progress.logmax} записей`),
        alive: changes((s) => s.progress.log),
        timeoutMs: 20000,
        what: 'чтение журнала',
      });
      if (status.statusready.rlog === '1' || status.statusready.rlog === '4' || !deviceAnswers(status)) {
        throw new ApiError('Чтение журнала прервано: связь с прибором потеряна');
      }
      await showPage(0);
      notify(status.statusready.rlog === '0' ? 'Чтение журнала остановлено' : 'Журнал прочитан', 'ok');
    } finally {
      reading = false;
      stop.disabled = true;
      progress.hide();
    }
  }

  async function saveLog() {
    const name = `log_${fileStem()}.txt`;
    saveBlob(await fetchFile(`cmd=84&name=${name}`), name);
  }

  const guard = (action) => () => busy([read, save, prev, next], action, notifyError).then(render);
  read.addEventListener('click', guard(readLog));
  save.addEventListener('click', guard(saveLog));
  prev.addEventListener('click', guard(() => showPage(page - 1)));
  next.addEventListener('click', guard(() => showPage(page + 1)));
  stop.addEventListener('click', () => reading && command(82).catch(notifyError));
  type.addEventListener('change', render);
}
