// Words, colours and units of the status report's codes from the shipped data file.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { stateWord, unitOf, reading } from '../../../js/lib/state-words.js';

const catalogue = JSON.parse(readFileSync(new URL('../../../js/catalogue/state.json', import.meta.url)));

test('codes of the example family in words, others raw', () => {
  const cases = [
    // devtype, what, code, text, tone, described
    ['N2016', 'lm', '1', 'открыта', 'attention', true],
    ['n2016', 'lm', '0', 'закрыта', 'normal', true],
    ['N2016', 'lm', '7', '7', 'raw', false],
    ['X9999', 'lm', '1', '1', 'raw', false],
    ['X9999', 'ext', '2', 'активен', 'active', true],
    ['N2016', 'tamper', 'ON', 'вскрыт', 'alarm', true],
    ['N2016', 'part', '0', '0', 'raw', false],
    ['N2016', 'power_mode', '1', 'сеть', 'normal', true],
  ];
  for (const [devtype, what, code, text, tone, described] of cases) {
    assert.deepEqual(stateWord(catalogue, devtype, what, code), { text, tone, described }, `${devtype} ${what} ${code}`);
  }
});

test('every tone used has a legend entry', () => {
  const tones = new Set(catalogue.tones.map((t) => t.id));
  const maps = [catalogue.common.codes, ...catalogue.families.map((f) => f.codes)];
  for (const map of maps) for (const codes of Object.values(map)) for (const w of Object.values(codes)) assert.ok(tones.has(w.tone), w.tone);
});

test('readings carry their unit and a decimal comma', () => {
  assert.equal(reading('13.2', unitOf(catalogue, 'N2016', 'power_value')), '13,2 В');
  assert.equal(reading('24', unitOf(catalogue, 'X1', 't')), '24 °C');
  assert.equal(reading('21.5', unitOf(catalogue, 'N2016', 'lm')), '21,5');
  assert.equal(reading('', 'В'), '');
});
