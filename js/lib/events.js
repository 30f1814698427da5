// The "События" tab: read the device's event journal, show it newest first,
// sort, filter by text and dates, save as CSV (UTF-8) or as the core's text file.

import { command, getJson, fetchFile, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, changes } from './status-poll.js';
import { requireIdleDevice } from './device-guard.js';
import { progressBar } from './progress.js';
import { saveBlob, fileStem } from './files.js';
import { linkText } from './labels.js';
import { createRecordTable } from './record-table.js';
import { whenKey } from './records.js';
import { count, EVENTS } from './plural.js';
import { deviceAnswers } from './session.js';
import { holding } from './leave-guard.js';

const number = (text) => Number(text) || 0;
const isRestoral = (e) => e.event?.startsWith('R');

const COLUMNS = [
  { id: 'n', title: '№', key: (e) => e.n, cell: (e) => String(e.n), className: 'muted' },
  { id: 'when', title: 'Дата и время', key: (e) => whenKey(e.date, e.time) + e.id, cell: (e) => `${e.date} ${e.time}` },
  { id: 'text', title: 'Событие', key: (e) => e.text || e.event, className: 'wide',
    cell: (e) => [e.text || el('span.muted', {}, 'нет описания'), ' ', el('code.code', { title: isRestoral(e) ? 'Восстановление' : 'Событие' }, e.event)] },
  { id: 'part', title: 'Раздел', key: (e) => number(e.part), cell: (e) => e.part },
  { id: 'zona', title: 'Зона', key: (e) => number(e.zona), cell: (e) => e.zona },
  { id: 'user', title: 'Пользователь', key: (e) => number(e.user), cell: (e) => e.user },
  { id: 'ext', title: 'Расширитель', key: (e) => number(e.ext), cell: (e) => e.ext },
  { id: 'rnet', title: 'Радиосеть', key: (e) => number(e.rnet), cell: (e) => e.rnet, className: 'roomy' },
  { id: 'id', title: 'ID', key: (e) => e.id, cell: (e) => e.id, className: 'muted roomy' },
];

const CSV_HEADER = ['№', 'Дата', 'Время', 'ID', 'Код', 'Событие', 'Раздел', 'Зона', 'Пользователь', 'Расширитель', 'Радиосеть'];
const csvRow = (e) => [e.n, e.date, e.time, e.id, e.event, e.text, e.part, e.zona, e.user, e.ext, e.rnet];

export function initEventsPanel() {
  const read = $('#ev-read');
  const save = $('#ev-save');
  const csv = $('#ev-csv');
  const progress = progressBar('#ev-progress');
  const table = createRecordTable({
    table: $('#ev-table'),
    columns: COLUMNS,
    rowClass: (e) => (isRestoral(e) ? 'restore' : ''),
    search: (e) => [e.date, e.time, e.id, e.event, e.text, e.part, e.zona, e.user, e.ext, e.rnet].join(' '),
    filters: { text: $('#ev-filter'), from: $('#ev-from'), to: $('#ev-to') },
    counter: '#ev-count',
    empty: '#ev-empty',
    nothing: '#ev-nothing',
    nouns: EVENTS,
    initialSort: { id: 'when', descending: true },
    csv: { name: 'events', header: CSV_HEADER, row: csvRow, missing: 'Сначала прочитайте события' },
  });

  async function readEvents() {
    requireIdleDevice();
    progress.show(0, 'Чтение событий: 0%');
    try {
      await command(91);
      // rmsg turns "1" as the query is answered: "2" ended, "4" failed.
      const status = await waitFor((s) => s.statusready.rmsg !== '1' || !deviceAnswers(s), {
        progress: (s) => progress.show(s.progress.msg, `Чтение событий: ${s.progress.msg}%`),
        alive: changes((s) => s.progress.msg),
        timeoutMs: 20000,
        what: 'чтение событий',
      });
      if (!deviceAnswers(status)) throw new ApiError('Чтение событий прервано: связь с прибором потеряна');
      if (status.statusready.rmsg !== '2') {
        throw new ApiError(`Чтение событий не удалось: прибор не передал события (${linkText(status.status).toLowerCase()}). Прочитайте события ещё раз.`);
      }
    } finally {
      progress.hide();
    }
    const report = await getJson('getmessage');
    table.set(report.result.map((e, i) => ({ ...e, n: i + 1 })));
    notify(`Прочитано: ${count(report.result.length, EVENTS)}`, 'ok');
  }

  async function saveText() {
    const name = `events_${fileStem()}.txt`;
    saveBlob(await fetchFile(`cmd=92&name=${name}`), name);
  }

  read.addEventListener('click', () => busy([read, save, csv], () => holding(readEvents), notifyError));
  save.addEventListener('click', () => busy([read, save, csv], saveText, notifyError));
  csv.addEventListener('click', () => busy([csv], async () => table.saveCsv(), notifyError));
}
