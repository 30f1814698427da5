// What a technician reads and edits: the catalogue-driven configuration table
// (a choice field, checks before applying, a masked PIN, read-only framing
// lines) and the event list (newest first, sorting, dates, CSV and text file).

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { launchBrowser, openSession, WAIT, LONG_WAIT } from './harness.js';
import { connectAndLogin, readConfiguration, expectText, openTab } from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

const field = (page, name) => page.getByLabel(name, { exact: true });

// Clicks "Применить изменения" and returns the text of the question it asks.
async function applyAndDismiss(page) {
  const asked = page.waitForEvent('dialog', WAIT).then(async (dialog) => {
    const text = dialog.message();
    await dialog.dismiss();
    return text;
  });
  await page.getByRole('button', { name: /Применить изменения/ }).click();
  return asked;
}

test('configuration table: a choice field, checks before applying, a masked PIN, read-only bc', async (t) => {
  const { page, korvan } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);

  // Framing line and version: shown, whole, not editable.
  const bc = field(page, 'Число строк конфигурации: Значение');
  await bc.waitFor(WAIT);
  assert.equal(await bc.isEditable(), false);
  assert.equal(await field(page, 'Версия модуля связи: Значение').inputValue(), '2.10');

  // The PIN is masked until the technician asks to see it.
  const pin = field(page, 'Пользователь 1: Код (PIN)');
  assert.equal(await pin.getAttribute('type'), 'password');
  assert.equal(await pin.inputValue(), '1234');
  await page.getByRole('button', { name: 'Показать: Пользователь 1, Код (PIN)' }).click();
  assert.equal(await pin.getAttribute('type'), 'text');

  // A choice list for the telephone type: "!" in front of the number is type 2.
  const type = field(page, 'Телефонный номер 1: Тип номера');
  assert.equal(await type.inputValue(), '2');
  await type.selectOption('3');

  // A port out of range is flagged at once and not applied unless confirmed.
  const port = field(page, 'IP-адрес и порт 1: Порт');
  await port.fill('70000');
  await expectText(page.locator('.field.warn .field-message'), 'порт — число от 1 до 65535');
  const question = await applyAndDismiss(page);
  assert.match(question, /IP-адрес и порт 1 \(Порт\): порт — число от 1 до 65535/);
  await expectText(page.locator('[data-result=config]'), 'Изменения не применены');
  assert.match(await korvan.api('configstate=oa1'), /"value":"7001"/);

  // An address that would shift the port into its place is refused outright.
  await port.fill('7002');
  await field(page, 'IP-адрес и порт 1: IP-адрес').fill('10.0.0');
  await expectText(page.locator('.field.error .field-message'), 'четыре числа через точку');
  await page.getByRole('button', { name: /Применить изменения/ }).click();
  await expectText(page.locator('[data-result=config]'), 'нельзя передать в прибор');
  assert.match(await korvan.api('configstate=oa1'), /"value":"1","index":4\},\{"value":"7001"/);

  // Corrected, the edits reach the core: the port and the type as its mark.
  await field(page, 'IP-адрес и порт 1: IP-адрес').fill('10.0.0.9');
  await page.getByRole('button', { name: /Применить изменения/ }).click();
  await expectText(page.locator('[data-result=config]'), 'Применено изменений: 2');
  assert.match(await korvan.api('configstate=oa1'), /"value":"9","index":4\},\{"value":"7002"/);
  assert.match(await korvan.api('configstate=ua1'), /"value":"3","index":1\},\{"value":"79001234567"/);
});

const columnTexts = (page, index) =>
  page.locator(`#ev-table tbody tr td:nth-child(${index})`).allTextContents();

test('events: newest first, sortable, filtered by dates, saved as UTF-8 CSV and as the text file', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await openTab(page, 'События');
  await page.getByRole('button', { name: 'Прочитать события' }).click();
  await expectText(page.locator('#ev-count'), '20 событий', LONG_WAIT);

  // Newest first: the device's last event (number 20) on top.
  const numbers = (await columnTexts(page, 1)).map(Number);
  assert.equal(numbers[0], 20);
  assert.deepEqual(numbers, [...numbers].sort((a, b) => b - a));

  // Sorting by zone, then the other way round.
  const zone = page.getByRole('button', { name: 'Зона', exact: true });
  await zone.click();
  await expectText(page.locator('#ev-table th[aria-sort=ascending]'), 'Зона');
  const up = (await columnTexts(page, 5)).map(Number);
  assert.deepEqual(up, [...up].sort((a, b) => a - b));
  await zone.click();
  const down = (await columnTexts(page, 5)).map(Number);
  assert.deepEqual(down, [...up].reverse().sort((a, b) => b - a));
  assert.ok(down[0] > down[down.length - 1], 'the events have more than one zone');

  // A date range that ends before the first event leaves nothing shown.
  await page.getByLabel('События по дату').fill('2000-01-01');
  await expectText(page.locator('#ev-count'), 'показано 0 из 20 событий');
  await page.getByLabel('События по дату').fill('');
  await expectText(page.locator('#ev-count'), /^20 событий$/);

  // CSV: UTF-8 with its mark, a header, the rows in the order shown.
  const csvDownload = page.waitForEvent('download', WAIT);
  await page.getByRole('button', { name: 'Сохранить CSV' }).click();
  const csv = readFileSync(await (await csvDownload).path());
  assert.deepEqual([...csv.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const lines = csv.toString('utf8').slice(1).split('\r\n');
  assert.equal(lines[0], '№;Дата;Время;ID;Код;Событие;Раздел;Зона;Пользователь;Расширитель;Радиосеть');
  assert.equal(lines.length, 22); // header, 20 events, the empty rest after the last CR LF
  assert.deepEqual(lines.slice(1, 21).map((l) => Number(l.split(';')[7])), down);
  assert.ok(lines.some((l) => l.includes(';E130;Тревога в зоне;')));

  // The core's own text file is still there, in Windows-1251.
  const txtDownload = page.waitForEvent('download', WAIT);
  await page.getByRole('button', { name: 'Сохранить TXT' }).click();
  const txt = new TextDecoder('windows-1251').decode(readFileSync(await (await txtDownload).path()));
  assert.ok(txt.startsWith('События прибора:\r\n'));
});

test('at 800×600: one-line header, toolbars folded, the table keeps most of the height; commands ask first', async (t) => {
  const { page, korvan } = await openSession(t, browser, { viewport: { width: 800, height: 600 } });
  await connectAndLogin(page);
  await readConfiguration(page);

  const height = (selector) => page.locator(selector).evaluate((node) => node.getBoundingClientRect().height);
  assert.ok((await height('header.top')) <= 48, 'the header stays on one line');
  assert.equal(await height('#statusbar'), 30);
  for (const toolbar of await page.locator('#tab-config .toolbar').all()) {
    assert.ok((await toolbar.evaluate((n) => n.getBoundingClientRect().height)) <= 40, 'a toolbar stays on one line');
  }
  assert.ok((await height('#tab-config .table-wrap')) >= 300, 'the table keeps most of the height');
  // What does not fit is in the toolbar's menu, and works from there.
  await page.locator('#tab-config .toolbar').first().getByText('Ещё').click();
  await page.getByRole('button', { name: 'Сохранить в файл' }).waitFor(WAIT);

  await openTab(page, 'Команды');
  // A frame with room for one character: the field says so and takes no more.
  const zone = page.getByLabel('Команда SS1-?: Зона', { exact: true });
  await expectText(page.locator('.command', { has: zone }), 'Зона · 1 символ');
  await zone.fill('12');
  assert.equal(await zone.inputValue(), '1');

  // Restart asks first and says what happens; declined, nothing is sent.
  const asked = page.waitForEvent('dialog', WAIT).then(async (dialog) => {
    const text = dialog.message();
    await dialog.dismiss();
    return text;
  });
  await page.locator('.command', { hasText: 'Перезапуск прибора' }).getByRole('button', { name: 'Выполнить' }).click();
  assert.match(await asked, /Прибор перезапустится\. Связь прервётся/);
  assert.equal((await korvan.status()).status, '3');
});
