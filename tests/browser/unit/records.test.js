// Sort keys, date ranges and CSV of the event and log lists.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dateKey, whenKey, inDateRange, sortRecords, toCsv } from '../../../js/lib/records.js';

test('device dates become sortable keys', () => {
  assert.equal(dateKey('01.02.2026'), '2026-02-01');
  assert.equal(dateKey('1.2.2026'), '');
  assert.ok(whenKey('31.12.2025', '23:59:59') < whenKey('01.01.2026', '00:00:00'));
});

test('the date range includes both ends; an empty end is open', () => {
  const cases = [
    ['2026-02-01', '2026-02-01', '2026-02-01', true],
    ['2026-02-01', '2026-02-02', '', false],
    ['2026-02-01', '', '2026-01-31', false],
    ['2026-02-01', '', '', true],
  ];
  for (const [key, from, to, inside] of cases) assert.equal(inDateRange(key, from, to), inside, `${key} ${from}..${to}`);
});

test('sorting keeps the device order among equal keys, in both directions', () => {
  const rows = [{ n: 1, z: 3 }, { n: 2, z: 1 }, { n: 3, z: 3 }];
  assert.deepEqual(sortRecords(rows, (r) => r.z, false).map((r) => r.n), [2, 1, 3]);
  assert.deepEqual(sortRecords(rows, (r) => r.z, true).map((r) => r.n), [3, 1, 2]);
  assert.deepEqual(sortRecords([{ t: 'зона 10' }, { t: 'зона 9' }], (r) => r.t, false).map((r) => r.t), ['зона 9', 'зона 10']);
});

test('CSV: semicolons, CR LF, quotes only where needed', () => {
  const text = toCsv(['№', 'Текст'], [[1, 'Тревога в зоне'], [2, 'a;b'], [3, 'say "x"'], [4, 'two\nlines']]);
  assert.equal(text, '№;Текст\r\n1;Тревога в зоне\r\n2;"a;b"\r\n3;"say ""x"""\r\n4;"two\nlines"\r\n');
});
