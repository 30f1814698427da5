// The parameter catalogue as shipped: families, sections, fields laid over the
// sub-values the core reports, and the text a field shows and gives back.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describeParameter, compareParameters, fieldText, valuesFromTexts, valueParts } from '../../../js/lib/catalogue.js';

const catalogue = JSON.parse(readFileSync(new URL('../../../js/catalogue/parameters.json', import.meta.url)));

test('every family of the shipped catalogue names its source, a known section and known kinds', () => {
  const sections = new Set(catalogue.sections.map((s) => s.id));
  const kinds = new Set(['text', 'number', 'choice', 'ip', 'port', 'phone']);
  for (const family of catalogue.families) {
    assert.ok(family.source, `${family.key} has no source`);
    if (family.section) assert.ok(sections.has(family.section), `${family.key}: section ${family.section}`);
    for (const field of family.fields ?? []) assert.ok(kinds.has(field.kind), `${family.key}: kind ${field.kind}`);
  }
});

test('keys find their family, name, section and fields', () => {
  const cases = [
    // key, sub-value count, name, section, field labels, read-only
    ['zona5', 3, 'Зона 5', 'zones', ['Поле 1', 'Поле 2', 'Поле 3'], false],
    ['ua2', 3, 'Телефонный номер 2', 'channels', ['Тип номера', 'Номер', 'Поле 3'], false],
    ['user1', 3, 'Пользователь 1', 'users', ['Код (PIN)', 'Поле 2', 'Поле 3'], false],
    ['oa1', 5, 'IP-адрес и порт 1', 'channels', ['IP-адрес', 'Порт'], false],
    ['bc', 1, 'Число строк конфигурации', 'system', ['Значение'], true],
    ['sv', 2, 'Версия модуля связи', 'system', ['Значение'], true],
    ['hs', 1, '', 'other', ['Значение'], false],
    ['zonax', 1, '', 'other', ['Значение'], false],
  ];
  for (const [key, count, name, section, labels, readonly] of cases) {
    const d = describeParameter(catalogue, key, count);
    assert.equal(d.name, name, key);
    assert.equal(d.described, name !== '', key);
    assert.equal(d.section, section, key);
    assert.deepEqual(d.fields.map((f) => f.label), labels, key);
    assert.equal(d.readonly, readonly, key);
  }
});

test('a version and an address are shown whole and go back as the core splits them', () => {
  const sv = describeParameter(catalogue, 'sv', 2);
  assert.equal(fieldText(['2', '10'], sv.fields[0]), '2.10');
  const oa = describeParameter(catalogue, 'oa1', 5);
  const values = ['10', '0', '0', '1', '7001'];
  const texts = oa.fields.map((f) => fieldText(values, f));
  assert.deepEqual(texts, ['10.0.0.1', '7001']);
  assert.deepEqual(valuesFromTexts(oa.fields, ['192.168.1.20', '7002']), ['192', '168', '1', '20', '7002']);
  assert.deepEqual(valuesFromTexts(oa.fields, texts), values);
});

test('a value with fewer parts than its description is shown part by part and marked', () => {
  const d = describeParameter(catalogue, 'oa1', 1);
  assert.equal(d.mismatch, true);
  assert.deepEqual(d.fields.map((f) => f.kind), ['text']);
});

test('parameters sort by section, catalogue order and number', () => {
  const keys = ['zona10', 'hs', 'zona2', 'td', 'ua1', 'bc', 'part1'];
  const sorted = keys.map((k) => describeParameter(catalogue, k, 1)).sort(compareParameters).map((d) => d.key);
  assert.deepEqual(sorted, ['td', 'bc', 'part1', 'zona2', 'zona10', 'ua1', 'hs']);
});

test('a value for a summary: fields by name, a choice by its caption, secrets marked', () => {
  assert.deepEqual(valueParts(catalogue, 'ua2', ['1', '+79161234567', '0']), [
    { label: 'Тип номера', text: '1 (без знака)', secret: false },
    { label: 'Номер', text: '+79161234567', secret: false },
    { label: 'Поле 3', text: '0', secret: false },
  ]);
  assert.deepEqual(valueParts(catalogue, 'user2', ['4321', '1', '0']), [
    { label: 'Код (PIN)', text: '4321', secret: true },
    { label: '', text: '1', secret: false },
    { label: '', text: '0', secret: false },
  ]);
  assert.deepEqual(valueParts(catalogue, 'oa1', ['10', '0', '0', '1', '7001']), [
    { label: 'IP-адрес', text: '10.0.0.1', secret: false },
    { label: 'Порт', text: '7001', secret: false },
  ]);
  assert.deepEqual(valueParts(catalogue, 'nosuchkey', ['5']), [{ label: '', text: '5', secret: false }]);
});
