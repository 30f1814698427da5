// Nothing a technician must read is cut or pushed off screen: in every state
// below, at 1280×800 and at 800×600, no element of the header, the status
// bar, the active panel's toolbars and result lines overflows its box or the
// window. Set KORVAN_SHOTS to a folder to keep a screenshot of each state.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, symlinkSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openSession, startDevice, WAIT, LONG_WAIT } from './harness.js';
import { connectAndLogin, login, readConfiguration, expectText, linkState, openTab, logOutDeviceBefore } from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

// Parts of the page whose every visible element must fit.
const WATCHED = ['header.top', '#reconnect', '#second-tab', '#statusbar', '.panel.active > .toolbar', '.panel.active > .result-row',
  '.panel.active .card', 'dialog[open]'];

// Elements that overflow, described for the failure message.
function overflowing(page) {
  return page.evaluate((watched) => {
    const bad = [];
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight;
    const name = (n) => `${n.tagName.toLowerCase()}${n.id ? `#${n.id}` : ''}${n.classList.length ? `.${[...n.classList].join('.')}` : ''}`;
    for (const root of watched.flatMap((s) => [...document.querySelectorAll(s)])) {
      for (const node of [root, ...root.querySelectorAll('*')]) {
        const rect = node.getBoundingClientRect();
        if (!rect.width && !rect.height) continue; // not rendered
        if (getComputedStyle(node).visibility === 'hidden') continue;
        const text = (node.value || node.textContent || '').trim().slice(0, 60);
        if (rect.left < -0.5 || rect.right > width + 0.5 || rect.top < -0.5 || rect.bottom > height + 0.5) {
          bad.push(`${name(node)} «${text}» outside the window: ${Math.round(rect.left)}..${Math.round(rect.right)} of ${width}`);
        } else if (node.clientWidth && node.scrollWidth > node.clientWidth + 1 && getComputedStyle(node).overflowX !== 'auto') {
          bad.push(`${name(node)} «${text}» cut: ${node.scrollWidth} > ${node.clientWidth}`);
        } else if (node.clientHeight && node.scrollHeight > node.clientHeight + 1 && getComputedStyle(node).overflowY !== 'auto') {
          bad.push(`${name(node)} «${text}» cut below: ${node.scrollHeight} > ${node.clientHeight}`);
        }
      }
    }
    return bad;
  }, WATCHED);
}

async function look(page, state) {
  const size = page.viewportSize();
  // Toolbars refit on the frame after a text changed: let the page finish that.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const folder = process.env.KORVAN_SHOTS;
  if (folder) {
    mkdirSync(folder, { recursive: true });
    await page.screenshot({ path: join(folder, `${state}-${size.width}x${size.height}.png`) });
  }
  assert.deepEqual(await overflowing(page), [], `${state} at ${size.width}×${size.height}`);
}

for (const viewport of [{ width: 1280, height: 800 }, { width: 800, height: 600 }]) {
  test(`every state fits at ${viewport.width}×${viewport.height}`, async (t) => {
    // A port name that stays when the device is plugged in again (as udev's),
    // as long as the longest a technician meets: the field shows it whole.
    const folder = mkdtempSync(join(tmpdir(), 'kv-'));
    const port = join(folder, 'ttyACM-devsim');
    const first = await startDevice();
    symlinkSync(first.path, port);
    const { page, korvan, context } = await openSession(t, browser, { device: null, korvanArgs: ['--port', port], viewport });
    let second = null;
    t.after(async () => {
      await first.stop();
      await second?.stop();
      rmSync(folder, { recursive: true, force: true });
    });

    await expectText(linkState(page), 'Порт не открыт');
    await page.waitForFunction(() => document.querySelector('#port-name').value !== '', null, WAIT);
    await look(page, 'start');

    await connectAndLogin(page);
    await expectText(page.locator('#statusbar'), 'Идент.');
    await look(page, 'logged-in');

    await readConfiguration(page);
    await look(page, 'config-read');
    await page.getByLabel('Зона 2: Поле 1', { exact: true }).fill('5');
    await page.getByLabel('Телефонный номер 2: Номер', { exact: true }).fill('+79161234567');
    await expectText(page.locator('#cfg-state'), 'изменено на странице: 2');
    await look(page, 'config-edited');

    await page.getByPlaceholder(/^Фильтр: ключ/).fill('щщщ');
    await expectText(page.locator('#cfg-nothing'), 'Нет параметров, подходящих под фильтр');
    await look(page, 'config-filter-empty');
    await page.getByPlaceholder(/^Фильтр: ключ/).fill('');

    await page.getByRole('button', { name: 'Записать в прибор' }).click();
    await page.locator('#cfg-review').waitFor({ state: 'visible', ...LONG_WAIT });
    await look(page, 'config-review');
    await page.getByRole('button', { name: 'Отмена' }).click();

    const refused = logOutDeviceBefore(page, korvan, /cmd=31$/);
    await page.getByRole('button', { name: 'Записать в прибор' }).click();
    await page.getByRole('button', { name: 'Записать', exact: true }).click();
    await refused;
    await expectText(page.locator('[data-result="config"]'), 'Запись не удалась', LONG_WAIT);
    await look(page, 'config-write-failed');

    await login(page);
    await expectText(linkState(page), 'Вход выполнен', LONG_WAIT);
    const cut = logOutDeviceBefore(page, korvan, /cmd=32$/);
    page.once('dialog', (dialog) => dialog.accept());
    await page.getByRole('button', { name: 'Прочитать из прибора' }).click();
    await cut;
    await page.getByRole('button', { name: 'Прочитать ещё раз' }).waitFor(LONG_WAIT);
    await look(page, 'config-read-incomplete');
    await login(page);
    await expectText(linkState(page), 'Вход выполнен', LONG_WAIT);

    await openTab(page, 'События');
    await page.getByRole('button', { name: 'Прочитать события' }).click();
    await expectText(page.locator('#ev-count'), '20 событий', LONG_WAIT);
    await page.getByLabel('Фильтр событий').fill('Тревога');
    await expectText(page.locator('#ev-count'), /показано \d+ из 20 событий/);
    await look(page, 'events');

    await openTab(page, 'Журнал');
    await page.getByRole('button', { name: 'Прочитать журнал' }).click();
    await expectText(page.locator('#log-count'), /\d+ запис/, LONG_WAIT);
    await look(page, 'logs');

    await openTab(page, 'Прошивка и диск');
    const image = join(folder, 'firmware.bin');
    writeFileSync(image, Buffer.alloc(5000, 0x5a));
    await page.locator('#fw-file').setInputFiles(image);
    page.once('dialog', (dialog) => dialog.accept());
    await page.getByRole('button', { name: 'Загрузить в прибор' }).click();
    await expectText(page.locator('[data-result="firmware"]'), 'прибор сообщил об успешной записи', LONG_WAIT);
    await look(page, 'firmware');

    await openTab(page, 'Команды');
    await look(page, 'commands');
    await openTab(page, 'История');
    await look(page, 'history');

    // The device unplugged, then back on the same port: the offer to reconnect.
    await openTab(page, 'Конфигурация');
    await first.stop();
    await expectText(linkState(page), 'Связь потеряна', LONG_WAIT);
    await look(page, 'lost');
    second = await startDevice();
    rmSync(port);
    symlinkSync(second.path, port);
    await expectText(page.locator('#reconnect'), 'Прибор снова виден', LONG_WAIT);
    await look(page, 'reconnect-offer');
    await openTab(page, 'Состояние');
    await look(page, 'reconnect-offer-state');

    const other = await context.newPage();
    await other.goto(page.url());
    await expectText(other.locator('#second-tab'), 'уже открыт в другой вкладке');
    await look(other, 'second-tab-starting');
    await expectText(linkState(other), 'Связь потеряна');
    await look(other, 'second-tab');
    // Only the driving tab offers to reconnect.
    assert.equal(await other.locator('#reconnect').evaluate((n) => n.inert), true);
  });
}
