// The page in Debian's chromium against `korvan --demo`: how long after the
// click each action's result shows (connect, log in, read, write), each beside
// the same API calls made raw from node at the page's own pacing (polls at once
// and every 150 ms while waiting, the login's 100 ms / 500 ms rhythm), against
// a second `korvan --demo` in the same run. Rounds alternate page and raw so
// both meet the same machine load.
//
//   node bench/page_bench.mjs [rounds=5]
// KORVAN_BINARY picks the program (default build/release/korvan).

import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
process.env.KORVAN_BINARY ??= join(root, 'build', 'release', 'korvan');
const { launchBrowser, startKorvan, WAIT, LONG_WAIT } = await import('../tests/browser/harness.js');
const { expectText, linkState, openTab } = await import('../tests/browser/steps.js');

const rounds = Number(process.argv[2] ?? 5);
const PASSWORD = '123456';
const BRISK_MS = 150;
const LOGIN_STATUS_MS = 100;
const LOGIN_POLL_MS = 500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const now = () => performance.now();

// ---- raw: the page's calls from node ----

function rawClient(core) {
  const base = `${core.url}/tuning/device?id=-1&`;
  const text = async (query, init) => (await fetch(base + query, { cache: 'no-store', ...init })).text();
  const status = async () => JSON.parse(await text('statusdevice')).result;
  // waitFor: a poll at once, then every 150 ms until `done`.
  async function waitFor(done, first = 0) {
    if (first) await sleep(first);
    for (;;) {
      const s = await status();
      if (done(s)) return s;
      await sleep(BRISK_MS);
    }
  }
  const envelope = async (query) => JSON.parse(await text(query)).result;
  return {
    status,
    async connect(port) {
      await envelope(`cmd=11&com=${port}`);
      await waitFor((s) => Number(s.status) >= 2, BRISK_MS);
    },
    async login() {
      let answer = await envelope(`cmd=12&pass=${PASSWORD}`);
      let lastPoll = now();
      while (answer === 'continue') {
        await sleep(LOGIN_STATUS_MS);
        const s = await status();
        if (Number(s.status) < 3 && now() - lastPoll < LOGIN_POLL_MS) continue;
        lastPoll = now();
        answer = await envelope(`cmd=12&pass=${PASSWORD}&continue`);
      }
      await status();
      if (answer !== 'ok') throw new Error(`raw login: ${answer}`);
    },
    async read() {
      await envelope('cmd=32');
      await waitFor((s) => Number(s.status) !== 4);
      await text('updatestatus');
      return text('configstate=');
    },
    async write(value) {
      await text('cmd=2', { method: 'POST' });
      const body = `{"config":[{"key":"zona2","subvalues":[{"value":"${value}","index":1},{"value":"1","index":2},{"value":"0","index":3}]}]}`;
      await text('configset', { method: 'POST', body, headers: { 'Content-Type': 'application/json' } });
      await envelope('cmd=31');
      await waitFor((s) => Number(s.status) !== 5);
      await this.read();
    },
    async disconnect() {
      await envelope('cmd=11');
    },
  };
}

// ---- page: what a technician clicks ----

// Times are taken inside the page, from the click event to the first check
// (every 5 ms) that finds the result shown, so the driver's own overhead is
// not counted.
function stampClicks() {
  window.benchClickAt = 0;
  document.addEventListener('click', () => (window.benchClickAt = performance.now()), true);
}

async function shownAfterClick(page, shown, arg) {
  const at = await page.waitForFunction(
    ([source, value]) => new Function('value', `return (${source})(value)`)(value) && performance.now(),
    [shown.toString(), arg], { polling: 5, ...LONG_WAIT });
  return (await at.jsonValue()) - (await page.evaluate(() => window.benchClickAt));
}

const linkShows = (text) => document.querySelector('#link-text')?.textContent.includes(text);

async function pageRound(page, value) {
  const times = {};
  await page.getByRole('button', { name: 'Подключить' }).click();
  times.connect = await shownAfterClick(page, linkShows, 'вход не выполнен');

  await page.getByPlaceholder('Пароль прибора').fill(PASSWORD);
  await page.getByRole('button', { name: 'Войти' }).click();
  times.login = await shownAfterClick(page, linkShows, 'Вход выполнен');

  await openTab(page, 'Конфигурация');
  const read = page.waitForResponse((r) => r.url().endsWith('configstate='), LONG_WAIT);
  await page.getByRole('button', { name: 'Прочитать из прибора' }).click();
  await read;
  times.read = await shownAfterClick(page, () => /из \d+/.test(document.querySelector('#cfg-count')?.textContent ?? ''));

  const input = page.locator('#cfg-table tr', { has: page.locator('code.pkey', { hasText: /^zona2$/ }) }).locator('input').first();
  await input.fill(String(value));
  await page.getByRole('button', { name: 'Записать в прибор' }).click();
  await page.locator('#cfg-review').waitFor({ state: 'visible', ...LONG_WAIT });
  // The result replaces "идёт запись", which the page shows before the
  // write command; the read-back's configuration answer comes last.
  const checked = page.waitForResponse((r) => r.url().endsWith('cmd=31'), LONG_WAIT)
    .then(() => page.waitForResponse((r) => r.url().endsWith('configstate='), LONG_WAIT));
  await page.getByRole('button', { name: 'Записать', exact: true }).click();
  await checked;
  times.write = await shownAfterClick(page, () =>
    document.querySelector('[data-result="config"]')?.textContent.includes('записана и проверена чтением'));

  await page.getByRole('button', { name: 'Отключить' }).click();
  await expectText(linkState(page), 'Порт не открыт', WAIT);
  return times;
}

async function rawRound(client, port, value) {
  const times = {};
  let start = now();
  await client.connect(port);
  times.connect = now() - start;
  start = now();
  await client.login();
  times.login = now() - start;
  start = now();
  await client.read();
  times.read = now() - start;
  start = now();
  await client.write(value);
  times.write = now() - start;
  await client.disconnect();
  return times;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};

const browser = await launchBrowser();
const pageCore = await startKorvan([], ['--demo']);
const rawCore = await startKorvan([], ['--demo']);
const page = await (await browser.newContext({ viewport: { width: 1280, height: 800 } })).newPage();
try {
  await page.addInitScript(stampClicks);
  await page.goto(pageCore.url);
  await page.waitForFunction(() => document.querySelector('#port-name').value !== '', null, WAIT);
  const client = rawClient(rawCore);
  await client.disconnect();
  const port = (await client.status()).com[0];

  const results = { page: [], raw: [] };
  for (let i = 0; i < rounds; i += 1) {
    const value = 5 + (i % 2);
    results.page.push(await pageRound(page, value));
    results.raw.push(await rawRound(client, port, value));
  }
  console.log(`korvan ${process.env.KORVAN_BINARY}, ${rounds} rounds, median (all rounds) in ms\n`);
  console.log('| Action | Page | Raw calls at the page\'s pacing | Page − raw |');
  console.log('|---|---|---|---|');
  for (const action of ['connect', 'login', 'read', 'write']) {
    const p = results.page.map((r) => r[action]);
    const r = results.raw.map((x) => x[action]);
    const all = (v) => v.map((x) => x.toFixed(0)).join(', ');
    console.log(`| ${action} | ${median(p).toFixed(0)} (${all(p)}) | ${median(r).toFixed(0)} (${all(r)}) | ${(median(p) - median(r)).toFixed(0)} |`);
  }
} finally {
  await browser.close();
  await pageCore.stop();
  await rawCore.stop();
}
