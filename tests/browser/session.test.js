// A technician's session: connect, log in, read; and what survives a reload.

import { test, before, after } from 'node:test';
import { launchBrowser, openSession } from './harness.js';
import { connectAndLogin, readConfiguration, expectText } from './steps.js';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(() => browser?.close());

test('connect, log in and read the configuration of the stand-in device', async (t) => {
  const { page } = await openSession(t, browser);
  await connectAndLogin(page);
  await readConfiguration(page);
  await expectText(page.locator('#cfg-table td.key'), 'zona1');
});
