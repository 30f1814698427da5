// The configuration table: parameters grouped by section with readable names,
// help and one labelled control per field, checked as they are typed. Keeps
// the values as read and as edited; the panel decides when edits are sent.

import { $, el } from './dom.js';
import { ApiError } from './api.js';
import { shapeOf } from './config-shapes.js';
import { describeParameter, compareParameters, fieldText, valuesFromTexts } from './catalogue.js';
import { checkField } from './field-check.js';
import { fixedReason, FIXED_REASONS } from './key-classes.js';
import { parameterCatalogue } from './data-files.js';
import { count, plural, shownOf, PARAMETERS, VALUES } from './plural.js';

const sizeFor = (text) => Math.min(40, Math.max(4, text.length + 1));
const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);

function choiceControl(field, text) {
  const options = field.choices.map((c) => el('option', { value: c.value }, c.text));
  if (!field.choices.some((c) => c.value === text)) options.push(el('option', { value: text }, `${text} (нет в списке)`));
  const select = el('select', {}, options);
  select.value = text;
  return select;
}

function textControl(field, text) {
  return el('input', { value: text, size: sizeFor(text), type: field.secret ? 'password' : 'text', spellcheck: false, autocomplete: 'off' });
}

export function createConfigTable(onEdit) {
  const table = $('#cfg-table');
  const empty = $('#cfg-empty');
  const filterInput = $('#cfg-filter');
  const onlyChanged = $('#cfg-only-changed');
  const counter = $('#cfg-count');
  const collapsed = new Set();
  let rows = new Map();

  const isEdited = (row) => !same(row.values(), row.original);

  function showProblem(row, i) {
    const field = row.desc.fields[i];
    const problem = row.readonly ? null : checkField(field, row.texts[i], row.shape);
    row.problems[i] = problem;
    const box = row.boxes[i];
    box.classList.toggle('error', problem?.level === 'error');
    box.classList.toggle('warn', problem?.level === 'warn');
    row.messages[i].textContent = problem ? problem.message : '';
    row.messages[i].hidden = !problem;
  }

  function fieldBox(row, field, i) {
    const text = row.texts[i];
    const control = field.kind === 'choice' && field.choices ? choiceControl(field, text) : textControl(field, text);
    // Fields the catalogue names carry their name; plain ones only a tooltip.
    const label = field.named && (row.desc.fields.length > 1 || field.secret) ? field.label : '';
    control.setAttribute('aria-label', `${row.title}: ${field.label}`);
    control.title = field.label;
    if (row.readonly) {
      control.readOnly = true;
      control.disabled = control.tagName === 'SELECT';
      control.title = row.why;
    }
    control.addEventListener(control.tagName === 'SELECT' ? 'change' : 'input', () => {
      row.texts[i] = control.value;
      if (control.tagName === 'INPUT') control.size = sizeFor(control.value);
      showProblem(row, i);
      row.tr.classList.toggle('edited', isEdited(row));
      onEdit();
    });
    const toggle = field.secret
      ? el('button.reveal', {
          type: 'button', title: 'Показать', 'aria-label': `Показать: ${row.title}, ${field.label}`,
          onclick: () => {
            const shown = control.type === 'text';
            control.type = shown ? 'password' : 'text';
            toggle.textContent = shown ? 'показать' : 'скрыть';
            toggle.title = shown ? 'Показать' : 'Скрыть';
          },
        }, 'показать')
      : null;
    row.controls[i] = control;
    row.messages[i] = el('small.field-message', { hidden: true, role: 'status' });
    row.boxes[i] = el('div.field', {}, label ? el('span.field-label', {}, label) : null, el('div.field-input', {}, control, toggle), row.messages[i]);
    return row.boxes[i];
  }

  function buildRow(entry) {
    const desc = describeParameter(parameterCatalogue, entry.key, entry.values.length);
    // A key no write changes is shown, never edited: an edit would be lost.
    const fixed = fixedReason(entry.key);
    const row = {
      key: entry.key,
      desc,
      shape: shapeOf(entry.key),
      title: desc.name || entry.key,
      readonly: desc.readonly || Boolean(fixed),
      why: fixed || 'Служебное значение, не изменяется',
      original: [...entry.values],
      texts: desc.fields.map((f) => fieldText(entry.values, f)),
      controls: [], boxes: [], messages: [], problems: [],
    };
    row.values = () => valuesFromTexts(row.desc.fields, row.texts);
    const notes = [
      desc.described ? null : el('span.badge', { title: 'Назначение параметра не описано в каталоге' }, 'не описан'),
      desc.mismatch ? el('span.badge.warn', { title: 'Значение не совпадает с описанием в каталоге и показано по частям как есть' }, 'не по описанию') : null,
      fixed && fixed !== FIXED_REASONS.framing ? el('span.badge', { title: fixed }, 'не записывается в прибор') : null,
      row.readonly ? el('span.badge', { title: row.why }, 'только чтение') : null,
    ];
    const nameCell = el('td.name.key', { title: desc.help },
      desc.name ? el('div.pname', {}, desc.name) : null,
      el('code.pkey', {}, entry.key), ...notes);
    const fields = desc.fields.map((field, i) => fieldBox(row, field, i));
    row.tr = el('tr.param', {}, nameCell, el('td.values', {}, el('div.fields', {}, fields)), el('td.help', {}, [desc.help, fixed === FIXED_REASONS.framing ? '' : fixed].filter(Boolean).join(' ')));
    row.tr.classList.toggle('readonly', row.readonly);
    row.search = [entry.key, desc.name, desc.help, desc.sectionTitle].join('\n').toLowerCase();
    desc.fields.forEach((_, i) => showProblem(row, i));
    return row;
  }

  const searchText = (row) =>
    `${row.search}\n${row.texts.filter((_, i) => !row.desc.fields[i].secret).join('\n').toLowerCase()}`;

  // Sections in catalogue order, each a tbody with its own heading row.
  function render() {
    const sorted = [...rows.values()].sort((a, b) => compareParameters(a.desc, b.desc));
    const sections = [];
    for (const row of sorted) {
      const last = sections[sections.length - 1];
      if (last && last.id === row.desc.section) last.rows.push(row);
      else sections.push({ id: row.desc.section, title: row.desc.sectionTitle, rows: [row] });
    }
    const bodies = sections.map((section) => {
      const toggle = el('button.section-toggle', {
        type: 'button', 'aria-expanded': String(!collapsed.has(section.id)),
        onclick: () => {
          if (collapsed.has(section.id)) collapsed.delete(section.id);
          else collapsed.add(section.id);
          render();
        },
      }, section.title);
      section.counter = el('span.muted', {});
      const head = el('tr.section-head', {}, el('th', { colSpan: 3 }, toggle, ' ', section.counter));
      return Object.assign(el('tbody', { 'data-section': section.id }, head, section.rows.map((r) => r.tr)), { section });
    });
    table.querySelectorAll('tbody').forEach((b) => b.remove());
    table.append(...bodies);
    applyFilter();
  }

  function applyFilter() {
    const needle = filterInput.value.trim().toLowerCase();
    let shown = 0;
    for (const body of table.tBodies) {
      const { section } = body;
      if (!section) continue;
      let visibleHere = 0;
      for (const row of section.rows) {
        const match = (!needle || searchText(row).includes(needle)) && (!onlyChanged.checked || isEdited(row));
        row.tr.hidden = !match || collapsed.has(section.id);
        if (match) visibleHere += 1;
      }
      shown += visibleHere;
      body.hidden = visibleHere === 0;
      section.counter.textContent = visibleHere === section.rows.length
        ? count(section.rows.length, PARAMETERS)
        : shownOf(visibleHere, section.rows.length, PARAMETERS);
    }
    empty.hidden = rows.size > 0;
    table.hidden = rows.size === 0;
    $('#cfg-nothing').hidden = !rows.size || shown > 0;
    counter.textContent = !rows.size ? '' : shown === rows.size ? count(rows.size, PARAMETERS) : shownOf(shown, rows.size, PARAMETERS);
  }

  function setEntries(entries) {
    rows = new Map(entries.map((entry) => [entry.key, buildRow(entry)]));
    render();
    onEdit();
  }

  // Values that arrived later; edits the technician has not sent yet are kept.
  function mergeEntries(entries) {
    for (const entry of entries) {
      const row = rows.get(entry.key);
      if (row && isEdited(row)) continue;
      if (row && row.original.length === entry.values.length) {
        row.original = [...entry.values];
        row.texts = row.desc.fields.map((f) => fieldText(entry.values, f));
        row.controls.forEach((control, i) => (control.value = row.texts[i]));
        row.desc.fields.forEach((_, i) => showProblem(row, i));
        continue;
      }
      rows.set(entry.key, buildRow(entry));
    }
    render();
  }

  const editedRows = () => [...rows.values()].filter(isEdited);

  function edits() {
    return editedRows().map((row) => ({ key: row.key, values: row.values() }));
  }

  // Before edits are applied: refuses values that cannot reach the device as
  // typed, and lets the technician decide on values outside the description.
  function checkEdits() {
    const problems = editedRows().flatMap((row) =>
      row.problems.map((p, i) => p && { ...p, where: row.desc.fields.length > 1 ? `${row.title} (${row.desc.fields[i].label})` : row.title }).filter(Boolean));
    const list = (level) => problems.filter((p) => p.level === level).map((p) => `${p.where}: ${p.message}`);
    const errors = list('error');
    if (errors.length) {
      throw new ApiError(`Изменения не применены — ${count(errors.length, VALUES)} нельзя передать в прибор: ${errors.slice(0, 3).join('; ')}`);
    }
    const warnings = list('warn');
    if (warnings.length && !confirm(`${warnings.length} ${plural(warnings.length, VALUES)} не по описанию:\n\n${warnings.join('\n')}\n\nПрибор может их не принять. Применить всё равно?`)) {
      throw new ApiError('Изменения не применены: значения не по описанию оставлены для исправления');
    }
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
    for (const row of editedRows()) {
      row.texts = row.desc.fields.map((f) => fieldText(row.original, f));
      row.controls.forEach((control, i) => (control.value = row.texts[i]));
      row.desc.fields.forEach((_, i) => showProblem(row, i));
      row.tr.classList.remove('edited');
    }
    applyFilter();
    onEdit();
  }

  // Edits kept by the page (a reload) laid over the rows as typed values.
  function applyEdits(list) {
    for (const { key, values } of list) {
      const row = rows.get(key);
      if (!row || row.readonly || row.original.length !== values.length) continue;
      row.texts = row.desc.fields.map((f) => fieldText(values, f));
      row.controls.forEach((control, i) => (control.value = row.texts[i]));
      row.desc.fields.forEach((_, i) => showProblem(row, i));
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

  // Section headings stick right under the column headings, never over them.
  new ResizeObserver(() => {
    if (table.tHead.offsetHeight) table.style.setProperty('--head-height', `${table.tHead.offsetHeight}px`);
  }).observe(table.tHead);

  filterInput.addEventListener('input', applyFilter);
  onlyChanged.addEventListener('change', applyFilter);

  return { setEntries, mergeEntries, edits, checkEdits, markSent, revert, applyEdits, markUnwritten, size: () => rows.size };
}
