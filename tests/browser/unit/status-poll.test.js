// The status poll's pace on mocked timers: once a second when idle, every
// 150 ms after an action until its result shows or three seconds pass.

import { test, mock } from 'node:test';
import assert from 'node:assert/strict';

mock.timers.enable({ apis: ['setTimeout', 'Date'], now: 100000 });

// The core as the poll sees it: answers every statusdevice with `core.status`.
const core = { status: 1, polls: [] };
globalThis.fetch = async (url) => {
  if (String(url).endsWith('statusdevice')) core.polls.push(Date.now());
  const text = JSON.stringify({ result: { status: String(core.status), com: [] } });
  return { ok: true, status: 200, arrayBuffer: async () => new TextEncoder().encode(text).buffer };
};

const { startPolling, stopPolling, pollNow, pollBriskly } = await import('../../../js/lib/status-poll.js');

// Lets a started poll finish (its answer is a chain of promises).
const settle = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

// Moves the clock by `ms` in steps of 10 ms; returns the polls made meanwhile,
// as times from the start of the move.
async function run(ms) {
  const from = Date.now();
  const before = core.polls.length;
  for (let t = 0; t < ms; t += 10) {
    mock.timers.tick(10);
    await settle();
  }
  return core.polls.slice(before).map((at) => at - from);
}

const answers = (status) => status.status >= 2;
const every = (step, from, to) => Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => from + i * step);

test('idle pace, brisk after an action until its result shows or three seconds pass', async () => {
  startPolling();
  await settle();
  assert.equal(core.polls.length, 1, 'the first poll at once');
  assert.deepEqual(await run(2000), [1000, 2000], 'then once a second');

  // The port opened; the device stays silent: no poll at once, then every
  // 150 ms for three seconds, then the idle pace again.
  pollBriskly(answers);
  await settle();
  assert.deepEqual(await run(3000), every(150, 150, 3000));
  assert.deepEqual(await run(2000), [1000, 2000]);

  // The device answers by the second brisk poll: the idle pace right after.
  pollBriskly(answers);
  assert.deepEqual(await run(150), [150]);
  core.status = 2;
  assert.deepEqual(await run(2000), [150, 1150]);

  // Any other action: a poll at once, then briskly until the report changes.
  pollNow();
  await settle();
  assert.deepEqual(await run(450), [150, 300, 450]);
  core.status = 3;
  assert.deepEqual(await run(2000), [150, 1150]);

  // A result that was already there when the action came: one poll, then idle.
  pollNow(answers);
  await settle();
  assert.deepEqual(await run(1000), [1000]);
  stopPolling();
});
