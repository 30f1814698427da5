// Editing the configuration safely: three visible states of a change, a
// question before anything is lost, the differences and a backup before a
// write and a read-back after it; files recognised before they replace
// anything; a configuration prepared without a device survives connecting.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { launchBrowser, openSession, SOURCE_DIR, LONG_WAIT, WAIT } from './harness.js';
import { connectAndLogin, readConfiguration, expectText, openTab, clickAction, parameterRow as row, parameterInput as valueInput } from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());


// Answers the next confirm() and returns its text.
function answerNextDialog(page, accept) {
  return new Promise((resolve) => {
    page.once('dialog', async (dialog) => {
      const text = dialog.message();
      await (accept ? dialog.accept() : dialog.dismiss());
      resolve(text);
    });
  });
}

async function writeAndConfirm(page) {
  await page.getByRole('button', { name: 'Записать в прибор' }).click();
  await page.locator('#cfg-review').waitFor({ state: 'visible', ...LONG_WAIT });
}

test('an applied change stays marked until written; reading and leaving ask first', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await valueInput(page, 'zona2').fill('7');
  await expectText(page.locator('#cfg-state'), 'изменено на странице: 1');
  await page.getByRole('button', { name: /Применить изменения/ }).click();
  await expectText(page.locator('#cfg-state'), 'не записано в прибор: 1');
  assert.match(await row(page, 'zona2').getAttribute('class'), /unwritten/);

  const asked = answerNextDialog(page, false);
  await page.getByRole('button', { name: 'Прочитать из прибора' }).click();
  assert.match(await asked, /не записаны в прибор/);
  assert.equal(await valueInput(page, 'zona2').inputValue(), '7');

  const leaving = new Promise((resolve) => page.once('dialog', async (dialog) => {
    resolve(dialog.type());
    await dialog.accept();
  }));
  await page.close({ runBeforeUnload: true });
  assert.equal(await leaving, 'beforeunload');
});

test('a write shows old → new, keeps a backup and is checked by reading back', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await valueInput(page, 'zona2').fill('5');
  await writeAndConfirm(page);
  const review = page.locator('#cfg-review-table tbody tr');
  assert.equal(await review.count(), 1);
  assert.deepEqual(await review.first().locator('td').allTextContents(), ['Зона 2zona2', '1 · 1 · 0', '→', '5 · 1 · 0']);
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
  await expectText(page.locator('[data-result="config"]'), 'записана и проверена чтением', LONG_WAIT);
  await expectText(page.locator('#cfg-state'), 'совпадает с прибором');
  assert.equal(await valueInput(page, 'zona2').inputValue(), '5');

  // The backup holds the device as it was before the write; restoring it
  // goes through the same comparison and check.
  await clickAction(page, 'Резервные копии…');
  await expectText(page.locator('#backups-table tbody tr'), 'devsim0001');
  await expectText(page.locator('#backups-where'), 'в этом браузере');
  const download = page.waitForEvent('download');
  await page.locator('#backups-table').getByRole('button', { name: 'В файл' }).click();
  const file = Buffer.concat(await (await (await download).createReadStream()).toArray()).toString('latin1');
  assert.match(file, /^Tolvian-Conf/);
  assert.match(file, /\r\nzona2-1\.1\.0\r\n/);
  await page.locator('#backups-table').getByRole('button', { name: 'Записать в прибор' }).click();
  await page.locator('#cfg-review').waitFor({ state: 'visible', ...LONG_WAIT });
  assert.deepEqual(await page.locator('#cfg-review-table tbody tr').first().locator('td').allTextContents(), ['Зона 2zona2', '5 · 1 · 0', '→', '1 · 1 · 0']);
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
  await expectText(page.locator('[data-result="config"]'), 'записана и проверена: изменено — 1 параметр', LONG_WAIT);
  assert.equal(await valueInput(page, 'zona2').inputValue(), '1');
});

test('a template of another device type than the connected one is asked about first', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await page.locator('#cfg-devtype').fill('C1002');
  const asked = answerNextDialog(page, false);
  await page.getByRole('button', { name: 'Загрузить шаблон' }).click();
  assert.match(await asked, /Подключён прибор N2016, а конфигурация для C1002/);
  await expectText(page.locator('#cfg-state'), 'совпадает с прибором');
});

test('a configuration from a template, edited without a device, survives connecting and is written', async (t) => {
  const { page } = await openSession(t, browser);
  await openTab(page, 'Конфигурация');
  await page.locator('#cfg-devtype').fill('N2016');
  await page.getByRole('button', { name: 'Загрузить шаблон' }).click();
  await expectText(page.locator('#cfg-count'), /\d+ параметр/);
  await valueInput(page, 'zona3').fill('4');
  // Kept by the browser: a reload without a device loses nothing.
  page.once('dialog', (dialog) => dialog.accept());
  await page.reload();
  await expectText(page.locator('#cfg-count'), /\d+ параметр/);
  assert.equal(await valueInput(page, 'zona3').inputValue(), '4');
  const asked = answerNextDialog(page, true);
  await connectAndLogin(page);
  assert.match(await asked, /останутся на странице/);
  assert.equal(await valueInput(page, 'zona3').inputValue(), '4');
  await writeAndConfirm(page);
  await expectText(page.locator('#cfg-review-table'), 'zona3');
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
  await expectText(page.locator('[data-result="config"]'), 'записана и проверена чтением', LONG_WAIT);
  assert.equal(await valueInput(page, 'zona3').inputValue(), '4');
});

test('a file that is not a configuration is refused and changes nothing', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  const before = await page.locator('#cfg-count').textContent();
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: 'Открыть файл…' }).click();
  await (await chooser).setFiles(join(SOURCE_DIR, 'js', 'img', 'icon.svg'));
  await expectText(page.locator('[data-result="config"]'), 'не открыт: это не файл конфигурации');
  assert.equal(await page.locator('#cfg-count').textContent(), before);
  await expectText(page.locator('#cfg-state'), 'совпадает с прибором', WAIT);
});

test('a backup is named by the time the technician saw it taken, in local time', async (t) => {
  const { page } = await openSession(t, browser, { contextOptions: { timezoneId: 'Asia/Vladivostok' } });
  await connectAndLogin(page);
  await readConfiguration(page);
  await valueInput(page, 'zona2').fill('3');
  await writeAndConfirm(page);
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
  await expectText(page.locator('[data-result="config"]'), 'записана и проверена чтением', LONG_WAIT);
  await clickAction(page, 'Резервные копии…');
  const taken = await page.locator('#backups-table tbody tr td').first().textContent();
  const [, day, month, year, time] = /^(\d\d)\.(\d\d)\.(\d{4}), (\d\d:\d\d:\d\d)$/.exec(taken);
  const download = page.waitForEvent('download');
  await page.locator('#backups-table').getByRole('button', { name: 'В файл' }).click();
  assert.equal((await download).suggestedFilename(), `backup_devsim0001_${year}-${month}-${day}_${time.replaceAll(':', '-')}.ini`);
});
