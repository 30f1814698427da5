// A list of device records (events, log lines) as a table: sortable columns,
// newest first by default, a text filter and a date range.

import { $, el } from './dom.js';
import { ApiError } from './api.js';
import { saveBlob, fileStem } from './files.js';
import { sortRecords, inDateRange, dateKey, toCsv, csvBlob } from './records.js';
import { count, shownOf } from './plural.js';

// columns: [{ id, title, key(record) → sort key, cell(record) → text or node, className }]
// empty: the note while nothing was read; nothing: the note when a filter hides every record.
// csv: { name (file name before the device's name), header, row(record) → fields, missing (message) }
export function createRecordTable({ table, columns, rowClass, search, filters, counter, empty, nothing, nouns, initialSort, csv }) {
  const head = $('thead tr', table);
  const body = $('tbody', table);
  let records = [];
  let sort = { ...initialSort };

  const buttons = columns.map((column) =>
    el('th', { 'aria-sort': 'none', className: column.className ?? '' },
      el('button.sort', { type: 'button', title: 'Сортировать', onclick: () => sortBy(column.id) },
        column.title, el('span.arrow', { 'aria-hidden': 'true' }))));
  head.replaceChildren(...buttons);

  function sortBy(id) {
    sort = sort.id === id ? { id, descending: !sort.descending } : { id, descending: false };
    render();
  }

  function visible() {
    const needle = filters.text.value.trim().toLowerCase();
    const from = filters.from.value;
    const to = filters.to.value;
    const extra = filters.extra ?? (() => true);
    const kept = records.filter((r) =>
      (!needle || search(r).toLowerCase().includes(needle)) && inDateRange(dateKey(r.date), from, to) && extra(r));
    const column = columns.find((c) => c.id === sort.id) ?? columns[0];
    return sortRecords(kept, column.key, sort.descending);
  }

  function render() {
    const shown = visible();
    columns.forEach((column, i) => {
      const on = column.id === sort.id;
      buttons[i].setAttribute('aria-sort', on ? (sort.descending ? 'descending' : 'ascending') : 'none');
    });
    body.replaceChildren(...shown.map((r) =>
      el(`tr${rowClass ? `.${rowClass(r)}` : ''}`, {}, columns.map((c) => el('td', { className: c.className ?? '' }, c.cell(r))))));
    $(empty).hidden = records.length > 0;
    $(nothing).hidden = !records.length || shown.length > 0;
    table.hidden = records.length === 0;
    $(counter).textContent = records.length
      ? shown.length === records.length ? count(records.length, nouns) : `показано ${shownOf(shown.length, records.length, nouns)}`
      : '';
  }

  for (const input of [filters.text, filters.from, filters.to, filters.extraInput]) input?.addEventListener('input', render);

  return {
    set(list) {
      records = list;
      sort = { ...initialSort };
      render();
    },
    // The records as shown (filtered, in the shown order) as a UTF-8 CSV file.
    saveCsv() {
      if (!records.length) throw new ApiError(csv.missing);
      saveBlob(csvBlob(toCsv(csv.header, visible().map(csv.row))), `${csv.name}_${fileStem()}.csv`);
    },
  };
}
