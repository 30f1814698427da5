// Long operations end in an outcome that the device or the link decided, and
// that outcome stays in the panel: firmware verdicts, an upload cut by an
// unplug, a log read whose device vanished.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openSession, waitForStatus, LONG_WAIT } from './harness.js';
import { connectAndLogin, expectText, openTab } from './steps.js';

let browser;
let folder;
before(async () => {
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), 'korvan-fw-'));
});
after(() => browser?.close());

function image(name, size) {
  const path = join(folder, name);
  writeFileSync(path, Buffer.alloc(size, 0x5a));
  return path;
}

async function startUpload(page, path) {
  await openTab(page, 'Прошивка и диск');
  await page.locator('#fw-file').setInputFiles(path);
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', { name: 'Загрузить в прибор' }).click();
}

const verdict = (page) => page.locator('[data-result="firmware"]');

test('firmware: the device\'s own success answer is success, and it stays in the panel', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await startUpload(page, image('small.bin', 5000));
  await expectText(verdict(page), 'прибор сообщил об успешной записи', LONG_WAIT);
  assert.match(await verdict(page).getAttribute('class'), /\bok\b/);
  await page.reload();
  await expectText(verdict(page), 'прибор сообщил об успешной записи');
});

test('firmware: an upload running through a reload is followed to its verdict', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await startUpload(page, image('medium.bin', 300 * 1024));
  await expectText(page.locator('#fw-progress'), /Передано \d+%/, LONG_WAIT);
  await page.reload();
  await expectText(page.locator('#fw-progress'), /Передано \d+%|Все блоки переданы/, LONG_WAIT);
  await expectText(verdict(page), 'прибор сообщил об успешной записи', LONG_WAIT);
});

test('firmware: a cable pulled mid-upload is an interruption in red, never a success', async (t) => {
  const { page, sim } = await openSession(t, browser);
  await connectAndLogin(page);
  await startUpload(page, image('large.bin', 3 * 1024 * 1024));
  await expectText(page.locator('#fw-progress'), /Передано \d+%/, LONG_WAIT);
  await sim.stop();
  await expectText(verdict(page), 'Загрузка прервана', LONG_WAIT);
  assert.match(await verdict(page).getAttribute('class'), /\berror\b/);
  await openTab(page, 'История');
  await expectText(page.locator('#history-table'), 'Загрузка прервана');
});

test('firmware: every block delivered and the device gone before a verdict is said as exactly that', async (t) => {
  const { page, sim, korvan } = await openSession(t, browser, { device: ['--firmware-result', ''] });
  await connectAndLogin(page);
  await startUpload(page, image('quiet.bin', 20000));
  await waitForStatus(korvan, (s) => s.progress.upd === '100');
  await expectText(page.locator('#fw-progress'), 'Все блоки переданы, ждём ответа прибора', LONG_WAIT);
  await sim.stop();
  await expectText(verdict(page), 'Все блоки переданы, но прибор перезапустился, не сообщив результата', LONG_WAIT);
  assert.match(await verdict(page).getAttribute('class'), /\bwarn\b/);
});

test('a log read whose device vanishes ends as interrupted and the page stays usable', async (t) => {
  const { page, sim } = await openSession(t, browser);
  await connectAndLogin(page);
  await openTab(page, 'Журнал');
  await page.getByRole('button', { name: 'Прочитать журнал' }).click();
  await sim.stop();
  // The read may just have finished, or the core may have refused it as the
  // device vanished; either way it ends and says so, never waits on.
  await page.locator('#log-progress').waitFor({ state: 'hidden', ...LONG_WAIT });
  await expectText(page.locator('#messages'), /Чтение журнала прервано|Журнал прочитан|Прибор не отвечает|Ошибка подключения к порту/, LONG_WAIT);
  await expectText(page.locator('#link-text'), 'Связь потеряна', LONG_WAIT);
  await expectText(page.locator('#link-text'), 'Связь потеряна');
});
