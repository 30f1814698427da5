// What a write may claim: only the differences go to the device, a write is
// done only when a read-back shows every value arrived, a failed write or an
// incomplete read is said as such (and a write never builds on the latter),
// keys no write changes are never counted as written, and «совпадает с
// прибором» holds only after a read from the device as it is now.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchBrowser, openSession, waitForStatus, WAIT, LONG_WAIT } from './harness.js';
import {
  connectAndLogin, login, readConfiguration, expectText, linkState, openTab, logOutDeviceBefore, recordQueries,
  parameterRow as row, parameterInput as valueInput,
} from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const result = (page) => page.locator('[data-result="config"]');
const editState = (page) => page.locator('#cfg-state');

// Edits zona2, starts the write and confirms the review.
async function writeZona2(page, value) {
  await valueInput(page, 'zona2').fill(value);
  await page.getByRole('button', { name: 'Записать в прибор' }).click();
  await page.locator('#cfg-review').waitFor({ state: 'visible', ...LONG_WAIT });
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
}

test('a write sends the changed parameter only, never the whole configuration', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  const queries = recordQueries(page);
  await writeZona2(page, '5');
  await expectText(result(page), 'записана и проверена чтением: изменено — 1 параметр', LONG_WAIT);
  const posted = queries.filter((q) => q.query === 'POST configset');
  assert.equal(posted.length, 1, JSON.stringify(queries.map((q) => q.query)));
  assert.equal(posted[0].body, '{"config":[{"key":"zona2","subvalues":[{"value":"5","index":1},{"value":"1","index":2},{"value":"0","index":3}]}]}');
  assert.match(await korvan.api('configstate=zona2'), /"value":"5"/);
});

test('a device that stores another value than the one sent fails the read-back check', async (t) => {
  const { page } = await openSession(t, browser, { device: ['--keep-value', 'zona2'] });
  await connectAndLogin(page);
  await readConfiguration(page);
  await writeZona2(page, '5');
  await expectText(result(page), 'Запись не подтверждена', LONG_WAIT);
  await expectText(result(page), 'Зона 2 (zona2): записано «5.1.0», в приборе «1.1.0»');
  assert.match(await result(page).getAttribute('class'), /\berror\b/);
  assert.doesNotMatch(await result(page).textContent(), /записана и проверена/);
  // The page keeps the value sent and marks it as not in the device.
  await expectText(editState(page), 'не записано в прибор: 1');
  assert.doesNotMatch(await editState(page).textContent(), /совпадает/);
  assert.match(await row(page, 'zona2').getAttribute('class'), /unwritten/);
});

test('blocks the device refuses fail the write, and the page says the login ended', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  const refused = logOutDeviceBefore(page, korvan, /cmd=31$/);
  await writeZona2(page, '5');
  await refused;
  await expectText(result(page), 'Запись не удалась: прибор не подтвердил приём конфигурации', LONG_WAIT);
  await expectText(result(page), 'Прибор завершил вход: войдите паролем снова');
  assert.equal((await korvan.status()).statusready.rcfg, '4');
  assert.doesNotMatch(await result(page).textContent(), /записана/);
  await expectText(linkState(page), 'вход не выполнен');
  await expectText(editState(page), 'не записано в прибор: 1');
  assert.match(await korvan.api('configstate=zona2'), /"value":"5"/, 'the core keeps what was to be written');
});

test('a read that ends incomplete is said so with a button to read again, and a write never builds on it', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await expectText(editState(page), 'совпадает с прибором');
  const shown = await page.locator('#cfg-count').textContent();

  // A write starts with a read of the device; that read ends incomplete.
  await valueInput(page, 'zona2').fill('6');
  const queries = recordQueries(page);
  const cut = logOutDeviceBefore(page, korvan, /cmd=32$/);
  await page.getByRole('button', { name: 'Записать в прибор' }).click();
  await cut;
  await expectText(result(page), 'Чтение конфигурации не завершено', LONG_WAIT);
  assert.equal(await page.locator('#cfg-review').isVisible(), false);
  assert.deepEqual(queries.map((q) => q.query).filter((q) => /configset|cmd=31/.test(q)), [], 'nothing was written');
  assert.equal(await page.locator('#cfg-count').textContent(), shown, 'the table keeps what was read whole');
  assert.equal(await valueInput(page, 'zona2').inputValue(), '6');
  await page.getByRole('button', { name: 'Прочитать ещё раз' }).waitFor(WAIT);

  // Logged in again, the offered read goes through and the offer goes away.
  await login(page);
  await expectText(linkState(page), 'Вход выполнен', LONG_WAIT);
  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', { name: 'Прочитать ещё раз' }).click();
  await expectText(result(page), 'Конфигурация прочитана из прибора', LONG_WAIT);
  await page.locator('#cfg-reread').waitFor({ state: 'hidden', ...WAIT });
  await expectText(editState(page), 'совпадает с прибором');
});

test('the type and the xx… keys are read-only with the reason and never counted as written', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  const cases = [
    ['td', 'Тип прибора: Значение', 'задан самим прибором'],
    ['xxlt1', 'xxlt1: Значение', 'не передаёт этот параметр в прибор'],
    ['xxds1', 'xxds1: Значение', 'не передаёт этот параметр в прибор'],
  ];
  for (const [key, label, reason] of cases) {
    const input = page.getByLabel(label, { exact: true });
    assert.equal(await input.isEditable(), false, key);
    assert.match(await input.getAttribute('title'), new RegExp(reason), key);
    await expectText(row(page, key), 'только чтение');
  }
  // One real change: one parameter waiting, one written; bc and td are not among them.
  await valueInput(page, 'zona2').fill('4');
  await page.getByRole('button', { name: /Применить изменения/ }).click();
  await expectText(editState(page), 'не записано в прибор: 1');
  await page.getByRole('button', { name: 'Записать в прибор' }).click();
  await page.locator('#cfg-review').waitFor({ state: 'visible', ...LONG_WAIT });
  assert.deepEqual(await page.locator('#cfg-review-table tbody code.pkey').allTextContents(), ['zona2']);
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
  await expectText(result(page), 'изменено — 1 параметр', LONG_WAIT);
  await expectText(editState(page), 'совпадает с прибором');
});

test('«совпадает с прибором» does not survive a factory reset', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await expectText(editState(page), 'совпадает с прибором');
  await openTab(page, 'Команды');
  page.once('dialog', (dialog) => dialog.accept());
  await page.locator('#command-list form', { hasText: 'Сброс к заводским настройкам' }).getByRole('button').click();
  // The page opens the port again once the device is back.
  await expectText(linkState(page), 'вход не выполнен', { timeout: 30000 });
  await login(page);
  await expectText(linkState(page), 'Вход выполнен', LONG_WAIT);
  await openTab(page, 'Конфигурация');
  await expectText(editState(page), 'с прибором не сверено');
  assert.doesNotMatch(await editState(page).textContent(), /совпадает/);
  await openTab(page, 'История');
  await expectText(page.locator('#history-table'), 'Сброс к заводским настройкам: команда передана прибору');
  assert.equal((await waitForStatus(korvan, (s) => s.status === '3')).status, '3');
});
