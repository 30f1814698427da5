import { test } from 'node:test';
import assert from 'node:assert/strict';
import { count, shownOf, PARAMETERS, EVENTS, RECORDS, BYTES } from '../../../js/lib/plural.js';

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
  assert.equal(count(1, BYTES), '1 байт');
  assert.equal(count(1024, BYTES), '1024 байта');
  assert.equal(count(65536, BYTES), '65536 байт');
});

test('a part of a whole: the whole is genitive after "из"', () => {
  const cases = [
    [4, 21, EVENTS, '4 из 21 события'], [0, 20, EVENTS, '0 из 20 событий'], [3, 31, RECORDS, '3 из 31 записи'],
    [1, 2, RECORDS, '1 из 2 записей'], [1, 1, PARAMETERS, '1 из 1 параметра'], [5, 11, PARAMETERS, '5 из 11 параметров'],
    [7, 111, PARAMETERS, '7 из 111 параметров'], [9, 101, EVENTS, '9 из 101 события'],
  ];
  for (const [shown, total, forms, text] of cases) assert.equal(shownOf(shown, total, forms), text);
});
