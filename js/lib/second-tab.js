// One tab drives the core; another tab of the page (or window) is told so
// and stays read-only until the technician moves the work to it, which
// turns the first one read-only. Tabs find each other over a
// BroadcastChannel; the one that takes over reloads to resume the session
// from the core and the browser's storage.

import { $ } from './dom.js';

const CHANNEL = 'korvan-page';
const TAKEN_OVER = 'korvan.takeover';
const id = `${Date.now()}-${Math.random()}`;
let active = true;
let channel = null;

export const isActiveTab = () => active;

function setReadOnly(message) {
  active = false;
  $('#second-tab-text').textContent = message;
  $('#second-tab').hidden = false;
  for (const part of ['#port-form', '#login-form', '#exit', '#reconnect', 'main']) $(part).inert = true;
  document.body.classList.add('read-only');
}

function takeOver() {
  sessionStorage.setItem(TAKEN_OVER, '1');
  channel.postMessage({ type: 'takeover', id });
  document.documentElement.dataset.leaving = 'takeover';
  location.reload();
}

// Announces this tab; an active tab that answers makes it read-only, unless
// it was opened by taking the work over.
export function initSecondTab() {
  if (!('BroadcastChannel' in window)) return;
  channel = new BroadcastChannel(CHANNEL);
  $('#second-tab-button').addEventListener('click', takeOver);
  const tookOver = sessionStorage.getItem(TAKEN_OVER) === '1';
  sessionStorage.removeItem(TAKEN_OVER);
  channel.onmessage = ({ data }) => {
    if (data.id === id) return;
    if (data.type === 'hello' && active) channel.postMessage({ type: 'here', id });
    if (data.type === 'here' && active && !tookOver) {
      setReadOnly('Конфигуратор уже открыт в другой вкладке или окне. Здесь можно только смотреть.');
    }
    if (data.type === 'takeover' && active) {
      setReadOnly('Работа продолжена в другой вкладке. Эта вкладка только показывает данные.');
    }
  };
  if (tookOver) channel.postMessage({ type: 'takeover', id });
  channel.postMessage({ type: 'hello', id });
}
