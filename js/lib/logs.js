// The "Журнал" tab: read the device's log, show it newest first, sort, filter
// by type, text and dates, stop a long read, save as CSV (UTF-8) or as the
// core's text file.

import { command, getJson, fetchFile, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, changes } from './status-poll.js';
import { requireIdleDevice } from './device-guard.js';
import { progressBar } from './progress.js';
import { saveBlob, fileStem } from './files.js';
import { deviceAnswers } from './session.js';
import { createRecordTable } from './record-table.js';
import { whenKey } from './records.js';
import { count, fromCount, RECORDS } from './plural.js';
import { holding } from './leave-guard.js';

const TYPE_NAMES = { ER: 'Ошибка', MS: 'Сообщение' };
const typeName = (type) => TYPE_NAMES[type] ?? 'Предупреждение';
const typeClass = (type) => (type === 'ER' ? 'log-er' : type === 'MS' ? 'log-ms' : 'log-wn');

// Log texts come from the device as they are; a quote in one breaks JSON.parse.
function parseLogPage(text) {
  const number = /"number":"(-?\d+)"/.exec(text);
  if (!number) return undefined;
  const records = [];
  const record = /\{"date":"(.*?)","time":"(.*?)","type":"([\s\S]*?)","text":"([\s\S]*?)"\}(?=,\{"date"|\]\}\}\s*$)/g;
  for (const m of text.matchAll(record)) records.push({ date: m[1], time: m[2], type: m[3], text: m[4] });
  return { result: { number: number[1], log: records } };
}

const COLUMNS = [
  { id: 'n', title: '№', key: (r) => r.n, cell: (r) => String(r.n), className: 'muted' },
  { id: 'when', title: 'Дата и время', key: (r) => whenKey(r.date, r.time), cell: (r) => `${r.date} ${r.time}` },
  { id: 'type', title: 'Тип', key: (r) => typeName(r.type), cell: (r) => el('span', { title: `Код типа: ${r.type}` }, typeName(r.type)) },
  { id: 'text', title: 'Текст', key: (r) => r.text, cell: (r) => r.text, className: 'wide' },
];

const CSV_HEADER = ['№', 'Дата', 'Время', 'Тип', 'Код типа', 'Текст'];
const csvRow = (r) => [r.n, r.date, r.time, typeName(r.type), r.type, r.text];

export function initLogsPanel() {
  const read = $('#log-read');
  const stop = $('#log-stop');
  const save = $('#log-save');
  const csv = $('#log-csv');
  const type = $('#log-type');
  const progress = progressBar('#log-progress');
  let reading = false;
  const table = createRecordTable({
    table: $('#log-table'),
    columns: COLUMNS,
    rowClass: (r) => typeClass(r.type),
    search: (r) => [r.date, r.time, typeName(r.type), r.text].join(' '),
    filters: {
      text: $('#log-filter'), from: $('#log-from'), to: $('#log-to'), extraInput: type,
      extra: (r) => !type.value || (type.value === 'other' ? !TYPE_NAMES[r.type] : r.type === type.value),
    },
    counter: '#log-count',
    empty: '#log-empty',
    nothing: '#log-nothing',
    nouns: RECORDS,
    initialSort: { id: 'when', descending: true },
    csv: { name: 'log', header: CSV_HEADER, row: csvRow, missing: 'Сначала прочитайте журнал' },
  });

  async function fetchAll() {
    const report = await getJson('getlog&record=0&count=0', parseLogPage);
    table.set(report.result.log.map((r, i) => ({ ...r, n: i + 1 })));
    return report.result.log.length;
  }

  async function readLog() {
    requireIdleDevice();
    reading = true;
    stop.disabled = false;
    progress.show(null, 'Чтение журнала…');
    try {
      await command(81);
      const status = await waitFor((s) => s.statusready.rlog !== '1' || ![3, 6].includes(s.status), {
        progress: (s) => progress.show(s.progress.log, `Чтение журнала: ${s.progress.log}% из ${fromCount(Number(s.progress.logmax) || 0, RECORDS)}`),
        alive: changes((s) => s.progress.log),
        timeoutMs: 20000,
        what: 'чтение журнала',
      });
      if (!deviceAnswers(status)) throw new ApiError('Чтение журнала прервано: связь с прибором потеряна');
      if (status.statusready.rlog === '1' || status.statusready.rlog === '4') {
        throw new ApiError('Чтение журнала не удалось: прибор перестал передавать записи. Прочитайте журнал ещё раз.');
      }
      const got = await fetchAll();
      notify(status.statusready.rlog === '0' ? `Чтение журнала остановлено: ${count(got, RECORDS)}` : `Журнал прочитан: ${count(got, RECORDS)}`, 'ok');
    } finally {
      reading = false;
      stop.disabled = true;
      progress.hide();
    }
  }

  async function saveText() {
    const name = `log_${fileStem()}.txt`;
    saveBlob(await fetchFile(`cmd=84&name=${name}`), name);
  }

  read.addEventListener('click', () => busy([read, save, csv], () => holding(readLog), notifyError));
  save.addEventListener('click', () => busy([read, save, csv], saveText, notifyError));
  csv.addEventListener('click', () => busy([csv], async () => table.saveCsv(), notifyError));
  stop.addEventListener('click', () => reading && command(82).catch(notifyError));
}
