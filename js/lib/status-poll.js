// Polls the status report once a second, and every 150 ms while an operation
// waits for it or for a few seconds after an action, until the action's result
// shows. The polling also keeps the core alive: it ends by itself when no
// request arrives for a while.

import { getJson, ApiError } from './api.js';

const PERIOD_MS = 1000;
const FAST_PERIOD_MS = 150;
const BRISK_FOR_MS = 3000;
const listeners = new Set();
const waiters = new Set();
let last = null;
let timer = 0;
let running = false;
let again = false;
let stopped = false;
let started = 0; // number of polls started so far
let lastStart = 0; // when the last poll began (ms)
let fast = false;
let brisk = null; // { until, shown } after an action
let firstDone;
const first = new Promise((resolve) => (firstDone = resolve));

// `fn(status, error)`: status is the report's "result" object (status as a
// number), or null with the error when the core could not be asked.
export function onStatus(fn) {
  listeners.add(fn);
  if (last) fn(last, null);
}

export const currentStatus = () => last;

// The first answer of the core (null when it could not be asked).
export const firstStatus = () => first;

export function startPolling() {
  stopped = false;
  startTicker();
  pollNow();
}

// Polls when the page's own timer fell behind (see ticker.js).
function startTicker() {
  try {
    new Worker('/lib/ticker.js').onmessage = () => {
      if (!stopped && !running && Date.now() - lastStart > PERIOD_MS * 1.5) pollAtOnce();
    };
  } catch {
    // Without workers the page's timer alone keeps polling.
  }
}

export function stopPolling() {
  stopped = true;
  clearTimeout(timer);
}

// Short transfers may start and end between two ordinary polls.
export function fastPolling(on) {
  fast = on;
}

function briskly() {
  if (brisk && (Date.now() >= brisk.until || (last && brisk.shown(last)))) brisk = null;
  return !!brisk;
}

const period = () => (fast || waiters.size || briskly() ? FAST_PERIOD_MS : PERIOD_MS);

// After an action: polls every 150 ms until `shown(status)` holds (by default
// until the report differs from the last one before the action) or a few
// seconds pass, then at the idle period again.
function startBrisk(shown) {
  const before = JSON.stringify(last);
  brisk = { until: Date.now() + BRISK_FOR_MS, shown: shown ?? ((status) => JSON.stringify(status) !== before) };
}

// Asks at once instead of waiting for the next period (after the running
// poll), then briskly as above.
export function pollNow(shown) {
  startBrisk(shown);
  pollAtOnce();
}

// Like pollNow, but the first ask comes one brisk period later: right after
// the port opens the device cannot have answered yet.
export function pollBriskly(shown) {
  startBrisk(shown);
  if (running || stopped) return;
  clearTimeout(timer);
  timer = setTimeout(poll, FAST_PERIOD_MS);
}

function pollAtOnce() {
  if (running) {
    again = true;
    return;
  }
  clearTimeout(timer);
  poll();
}

async function poll() {
  if (stopped) return;
  running = true;
  again = false;
  const number = ++started;
  lastStart = Date.now();
  let error = null;
  try {
    const json = await getJson('statusdevice');
    last = { ...json.result, status: Number(json.result.status) };
  } catch (e) {
    error = e;
    last = null; // nothing is known about the device while the core is silent
  }
  running = false;
  firstDone(error ? null : last);
  if (!stopped) timer = setTimeout(poll, again ? 0 : period());
  for (const fn of listeners) fn(error ? null : last, error);
  for (const waiter of waiters) waiter(error ? null : last, error, number);
}

// Resolves with the first status report, asked for after this call, for which
// `done(status)` holds; `progress(status)` sees every report meanwhile.
// Rejects when `timeoutMs` pass without a report for which `alive(status)`
// holds (by default any report keeps it waiting).
export function waitFor(done, { progress, timeoutMs = 30000, alive = () => true, what = 'операции' } = {}) {
  const first = started + (running ? 2 : 1);
  return new Promise((resolve, reject) => {
    let deadline = Date.now() + timeoutMs;
    const waiter = (status, error, number) => {
      if (number < first) return;
      if (status && done(status)) {
        waiters.delete(waiter);
        resolve(status);
        return;
      }
      if (status) {
        progress?.(status);
        if (alive(status)) deadline = Date.now() + timeoutMs;
      }
      if (Date.now() > deadline) {
        waiters.delete(waiter);
        reject(error ?? new ApiError(`Прибор не закончил ${what} вовремя`));
      }
    };
    waiters.add(waiter);
    pollAtOnce();
  });
}

// A keep-alive test for waitFor: true whenever the watched text changes.
export function changes(pick) {
  let previous;
  return (status) => {
    const now = pick(status);
    const changed = now !== previous;
    previous = now;
    return changed;
  };
}
