// The editable, filterable configuration table. Keeps the values as read and
// as edited; the panel decides when edits are sent.

import { $, el } from './dom.js';
import { keyCaption } from './labels.js';
import { shapeOf, PART_TITLES } from './config-shapes.js';

const sizeFor = (text) => Math.min(40, Math.max(4, text.length + 1));
const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

export function createConfigTable(onEdit) {
  const table = $('#cfg-table');
  const body = $('tbody', table);
  const empty = $('#cfg-empty');
  const filterInput = $('#cfg-filter');
  const onlyChanged = $('#cfg-only-changed');
  const count = $('#cfg-count');
  let rows = new Map();

  const isEdited = (row) => !same(row.values, row.original);

  function buildRow(entry) {
    const row = { key: entry.key, original: [...entry.values], values: [...entry.values] };
    const titles = PART_TITLES[shapeOf(entry.key)] ?? [];
    row.inputs = entry.values.map((value, i) =>
      el('input', {
        value,
        size: sizeFor(value),
        title: titles[i] ?? `Часть ${i + 1}`,
        'aria-label': `${entry.key}, ${titles[i] ?? `часть ${i + 1}`}`,
        oninput: (event) => {
          row.values[i] = event.target.value;
          event.target.size = sizeFor(event.target.value);
          row.tr.classList.toggle('edited', isEdited(row));
          onEdit();
        },
      }),
    );
    const caption = keyCaption(entry.key);
    row.search = `${entry.key}\n${caption}`.toLowerCase();
    row.tr = el('tr', {}, el('td.key', {}, entry.key), el('td.caption', {}, caption), el('td.values', {}, row.inputs));
    return row;
  }

  function applyFilter() {
    const needle = filterInput.value.trim().toLowerCase();
    let shown = 0;
    for (const row of rows.values()) {
      const text = `${row.search}\n${row.values.join('.').toLowerCase()}`;
      const visible = (!needle || text.includes(needle)) && (!onlyChanged.checked || isEdited(row));
      row.tr.hidden = !visible;
      if (visible) shown += 1;
    }
    empty.hidden = rows.size > 0;
    table.hidden = rows.size === 0;
    count.textContent = rows.size ? `показано ${shown} из ${rows.size}` : '';
  }

  function setEntries(entries) {
    rows = new Map(entries.map((entry) => [entry.key, buildRow(entry)]));
    body.replaceChildren(...[...rows.values()].map((row) => row.tr));
    applyFilter();
    onEdit();
  }

  // Values that arrived later (new keys go to the end); edits the technician
  // has not sent yet are kept.
  function mergeEntries(entries) {
    for (const entry of entries) {
      const row = rows.get(entry.key);
      if (!row) {
        const fresh = buildRow(entry);
        rows.set(entry.key, fresh);
        body.append(fresh.tr);
        continue;
      }
      if (isEdited(row) || row.values.length !== entry.values.length) continue;
      row.original = [...entry.values];
      row.values = [...entry.values];
      row.inputs.forEach((input, i) => (input.value = entry.values[i]));
    }
    applyFilter();
  }

  function edits() {
    return [...rows.values()].filter(isEdited).map((row) => ({ key: row.key, values: [...row.values] }));
  }

  function markSent(sent) {
    for (const { key, values } of sent) {
      const row = rows.get(key);
      if (!row) continue;
      row.original = [...values];
      row.tr.classList.toggle('edited', isEdited(row));
    }
    applyFilter();
  }

  function revert() {
    for (const row of rows.values()) {
      if (!isEdited(row)) continue;
      row.values = [...row.original];
      row.inputs.forEach((input, i) => (input.value = row.original[i]));
      row.tr.classList.remove('edited');
    }
    applyFilter();
    onEdit();
  }

  // Edits kept by the page (a reload) laid over the rows as typed values.
  function applyEdits(list) {
    for (const { key, values } of list) {
      const row = rows.get(key);
      if (!row || row.values.length !== values.length) continue;
      row.values = [...values];
      row.inputs.forEach((input, i) => (input.value = values[i]));
      row.tr.classList.toggle('edited', isEdited(row));
    }
    applyFilter();
    onEdit();
  }

  // Rows whose value the device does not have yet.
  function markUnwritten(keys) {
    const set = new Set(keys);
    for (const row of rows.values()) row.tr.classList.toggle('unwritten', set.has(row.key));
  }

  filterInput.addEventListener('input', applyFilter);
  onlyChanged.addEventListener('change', applyFilter);

  return { setEntries, mergeEntries, edits, markSent, revert, applyEdits, markUnwritten, size: () => rows.size };
}
