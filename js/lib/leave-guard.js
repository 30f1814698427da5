// "Leave the page?" while an operation runs (an upload, a read, a write):
// closing the tab would leave it unfollowed and, once the page stops polling,
// end the core in the middle of it. Also asked while the page holds changes
// the device lacks. A read-only second tab drives nothing and never asks.

import { isActiveTab } from './second-tab.js';

const running = new Set();
const losses = new Set();

// Runs `action` with the page held; released however it ends.
export async function holding(action) {
  const token = {};
  running.add(token);
  try {
    return await action();
  } finally {
    running.delete(token);
  }
}

export const operationRunning = () => running.size > 0;

// `check()` is true while leaving would lose something.
export function askBeforeLeavingWhen(check) {
  losses.add(check);
}

export function initLeaveGuard() {
  window.addEventListener('beforeunload', (event) => {
    if (!isActiveTab() || document.documentElement.dataset.leaving) return;
    if (!running.size && ![...losses].some((check) => check())) return;
    event.preventDefault();
    event.returnValue = '';
  });
}
