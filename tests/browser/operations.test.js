// Long operations end in an outcome that the device or the link decided, and
// that outcome stays in the panel: firmware verdicts, an upload cut by an
// unplug, a log read whose device vanished.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openSession, waitForStatus, LONG_WAIT } from './harness.js';
import { connectAndLogin, expectText, openTab, logOutDeviceBefore } from './steps.js';

let browser;
let folder;
before(async () => {
  browser = await launchBrowser();
  folder = mkdtempSync(join(tmpdir(), 'korvan-fw-'));
});
after(() => browser?.close());

function image(name, size, byte = 0x5a) {
  const path = join(folder, name);
  writeFileSync(path, Buffer.alloc(size, byte));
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

test('firmware: an empty file is refused and never called a success, a small text file is asked about', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  // An earlier success stays in the core's report: the next file must not borrow it.
  await startUpload(page, image('good.bin', 5000));
  await expectText(verdict(page), 'прибор сообщил об успешной записи', LONG_WAIT);

  await page.locator('#fw-file').setInputFiles(image('empty.bin', 0));
  await page.getByRole('button', { name: 'Загрузить в прибор' }).click();
  await expectText(verdict(page), 'Файл «empty.bin» пуст (0 байт): загружать нечего');
  assert.match(await verdict(page).getAttribute('class'), /\berror\b/);
  assert.doesNotMatch(await verdict(page).textContent(), /успешн/);

  // A 27-byte text file as firmware: the question says it does not look like one.
  await page.locator('#fw-file').setInputFiles(image('notes.txt', 27, 0x41));
  const asked = page.waitForEvent('dialog').then(async (dialog) => {
    const text = dialog.message();
    await dialog.dismiss();
    return text;
  });
  await page.getByRole('button', { name: 'Загрузить в прибор' }).click();
  assert.match(await asked, /Загрузить «notes\.txt» \(27 байт\) в прибор как прошивку\?/);
  assert.match(await asked, /не похож на прошивку: это текстовый файл/);
  assert.equal((await korvan.status()).progress.upd, '100', 'nothing new was sent');
});

test('leaving asks while an upload runs; a read-only second tab never asks', async (t) => {
  const { page, context } = await openSession(t, browser);
  await connectAndLogin(page);
  const second = await context.newPage();
  await second.goto(page.url());
  await expectText(second.locator('#second-tab'), 'уже открыт в другой вкладке');
  await startUpload(page, image('leave.bin', 3 * 1024 * 1024));
  await expectText(page.locator('#fw-progress'), /Передано \d+%/, LONG_WAIT);

  // The read-only tab closes without a question while the upload runs.
  const asks = [];
  second.on('dialog', (dialog) => {
    asks.push(dialog.type());
    dialog.accept();
  });
  const secondClosed = new Promise((done) => second.once('close', done));
  await second.close({ runBeforeUnload: true });
  await secondClosed;
  assert.deepEqual(asks, []);

  // The driving tab asks; declined, it stays and follows the upload.
  const question = page.waitForEvent('dialog').then(async (dialog) => {
    const type = dialog.type();
    await dialog.dismiss();
    return type;
  });
  await page.close({ runBeforeUnload: true });
  assert.equal(await question, 'beforeunload');
  assert.equal(page.isClosed(), false);
  await expectText(page.locator('#fw-progress'), /Передано \d+%|Все блоки переданы/, LONG_WAIT);
});

test('an events read the device does not serve ends at its failure with the reason', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await openTab(page, 'События');
  const refused = logOutDeviceBefore(page, korvan, /cmd=91$/);
  await page.getByRole('button', { name: 'Прочитать события' }).click();
  await refused;
  await waitForStatus(korvan, (s) => s.statusready.rmsg === '4');
  await expectText(page.locator('#messages'), 'Чтение событий не удалось: прибор не передал события', LONG_WAIT);
  await page.locator('#ev-progress').waitFor({ state: 'hidden', ...LONG_WAIT });
  assert.equal(await page.getByRole('button', { name: 'Прочитать события' }).isDisabled(), false);
});
