// Messages to the technician: one line each, newest on top, errors stay longer.

import { $, el } from './dom.js';

const LIFETIME = { info: 5000, ok: 5000, error: 12000 };

export function notify(text, kind = 'info') {
  const area = $('#messages');
  const item = el(`div.message.${kind}`, { role: kind === 'error' ? 'alert' : 'status' }, text);
  const close = el('button.close', { type: 'button', title: 'Закрыть', onclick: () => item.remove() }, '×');
  item.append(close);
  area.prepend(item);
  while (area.children.length > 5) area.lastChild.remove();
  setTimeout(() => item.remove(), LIFETIME[kind] ?? 5000);
}

export const notifyError = (error) => notify(error?.message || String(error), 'error');
