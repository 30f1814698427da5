// Messages to the technician: one line each, newest on top, errors stay
// longer. A message that repeats the newest one is not stacked: that one
// counts the repeat and stays on screen longer. Results that must stay on
// screen go to the panels and the history (history.js), not only here.

import { $, el } from './dom.js';

const LIFETIME = { info: 5000, ok: 5000, warn: 12000, error: 12000 };

export function notify(text, kind = 'info') {
  const area = $('#messages');
  const lifetime = LIFETIME[kind] ?? 5000;
  const newest = area.firstElementChild;
  if (newest && newest.dataset.text === text && newest.dataset.kind === kind) {
    const count = Number(newest.dataset.count) + 1;
    newest.dataset.count = String(count);
    newest.querySelector('.count').textContent = `×${count}`;
    clearTimeout(Number(newest.dataset.timer));
    newest.dataset.timer = String(setTimeout(() => newest.remove(), lifetime));
    return;
  }
  const item = el(`div.message.${kind}`, { role: kind === 'error' || kind === 'warn' ? 'alert' : 'status' }, el('span.text', {}, text), el('span.count'));
  Object.assign(item.dataset, { text, kind, count: '1' });
  const close = el('button.close', { type: 'button', title: 'Закрыть', onclick: () => item.remove() }, '×');
  item.append(close);
  area.prepend(item);
  while (area.children.length > 5) area.lastChild.remove();
  item.dataset.timer = String(setTimeout(() => item.remove(), lifetime));
}

export const notifyError = (error) => notify(error?.message || String(error), 'error');
