import { test } from 'node:test';
import assert from 'node:assert/strict';
import { diffConfigs, verifyWrite } from '../../../js/lib/config-diff.js';

const cfg = (pairs) => Object.entries(pairs).map(([key, value]) => ({ key, values: value.split('.') }));

test('differences list changed, added and removed keys with old and new values', () => {
  const before = cfg({ zona1: '1', zona2: '0', ua1: '2.123.4', gone: 'x' });
  const after = cfg({ zona1: '1', zona2: '5', ua1: '2.123.4', zona10: '7' });
  assert.deepEqual(diffConfigs(before, after), [
    { key: 'gone', before: 'x', after: null },
    { key: 'zona2', before: '0', after: '5' },
    { key: 'zona10', before: null, after: '7' },
  ]);
  assert.deepEqual(diffConfigs(before, before), []);
});

test('a verified write compares keys without case and leaves out keys never sent', () => {
  const sent = cfg({ ZONA1: '3', zona2: '4', td: 'N2016', xxlt1: '9', ws: 'a"b' });
  const read = cfg({ zona1: '3', zona2: '0', td: 'C1002', ws: 'a"b' });
  assert.deepEqual(verifyWrite(sent, read), [{ key: 'zona2', sent: '4', read: '0' }]);
  assert.deepEqual(verifyWrite(cfg({ zona9: '1' }), []), [{ key: 'zona9', sent: '1', read: null }]);
});

test('keys no write changes are never a difference, so never sent, reviewed or counted as written', () => {
  const device = cfg({ td: 'N2016', bc: '70', xxlt1: '1', zona1: '1' });
  const page = cfg({ td: 'C1002', bc: '71', xxlt1: '2', xxrt3: '5', zona1: '2' });
  assert.deepEqual(diffConfigs(device, page), [{ key: 'zona1', before: '1', after: '2' }]);
});
