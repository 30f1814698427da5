// The differences a write would make, key by key (old → new), shown before
// anything is sent; resolves true when the technician confirms.

import { $, el } from './dom.js';

export function reviewChanges(differences, operation) {
  const dialog = $('#cfg-review');
  $('#cfg-review-title').textContent = `${operation}: будут изменены параметры — ${differences.length}`;
  $('#cfg-review-table tbody').replaceChildren(
    ...differences.map((d) =>
      el('tr', {}, el('td.key', {}, d.key), el('td.old', {}, d.before ?? '(нет в приборе)'), el('td', {}, '→'), el('td.new', {}, d.after)),
    ),
  );
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'write'), { once: true });
    dialog.returnValue = '';
    dialog.showModal();
  });
}
