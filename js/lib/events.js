// The "События" tab: read the device's event journal, show and save it.

import { command, getJson, fetchFile, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, changes } from './status-poll.js';
import { requireIdleDevice } from './device-guard.js';
import { progressBar } from './progress.js';
import { saveBlob, fileStem } from './files.js';
import { linkText } from './labels.js';

const COLUMNS = ['date', 'time', 'id', 'event', 'text', 'part', 'zona', 'user', 'ext', 'rnet'];

export function initEventsPanel() {
  const read = $('#ev-read');
  const save = $('#ev-save');
  const filter = $('#ev-filter');
  const body = $('#ev-table tbody');
  const progress = progressBar('#ev-progress');
  let rows = [];

  function applyFilter() {
    const needle = filter.value.trim().toLowerCase();
    let shown = 0;
    for (const row of rows) {
      row.tr.hidden = needle !== '' && !row.text.includes(needle);
      if (!row.tr.hidden) shown += 1;
    }
    $('#ev-empty').hidden = rows.length > 0;
    $('#ev-count').textContent = rows.length ? `показано ${shown} из ${rows.length}` : '';
  }

  function show(events) {
    rows = events.map((e, i) => {
      const cells = COLUMNS.map((c) => el(c === 'text' ? 'td.wide' : 'td', {}, e[c] ?? ''));
      const tone = e.event?.startsWith('R') ? 'restore' : 'alarm';
      return { tr: el(`tr.${tone}`, {}, el('td.muted', {}, String(i + 1)), cells), text: COLUMNS.map((c) => e[c]).join(' ').toLowerCase() };
    });
    body.replaceChildren(...rows.map((r) => r.tr));
    applyFilter();
  }

  async function readEvents() {
    requireIdleDevice();
    progress.show(0, 'Чтение событий: 0%');
    try {
      await command(91);
      const status = await waitFor((s) => s.statusready.rmsg === '2' || ![3, 7].includes(s.status), {
        progress: (s) => progress.show(s.progress.msg, `Чтение событий: ${s.progress.msg}%`),
        alive: changes((s) => s.progress.msg),
        timeoutMs: 20000,
        what: 'чтение событий',
      });
      if (status.statusready.rmsg !== '2') throw new ApiError(`Чтение событий прервано: ${linkText(status.status).toLowerCase()}`);
    } finally {
      progress.hide();
    }
    const report = await getJson('getmessage');
    show(report.result);
    notify(`Прочитано событий: ${report.result.length}`, 'ok');
  }

  async function saveEvents() {
    const name = `events_${fileStem()}.txt`;
    saveBlob(await fetchFile(`cmd=92&name=${name}`), name);
  }

  read.addEventListener('click', () => busy([read, save], readEvents, notifyError));
  save.addEventListener('click', () => busy([read, save], saveEvents, notifyError));
  filter.addEventListener('input', applyFilter);
}
