import { test } from 'node:test';
import assert from 'node:assert/strict';
import { count, PARAMETERS, EVENTS } from '../../../js/lib/plural.js';

test('Russian plural forms', () => {
  const cases = [
    [0, '0 параметров'], [1, '1 параметр'], [2, '2 параметра'], [4, '4 параметра'], [5, '5 параметров'],
    [11, '11 параметров'], [12, '12 параметров'], [14, '14 параметров'], [21, '21 параметр'],
    [22, '22 параметра'], [34, '34 параметра'], [56, '56 параметров'], [101, '101 параметр'],
    [111, '111 параметров'], [1012, '1012 параметров'],
  ];
  for (const [n, text] of cases) assert.equal(count(n, PARAMETERS), text);
  assert.equal(count(20, EVENTS), '20 событий');
  assert.equal(count(3, EVENTS), '3 события');
});
