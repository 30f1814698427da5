// Actions that need the device are blocked, with the reason as their
// tooltip, while it cannot take them; and checks before an operation.

import { ApiError } from './api.js';
import { $$ } from './dom.js';
import { currentStatus, onStatus } from './status-poll.js';
import { linkText } from './labels.js';
import { deviceAnswers, loggedIn, portOpen } from './session.js';

const busyCode = (code) => code >= 4 && code <= 8;

export function requireIdleDevice() {
  const status = currentStatus();
  if (!status) throw new ApiError('Ядро конфигуратора не отвечает');
  const code = status.status;
  if (busyCode(code)) throw new ApiError(`Прибор занят: ${linkText(code).toLowerCase()}`);
  if (!deviceAnswers(status)) throw new ApiError('Прибор не отвечает: откройте его порт');
  if (code !== 3) throw new ApiError('Сначала выполните вход паролем прибора');
  return status;
}

// Why an action of the given need cannot run now, or '' when it can.
// needs: 'login' (logged in and idle), 'answer' (the device answers),
// 'port' (a port of ours is open, the device may be silent).
function reason(need, status) {
  if (!status) return 'Ядро конфигуратора не отвечает';
  if (need === 'port') {
    if (busyCode(status.status)) return `Прибор занят: ${linkText(status.status).toLowerCase()}`;
    return portOpen(status) ? '' : 'Порт прибора не открыт';
  }
  if (need === 'answer' && status.status === 11) return ''; // the password of an encrypted file
  if (!deviceAnswers(status)) return 'Прибор не отвечает: откройте его порт';
  if (need === 'answer') return busyCode(status.status) ? `Прибор занят: ${linkText(status.status).toLowerCase()}` : '';
  if (busyCode(status.status)) return `Прибор занят: ${linkText(status.status).toLowerCase()}`;
  return loggedIn(status) ? '' : 'Сначала выполните вход паролем прибора';
}

// selectors: { login: [...], answer: [...] }. A blocked control keeps its own
// disabled state (busy() sets it) and is marked data-blocked; clicks and form
// submits on it are stopped.
export function guardDeviceActions(selectors) {
  const apply = (status) => {
    for (const [need, list] of Object.entries(selectors)) {
      const why = reason(need, status);
      for (const node of $$(list.join(','))) {
        if (why) {
          if (!('blocked' in node.dataset)) node.dataset.ownTitle = node.title;
          node.dataset.blocked = '';
          node.title = why;
        } else if ('blocked' in node.dataset) {
          delete node.dataset.blocked;
          node.title = node.dataset.ownTitle ?? '';
        }
      }
    }
  };
  onStatus((status) => apply(status));
  const stop = (event) => {
    const target = event.type === 'submit' ? event.submitter : event.target.closest('[data-blocked]');
    if (target && 'blocked' in target.dataset) {
      event.preventDefault();
      event.stopImmediatePropagation();
    }
  };
  document.addEventListener('click', stop, true);
  document.addEventListener('submit', stop, true);
}
