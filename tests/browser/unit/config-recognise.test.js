import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { recogniseConfigFile } from '../../../js/lib/config-recognise.js';

const source = (path) => readFileSync(new URL(`../../../${path}`, import.meta.url), 'latin1');

test('files this system writes and device templates are configurations with their type', () => {
  const template = recogniseConfigFile(source('devs/N2016.ini'));
  assert.equal(template.ok, true);
  assert.equal(template.kind, 'configuration');
  assert.equal(template.devtype, 'N2016');
  assert.ok(template.count > 20);
  const saved = recogniseConfigFile('Tolvian-Template.Marnel5.alt.core\r\nzona1-1\r\nzona2-0\r\n');
  assert.deepEqual(saved, { ok: true, kind: 'template', devtype: '', count: 2 });
});

test('what is not a configuration is refused with the reason', () => {
  const cases = [
    ['the application icon', source('js/img/icon.svg'), /не файл конфигурации/],
    ['an empty file', '', /пуст/],
    ['a binary file', 'Tolvian-Conf\r\nzona1-1\0\0', /двоичный/],
    ['a header alone', 'Tolvian-Conf.Marnel5.alt.core\r\nfe\r\n', /нет ни одного параметра/],
    ['prose with dashes', 'Notes\nSome text - with a dash\nmore words - here\nzona1-1\n', /не файл конфигурации/],
  ];
  for (const [name, text, reason] of cases) {
    const result = recogniseConfigFile(text);
    assert.equal(result.ok, false, name);
    assert.match(result.reason, reason, name);
  }
});

test('a plain list of parameters without a header is accepted', () => {
  assert.deepEqual(recogniseConfigFile('my list\nzona1-1\nzona2-0\ntd-c1002\n'), { ok: true, kind: 'list', devtype: 'C1002', count: 3 });
});
