// How the page paces its status polls around opening the port: on the page's
// own (fake) clock, so what is proved is which poll shows the device and how
// many polls went out, never how long anything took.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openSession, waitForStatus, WAIT } from './harness.js';
import { expectText, linkState } from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const IDLE_PERIOD_MS = 1000;
const BRISK_PERIOD_MS = 150;

// Counts the status polls the page starts; a poll calls fetch in the timer's
// own turn, so the count is exact as soon as the clock has moved.
function countPolls() {
  window.statusPolls = 0;
  const real = window.fetch.bind(window);
  window.fetch = (input, init) => {
    if (String(input).endsWith('statusdevice')) window.statusPolls += 1;
    return real(input, init);
  };
}

const polls = (page) => page.evaluate(() => window.statusPolls);

test('after Подключить the first brisk poll shows the answering device, then the idle pace resumes', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await page.clock.install();
  await page.addInitScript(countPolls);
  await page.reload();
  await page.waitForFunction(() => document.querySelector('#port-name').value !== '', null, WAIT);
  await expectText(linkState(page), 'Порт не открыт');
  // From here the page's time moves only when the test moves it. The jump
  // fires the idle poll that was due; its answer is awaited.
  const settled = page.waitForResponse((r) => r.url().endsWith('statusdevice'));
  await page.clock.pauseAt(Date.now() + 5000);
  await settled;

  const opened = page.waitForResponse((r) => r.url().includes('cmd=11&com='));
  const before = await polls(page);
  await page.getByRole('button', { name: 'Подключить' }).click();
  await opened;
  // The device answers in real time while the page's clock stands still.
  await waitForStatus(korvan, (s) => Number(s.status) === 2);
  assert.equal(await polls(page), before, 'no poll right after the open, before the device can have answered');

  await page.clock.runFor(BRISK_PERIOD_MS);
  assert.equal(await polls(page), before + 1);
  await expectText(linkState(page), 'вход не выполнен');

  // The result shows: the next poll comes a whole idle period later.
  await page.clock.runFor(IDLE_PERIOD_MS - 1);
  assert.equal(await polls(page), before + 1, 'no brisk polls once the device answered');
  await page.clock.runFor(1);
  assert.equal(await polls(page), before + 2);
});
