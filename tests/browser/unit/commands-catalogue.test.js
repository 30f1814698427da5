// The shipped command list and the parameter lengths its frames allow.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { checkParam, lengthText } from '../../../js/lib/command-params.js';

const catalogue = JSON.parse(readFileSync(new URL('../../../js/catalogue/commands.json', import.meta.url)));

test('every command has a known group and each number is listed once', () => {
  const groups = new Set(catalogue.groups.map((g) => g.id));
  const numbers = catalogue.commands.map((c) => c.cmd);
  assert.equal(new Set(numbers).size, numbers.length);
  for (const c of catalogue.commands) assert.ok(groups.has(c.group), `command ${c.cmd}`);
  for (const c of catalogue.commands.filter((c) => c.confirm)) assert.ok([21, 22, 23].includes(c.cmd));
});

test('parameter lengths as the frame allows them', () => {
  const byCmd = Object.fromEntries(catalogue.commands.map((c) => [c.cmd, c.param]));
  const cases = [
    [61, '5', ''], [61, '12', 'нужно 1 символ'], [61, '', 'нужно 1 символ'],
    [43, '', ''], [43, '12', ''], [43, '123', 'нужно 0–2 символа'],
    [45, '7', ''], [45, '', 'нужно 1–2 символа'],
    [23, '123456', ''], [23, '12345', 'нужно 6 или 64 символа'], [23, 'x'.repeat(64), ''],
    [100, 'ABC', ''], [100, '', 'нужно 1–507 символов'],
    [41, 'a b', 'только латинские буквы, цифры и знаки, кроме пробела и " # < > \' & %'],
  ];
  for (const [cmd, value, error] of cases) assert.equal(checkParam(byCmd[cmd], value), error, `${cmd} ${JSON.stringify(value)}`);
  assert.equal(lengthText({ lengths: [6, 64] }), '6 или 64 символа');
});
