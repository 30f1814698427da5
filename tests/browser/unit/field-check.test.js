// Checks of one field: what can never reach the device as typed is an error,
// what breaks the catalogue's description is a warning.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { checkField } from '../../../js/lib/field-check.js';

const at = (start, extra = {}) => ({ kind: 'text', start, count: 1, whole: false, ...extra });
const level = (field, text, shape = 'dotted') => checkField(field, text, shape)?.level ?? 'ok';

test('field checks, table of cases', () => {
  const phoneType = at(0, { kind: 'choice', strict: true, choices: [{ value: '1' }, { value: '2' }] });
  const loose = at(0, { kind: 'choice', choices: [{ value: 'a' }] });
  const ip = { kind: 'ip', start: 0, count: 4, whole: true };
  const cases = [
    // field, text, shape, expected level
    [at(0), 'abc', 'dotted', 'ok'],
    [at(0), 'a.b', 'dotted', 'error'],
    [at(0), 'a.b', 'escaped', 'ok'],
    [at(1), 'b.c', 'pair', 'ok'],
    [at(0), 'b.c', 'pair', 'error'],
    [at(0), 'say "hi"', 'quoted', 'error'],
    [at(1), 'x,y', 'quoted3', 'error'],
    [at(0), 'a{b', 'single', 'error'],
    [at(0), 'Зона №1', 'single', 'ok'],
    [at(0), 'snow ☃', 'single', 'error'],
    [at(0, { kind: 'number', min: 0, max: 99 }), '100', 'dotted', 'warn'],
    [at(0, { kind: 'number', min: 0, max: 99 }), '42', 'dotted', 'ok'],
    [at(0, { kind: 'number' }), '4x', 'dotted', 'warn'],
    [at(0, { kind: 'port' }), '70000', 'dotted', 'warn'],
    [at(0, { kind: 'port' }), '7001', 'dotted', 'ok'],
    [at(0, { kind: 'phone' }), '79001234567', 'phone', 'ok'],
    [at(0, { kind: 'phone' }), '7900-123', 'phone', 'warn'],
    [phoneType, '9', 'phone', 'error'],
    [phoneType, '2', 'phone', 'ok'],
    [loose, 'b', 'dotted', 'warn'],
    [ip, '10.0.0.1', 'dotted', 'ok'],
    [ip, '10.0.0', 'dotted', 'error'],
    [ip, '10.0.0.300', 'dotted', 'warn'],
    [at(0, { length: 4 }), 'abcde', 'single', 'warn'],
    [at(0, { kind: 'port' }), '', 'dotted', 'ok'],
  ];
  for (const [field, text, shape, expected] of cases) {
    assert.equal(level(field, text, shape), expected, `${field.kind} ${JSON.stringify(text)} in ${shape}`);
  }
});

test('the message names the problem in the technician\'s words', () => {
  assert.equal(checkField(at(0, { kind: 'port' }), '0', 'dotted').message, 'порт — число от 1 до 65535');
  assert.match(checkField(at(0), '1.2', 'dotted').message, /точку/);
  for (const [length, text] of [[1, 'не длиннее 1 символа'], [4, 'не длиннее 4 символов'], [21, 'не длиннее 21 символа'], [32, 'не длиннее 32 символов']]) {
    assert.equal(checkField(at(0, { length }), 'x'.repeat(40), 'single').message, text);
  }
});
