import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fixedReason, isWrittenKey, FIXED_REASONS } from '../../../js/lib/key-classes.js';

test('keys a write never changes carry their reason; all others are written', () => {
  const cases = [
    ['td', FIXED_REASONS.hardware], ['TD', FIXED_REASONS.hardware], ['bc', FIXED_REASONS.framing], ['ec', FIXED_REASONS.framing],
    ['xxlt1', FIXED_REASONS.notSent], ['xxrt12', FIXED_REASONS.notSent], ['xxpg3', FIXED_REASONS.notSent], ['XXDS2', FIXED_REASONS.notSent],
    ['xxad1', ''], ['zona1', ''], ['tdx', ''], ['xxlt', ''], ['ua1', ''],
  ];
  for (const [key, reason] of cases) {
    assert.equal(fixedReason(key), reason, key);
    assert.equal(isWrittenKey(key), reason === '', key);
  }
});
