// The differences a write would make, parameter by parameter (old → new),
// shown before anything is sent: the catalogue's names, each value split
// into its fields, secrets masked as in the table. Resolves true when the
// technician confirms.

import { $, el } from './dom.js';
import { parameterCatalogue } from './data-files.js';
import { describeParameter, valueParts } from './catalogue.js';
import { count, PARAMETERS } from './plural.js';

const MASK = '••••';

// One side of a change; parts that differ from the other side stand out.
function valueCell(side, parts, other, masked) {
  if (!parts) return el(`td.${side}.muted`, {}, '(нет в приборе)');
  const shown = parts.map((p, i) => el('span', { className: `part${other && other[i]?.text !== p.text ? ' changed' : ''}` },
    p.label ? el('span.part-label', {}, `${p.label}: `) : null,
    p.secret && masked ? MASK : p.text || '(пусто)'));
  return el(`td.${side}`, {}, shown.flatMap((node, i) => (i ? [' · ', node] : [node])));
}

function reviewRow({ key, before, after }) {
  const desc = describeParameter(parameterCatalogue, key, after.length);
  const old = before && valueParts(parameterCatalogue, key, before);
  const next = valueParts(parameterCatalogue, key, after);
  const hasSecret = next.some((p) => p.secret);
  const row = el('tr', {});
  let masked = true;
  const draw = () => {
    const reveal = hasSecret
      ? el('button.reveal', { type: 'button', onclick: () => { masked = !masked; draw(); } }, masked ? 'показать' : 'скрыть')
      : null;
    row.replaceChildren(
      el('td.key', {}, desc.name ? el('div.pname', {}, desc.name) : null, el('code.pkey', {}, key), reveal),
      valueCell('old', old, next, masked), el('td', {}, '→'), valueCell('new', next, old, masked));
  };
  draw();
  return row;
}

// changes: [{ key, before: values | null, after: values }].
export function reviewChanges(changes, operation) {
  const dialog = $('#cfg-review');
  $('#cfg-review-title').textContent = `${operation}: будет изменено — ${count(changes.length, PARAMETERS)}`;
  $('#cfg-review-table tbody').replaceChildren(...changes.map(reviewRow));
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'write'), { once: true });
    dialog.returnValue = '';
    dialog.showModal();
  });
}
