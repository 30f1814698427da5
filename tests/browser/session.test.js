// A technician's session: connect, log in, read; what survives a reload, a
// second tab and an unplug; and messages that name the real cause.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, symlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openSession, startDevice, WAIT, LONG_WAIT } from './harness.js';
import { connect, connectAndLogin, login, readConfiguration, expectText, linkState, openTab, clickAction } from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

async function savedFile(page) {
  const download = page.waitForEvent('download');
  await clickAction(page, 'Сохранить в файл');
  return Buffer.concat(await (await (await download).createReadStream()).toArray()).toString('latin1');
}

const valueInput = (page, key) => page.locator('#cfg-table tr', { has: page.locator('code.pkey', { hasText: new RegExp(`^${key}$`) }) }).locator('input').first();

test('a reload keeps the port, the login, the configuration read and an unsent edit', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await valueInput(page, 'zona2').fill('7');
  await page.reload();
  await expectText(linkState(page), 'Вход выполнен');
  assert.equal((await korvan.status()).status, '3', 'the core stayed logged in');
  await openTab(page, 'Конфигурация');
  await expectText(page.locator('#cfg-count'), /\d+ параметр/);
  assert.equal(await valueInput(page, 'zona2').inputValue(), '7');
  await expectText(page.locator('#cfg-state'), 'изменено на странице: 1');
  // The core still holds what was read: a saved file is whole.
  const text = await savedFile(page);
  assert.ok(text.split('\r\n').length > 40, `a whole file, got ${text.length} bytes`);
});

test('a second tab is read-only until the work moves to it, then the first one is', async (t) => {
  const { page, context } = await openSession(t, browser);
  await connectAndLogin(page);
  const second = await context.newPage();
  await second.goto(page.url());
  await expectText(second.locator('#second-tab'), 'уже открыт в другой вкладке');
  await expectText(linkState(second), 'Вход выполнен');
  assert.equal(await second.locator('main').evaluate((m) => m.inert), true);
  await second.getByRole('button', { name: 'Работать здесь' }).click();
  await expectText(page.locator('#second-tab'), 'Работа продолжена в другой вкладке');
  await expectText(linkState(second), 'Вход выполнен');
  await second.locator('#second-tab').waitFor({ state: 'hidden', ...WAIT });
  assert.equal(await page.locator('main').evaluate((m) => m.inert), true);
});

test('messages name the cause: port not open, silent device, refused password', async (t) => {
  await t.test('no port open', async (tt) => {
    const { page } = await openSession(tt, browser);
    await expectText(linkState(page), 'Порт не открыт');
    await openTab(page, 'Команды');
    const run = page.locator('#command-list button[type=submit]').first();
    await page.waitForFunction(() => document.querySelector('#command-list button[type=submit]')?.hasAttribute('data-blocked'), null, WAIT);
    assert.match(await run.getAttribute('title'), /не отвечает/);
  });
  await t.test('silent device', async (tt) => {
    const { page } = await openSession(tt, browser, { device: ['--silent'] });
    await page.waitForFunction(() => document.querySelector('#port-name').value !== '', null, WAIT);
    await page.getByRole('button', { name: 'Подключить' }).click();
    await expectText(linkState(page), 'Прибор не отвечает');
    assert.match(await page.locator('#link').getAttribute('title'), /порт \/dev\/pts\/\d+/);
    assert.ok(await page.locator('#login-button').evaluate((b) => b.hasAttribute('data-blocked')));
  });
  await t.test('refused password', async (tt) => {
    const { page } = await openSession(tt, browser, { device: ['--refuse-password'] });
    await connect(page);
    await login(page, '654321');
    await expectText(page.locator('#messages'), 'Прибор не принял пароль');
    await expectText(linkState(page), 'вход не выполнен');
  });
});

test('an unplug ends in a named loss and the page keeps the whole configuration', async (t) => {
  const { page, sim } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await sim.stop();
  await expectText(linkState(page), 'Связь потеряна');
  await expectText(page.locator('[data-result="config"]'), /./);
  await expectText(page.locator('#cfg-state'), 'хранится на странице');
  assert.ok(Number((await page.locator('#cfg-count').textContent()).match(/(\d+) параметр/)[1]) > 40);
  // The core lost it with the port; a saved file is still the whole configuration.
  assert.ok((await savedFile(page)).split('\r\n').length > 40);
});

test('the page moves itself to localhost, where its storage lives', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await page.goto(`http://127.0.0.1:${korvan.port}/#config`);
  await page.waitForURL(`http://localhost:${korvan.port}/#config`, WAIT);
  await expectText(linkState(page), 'Порт не открыт');
});

test('after a restart asked from the commands the page opens the port again by itself', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await openTab(page, 'Команды');
  page.once('dialog', (dialog) => dialog.accept());
  const restart = page.locator('#command-list form', { hasText: 'Перезапуск прибора' });
  await restart.getByRole('button').click();
  await expectText(page.locator('#messages'), /Порт .* открыт/, { timeout: 30000 });
  await expectText(linkState(page), 'вход не выполнен', { timeout: 30000 });
  await openTab(page, 'История');
  await expectText(page.locator('#history-table'), 'Перезапуск прибора: команда передана прибору');
});

test('a password change is kept in the history, the password never', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await openTab(page, 'Команды');
  await page.getByLabel('Новый пароль прибора: Новый пароль', { exact: true }).fill('654321');
  await page.getByLabel('Новый пароль прибора: Новый пароль ещё раз', { exact: true }).fill('654321');
  page.once('dialog', (dialog) => dialog.accept());
  await page.locator('#command-list form', { hasText: 'Новый пароль прибора' }).getByRole('button').click();
  await openTab(page, 'История');
  await expectText(page.locator('#history-table'), 'Новый пароль прибора: команда передана прибору');
  assert.doesNotMatch(await page.locator('#history-table').textContent(), /654321/);
});

test('repeated messages are counted, not stacked', async (t) => {
  const { page } = await openSession(t, browser);
  await connect(page);
  for (let i = 0; i < 3; i += 1) await page.getByRole('button', { name: 'Войти' }).click();
  await expectText(page.locator('#messages'), 'Введите пароль прибора');
  await expectText(page.locator('#messages .count'), '×3');
  assert.equal(await page.locator('#messages .message', { hasText: 'Введите пароль прибора' }).count(), 1);
});

test('the device plugged in again on the same port is offered back', async (t) => {
  // The port is a link the test points at each stand-in device in turn, as
  // a udev name stays the same when a device is plugged in again.
  const folder = mkdtempSync(join(tmpdir(), 'korvan-port-'));
  const port = join(folder, 'ttyKORVAN');
  const first = await startDevice();
  symlinkSync(first.path, port);
  const { page } = await openSession(t, browser, { device: null, korvanArgs: ['--port', port] });
  let second = null;
  t.after(async () => {
    await first.stop();
    await second?.stop();
    rmSync(folder, { recursive: true, force: true });
  });
  await connectAndLogin(page);
  await first.stop();
  await expectText(linkState(page), 'Связь потеряна');
  second = await startDevice();
  rmSync(port);
  symlinkSync(second.path, port);
  await expectText(page.locator('#reconnect'), `Прибор снова виден на порту ${port}`, LONG_WAIT);
  await page.getByRole('button', { name: 'Подключиться' }).click();
  await expectText(linkState(page), 'вход не выполнен', LONG_WAIT);
  await page.locator('#reconnect').waitFor({ state: 'hidden', ...WAIT });
});
