// Processes and browser for the page tests: korvan-devsim on a pseudo-terminal,
// korvan serving js/ on loopback, and Debian's chromium driven by playwright-core.
// Every test gets its own device, core and browser context; all of it is torn
// down after the test, and a core that does not end cleanly (a sanitizer report
// changes its exit status) fails the test.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const SOURCE_DIR = resolve(process.env.KORVAN_SOURCE_DIR ?? join(here, '..', '..'));
const KORVAN = process.env.KORVAN_BINARY ?? join(SOURCE_DIR, 'build', 'debug', 'korvan');
const DEVSIM = process.env.KORVAN_DEVSIM ?? join(dirname(KORVAN), 'korvan-devsim');
const CHROMIUM = process.env.KORVAN_CHROMIUM ?? '/usr/bin/chromium';
const START_MS = 20000;

// Generous limits: the machine running the suite may be loaded.
export const WAIT = { timeout: 15000 };
export const LONG_WAIT = { timeout: 40000 };

// A child process whose first line of standard output is awaited; its
// standard error is kept for the failure message.
function startProcess(command, args, env) {
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr = (stderr + chunk).slice(-20000);
  });
  const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  const firstLine = new Promise((done, fail) => {
    const lines = createInterface({ input: child.stdout });
    const timer = setTimeout(() => fail(new Error(`${command}: no output within ${START_MS} ms\n${stderr}`)), START_MS);
    lines.once('line', (line) => {
      clearTimeout(timer);
      done(line.trim());
    });
    child.once('exit', (code) => {
      clearTimeout(timer);
      fail(new Error(`${command} ended with ${code} before printing\n${stderr}`));
    });
  });
  return { child, exited, firstLine, stderr: () => stderr };
}

async function endWithin(proc, ms) {
  let timer;
  const late = new Promise((done) => (timer = setTimeout(() => done(null), ms)));
  const result = await Promise.race([proc.exited, late]);
  clearTimeout(timer);
  if (result) return result;
  proc.child.kill('SIGKILL');
  return { code: null, signal: 'SIGKILL', hung: true };
}

// The stand-in device; `options` are korvan-devsim's own (faults, password…).
export async function startDevice(options = []) {
  const proc = startProcess(DEVSIM, ['--workdir', SOURCE_DIR, '--type', 'N2016', ...options], {});
  const path = await proc.firstLine;
  return {
    path,
    // Ends on its own after --unplug-after; otherwise SIGTERM.
    exited: proc.exited,
    async stop() {
      if (proc.child.exitCode === null && proc.child.signalCode === null) proc.child.kill('SIGTERM');
      return endWithin(proc, 10000);
    },
  };
}

// The core with the given serial ports listed; its own lock folder, so that
// several cores of parallel tests do not take each other for a second start.
export async function startKorvan(ports = [], extraArgs = []) {
  const runtimeDir = mkdtempSync(join(tmpdir(), 'korvan-page-'));
  const args = ['--headless', '--no-browser', '--journal', '--idle-timeout', '120', '--workdir', SOURCE_DIR, ...extraArgs];
  for (const port of ports) args.push('--port', port);
  const proc = startProcess(KORVAN, args, { XDG_RUNTIME_DIR: runtimeDir });
  const url = await proc.firstLine;
  assert.match(url, /^http:\/\/localhost:\d+$/, `korvan printed ${url}`);
  let ended = null;
  return {
    url,
    port: Number(url.split(':')[2]),
    stderr: proc.stderr,
    // Ends the core through its exit query and returns its exit status.
    async stop() {
      if (!ended) {
        ended = (async () => {
          await fetch(`${url}/tuning/device?id=-1&exit`).then((r) => r.text()).catch(() => {});
          const result = await endWithin(proc, 15000);
          rmSync(runtimeDir, { recursive: true, force: true });
          return result;
        })();
      }
      return ended;
    },
    // A query as the page sends it, answered as text.
    async api(query) {
      const response = await fetch(`${url}/tuning/device?id=-1&${query}`);
      return response.text();
    },
    async status() {
      return JSON.parse(await this.api('statusdevice')).result;
    },
  };
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: CHROMIUM,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--disable-breakpad', '--disable-crash-reporter'],
  });
}

// One test's world: a device (unless `device` is null), a core listing its
// port, and a page opened on the core. Torn down by the test's own `after`.
// `contextOptions` go to the browser context (a time zone, for instance).
export async function openSession(t, browser, { device = [], korvanArgs = [], viewport = { width: 1280, height: 800 }, contextOptions = {} } = {}) {
  const sim = device === null ? null : await startDevice(device);
  const korvan = await startKorvan(sim ? [sim.path] : [], korvanArgs);
  const context = await browser.newContext({ viewport, acceptDownloads: true, ...contextOptions });
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  t.after(async () => {
    await context.close().catch(() => {});
    const result = await korvan.stop();
    await sim?.stop();
    assert.equal(result.code, 0, `korvan ended with ${JSON.stringify(result)}\n${korvan.stderr()}`);
    assert.deepEqual(problems, [], 'the page threw');
  });
  await page.goto(korvan.url);
  return { sim, korvan, context, page };
}

// Waits in node for a status report for which `done(status)` holds.
export async function waitForStatus(korvan, done, ms = 20000) {
  const until = Date.now() + ms;
  let status;
  while (Date.now() < until) {
    status = await korvan.status();
    if (done(status)) return status;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`status never reached the expected state; last: ${JSON.stringify(status)}`);
}
