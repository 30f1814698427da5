// A file written onto the device's removable drive: the core answers before it
// writes, so the page says "written" only once the status report's rdrv says
// so, and says "not written" when the write failed, never "ok" for a file
// that is not there.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, mkdtempSync, mkdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, openSession } from './harness.js';
import { expectText, openTab } from './steps.js';

let browser;
let root;
let drive;
before(async () => {
  browser = await launchBrowser();
  // A drive tree as KORVAN_DRIVES_ROOT reads it: one removable disk mounted at drive/.
  root = mkdtempSync(join(tmpdir(), 'korvan-drive-'));
  drive = join(root, 'DEVICE');
  mkdirSync(drive);
  mkdirSync(join(root, 'dev'));
  writeFileSync(join(root, 'dev', 'sdb1'), '');
  mkdirSync(join(root, 'sys', 'block', 'sdb', 'sdb1'), { recursive: true });
  writeFileSync(join(root, 'sys', 'block', 'sdb', 'removable'), '1\n');
  writeFileSync(join(root, 'sys', 'block', 'sdb', 'sdb1', 'partition'), '1\n');
  writeFileSync(join(root, 'mounts'), `${join(root, 'dev', 'sdb1')} ${drive} vfat rw 0 0\n`);
  process.env.KORVAN_DRIVES_ROOT = root;
  writeFileSync(join(root, 'sound.wav'), 'new sound');
});
after(() => {
  rmSync(root, { recursive: true, force: true });
  return browser?.close();
});

async function writeToDrive(page, name) {
  await openTab(page, 'Прошивка и диск');
  await page.locator('#drive-list').selectOption(drive);
  await page.locator('#fw-kind').selectOption('73');
  await page.locator('#fw-file').setInputFiles(join(root, 'sound.wav'));
  await page.locator('#drive-file-name').fill(name);
  await page.getByRole('button', { name: 'Записать выбранный файл на диск' }).click();
}

test('drive: a file written is said written, a failed write is said failed and the old file stays', async (t) => {
  const { page } = await openSession(t, browser, { device: null });
  await writeToDrive(page, 'sound.wav');
  await expectText(page.locator('#messages'), `Файл записан: ${drive}/sound.wav`);
  assert.equal(readFileSync(join(drive, 'sound.wav'), 'utf8'), 'new sound');

  // The name is taken by a folder: the core answered "ok", the write failed.
  mkdirSync(join(drive, 'busy.wav'));
  writeFileSync(join(drive, 'busy.wav', 'inside'), 'kept');
  await writeToDrive(page, 'busy.wav');
  await expectText(page.locator('#messages'), 'Файл busy.wav не записан');
  assert.equal(readFileSync(join(drive, 'busy.wav', 'inside'), 'utf8'), 'kept');
});
