// The history of operations and their results, with times, kept in the
// browser so that a reload keeps it; and the last result of each area
// (firmware, configuration…) shown in its panel until the next one.

import { $, el } from './dom.js';
import { notify } from './notify.js';
import { isActiveTab } from './second-tab.js';

const KEY = 'korvan.history';
const LIMIT = 200;
const TONES = { ok: 'успешно', error: 'ошибка', warn: 'внимание', info: '' };

function load() {
  try {
    const list = JSON.parse(localStorage.getItem(KEY) ?? '[]');
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

let entries = [];

const timeText = (ms) => new Date(ms).toLocaleString('ru-RU');

function showResult(entry) {
  for (const box of document.querySelectorAll(`[data-result="${entry.area}"]`)) {
    box.className = `result ${entry.tone}`;
    box.replaceChildren(el('span.text', {}, entry.text), el('time', {}, ` (${timeText(entry.at)})`));
    box.hidden = false;
  }
}

function renderList() {
  const body = $('#history-table tbody');
  if (!body) return;
  body.replaceChildren(
    ...[...entries].reverse().map((e) =>
      el(`tr.${e.tone}`, {}, el('td', {}, timeText(e.at)), el('td', {}, e.operation), el('td.wide', {}, e.text)),
    ),
  );
  $('#history-empty').hidden = entries.length > 0;
}

// Records the end (or a state) of an operation: `area` names the panel line
// that shows it, `tone` is ok, error, warn, info or running (an operation
// under way). Also shown as a message when the panel's line is not in view.
export function recordResult(area, operation, text, tone = 'ok') {
  const entry = { at: Date.now(), area, operation, text, tone };
  entries = [...load(), entry].slice(-LIMIT);
  // The driving tab records; a read-only one would only repeat its entries.
  if (isActiveTab()) localStorage.setItem(KEY, JSON.stringify(entries));
  showResult(entry);
  renderList();
  // A result already on screen in its panel needs no message of its own.
  const shown = [...document.querySelectorAll(`[data-result="${area}"]`)].some((box) => box.offsetParent !== null);
  if (!shown) notify(text, tone === 'running' ? 'info' : tone);
}

// The last result recorded for an area, or undefined.
export const lastResult = (area) => load().filter((e) => e.area === area).pop();

export function initHistory() {
  entries = load();
  const last = new Map();
  for (const entry of entries) last.set(entry.area, entry);
  last.forEach(showResult);
  renderList();
  $('#history-clear')?.addEventListener('click', () => {
    if (!confirm('Очистить историю операций?')) return;
    entries = [];
    localStorage.removeItem(KEY);
    renderList();
  });
  // Another tab of the same page recorded something.
  window.addEventListener('storage', (event) => {
    if (event.key !== KEY) return;
    entries = load();
    renderList();
  });
}
