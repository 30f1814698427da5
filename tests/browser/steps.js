// What a technician does on the page, by the captions and texts they see.

import { WAIT, LONG_WAIT, waitForStatus } from './harness.js';

// Waits until `locator` shows `text` (a string part or a RegExp).
export async function expectText(locator, text, options = WAIT) {
  try {
    await locator.filter({ hasText: text }).first().waitFor({ state: 'visible', ...options });
  } catch (error) {
    const shown = await locator.first().textContent().catch(() => '(nothing)');
    throw new Error(`expected ${text} in ${locator}, shown: ${shown}\n${error.message}`);
  }
}

export const linkState = (page) => page.locator('#link-text');

export async function connect(page) {
  await page.locator('#port-name').waitFor(WAIT);
  await page.waitForFunction(() => document.querySelector('#port-name').value !== '', null, WAIT);
  await page.getByRole('button', { name: 'Подключить' }).click();
  await expectText(linkState(page), 'вход не выполнен');
}

export async function login(page, password = '123456') {
  await page.getByPlaceholder('Пароль прибора').fill(password);
  await page.getByRole('button', { name: 'Войти' }).click();
}

export async function connectAndLogin(page) {
  await connect(page);
  await login(page);
  await expectText(linkState(page), 'Вход выполнен');
}

export async function openTab(page, caption) {
  await page.getByRole('tab', { name: caption }).click();
}

export async function readConfiguration(page) {
  await openTab(page, 'Конфигурация');
  await page.getByRole('button', { name: 'Прочитать из прибора' }).click();
  await expectText(page.locator('#cfg-count'), /\d+ параметр/, LONG_WAIT);
}

// Clicks a toolbar action by its caption; one that the toolbar folded into
// its "Ещё" menu (a narrow window) is reached through that menu.
export async function clickAction(page, name) {
  // A button in a closed menu is hidden, so role queries do not see it yet.
  const closed = page.locator('details.fold-menu:not([open])', { has: page.locator('button', { hasText: name }) });
  if (await closed.count()) await closed.first().locator('summary').click();
  await page.getByRole('button', { name, exact: true }).click();
}

// The next query of the page matching `query` (a RegExp on the URL) reaches
// a device that has just ended its login: before it goes on, the device's
// exchange is restarted ("SF", as a device does after a fault of its own) and
// the core is seen reporting the device logged out. The device then refuses
// configuration reads and blocks, as a real one does. Resolves the returned
// promise once the query was let through.
export function logOutDeviceBefore(page, korvan, query) {
  return new Promise((passed) => {
    page.route(query, async (route) => {
      await korvan.api('cmd=100&text=SF');
      await waitForStatus(korvan, (s) => s.status === '2');
      await route.continue();
      passed();
    }, { times: 1 });
  });
}

// Every query the page sends from now on, as "METHOD query" (after "id=-1&"),
// with the body of a POST.
export function recordQueries(page) {
  const seen = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname !== '/tuning/device') return;
    seen.push({ query: `${request.method()} ${url.search.replace(/^\?id=-1&/, '')}`, body: request.postData() ?? '' });
  });
  return seen;
}

// A parameter's row of the configuration table, and its first input, by key.
export const parameterRow = (page, key) =>
  page.locator('#cfg-table tbody tr', { has: page.locator('code.pkey', { hasText: new RegExp(`^${key}$`) }) });
export const parameterInput = (page, key) => parameterRow(page, key).locator('input').first();
