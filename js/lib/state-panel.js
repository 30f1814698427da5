// The "Состояние" tab: what the device reports about itself, its partitions,
// zones, expanders and other entries, in words where the data file
// js/catalogue/state.json maps the code, otherwise as the raw code.

import { $, el } from './dom.js';
import { stateCatalogue as catalogue } from './data-files.js';
import { stateWord, unitOf, reading, indication, indicationText } from './state-words.js';

const toneText = (id) => catalogue.tones.find((t) => t.id === id)?.text ?? id;

function legend() {
  return el('div.state-legend', { 'aria-label': 'Цвета' },
    catalogue.tones.map((t) => el('span.legend-item', {}, el(`i.swatch.tone-${t.id}`), t.text)));
}

// One tile: what it is, its value in words, an optional second line.
function tile(name, word, extra, title) {
  return el(`div.tile.tone-${word.tone}`, { title },
    el('b', {}, name),
    el('span.word', {}, indicationText(word)),
    extra ? el('small', {}, extra) : null);
}

function group(caption, content, note) {
  return el('section.group', {},
    el('h2', {}, caption, note ? el('small.muted', {}, ` ${note}`) : null),
    content ?? el('p.muted', {}, 'нет данных'));
}

function deviceGroup(s) {
  const items = catalogue.device
    .map((d) => ({ d, value: indication(catalogue, s, d) }))
    .filter(({ value }) => value)
    .map(({ d, value }) =>
      el(`div.indication.tone-${value.tone}`, {},
        el('span.caption', {}, d.name),
        el('span.value', {}, indicationText(value))));
  return group('Прибор', items.length ? el('div.indications', {}, items) : null);
}

function entryTiles(s, entryGroup) {
  const entries = s[entryGroup.id] ?? [];
  const devtype = s.devtype;
  const tiles = entries
    .filter((e) => !(entryGroup.hide ?? []).includes(e.S))
    .map((e) => {
      const name = entryGroup.item.replace('{n}', e.N);
      const word = stateWord(catalogue, devtype, entryGroup.id, e.S);
      const second = e.R ?? e.T;
      let extra = '';
      if (entryGroup.id === 'ext' && second) extra = `${entryGroup.second}: ${stateWord(catalogue, devtype, 'ext.second', second).text}`;
      else if (second) extra = reading(second, unitOf(catalogue, devtype, entryGroup.id));
      const tone = entryGroup.id === 'ext' && second && stateWord(catalogue, devtype, 'ext.second', second).tone === 'alarm' ? 'alarm' : word.tone;
      return tile(name, { ...word, tone }, extra, `${name}: код ${e.S}${word.described ? ` — ${word.text}` : ''}${second ? `; ${entryGroup.second ?? 'второе значение'}: ${second}` : ''}`);
    });
  const undescribed = tiles.length && !entries.some((e) => stateWord(catalogue, devtype, entryGroup.id, e.S).described);
  return group(entryGroup.title, tiles.length ? el('div.tiles', {}, tiles) : null, undescribed ? 'коды не описаны' : '');
}

// Partitions and zones first: what a technician checks on site.
function render(s) {
  const groups = catalogue.groups.map((entryGroup) => entryTiles(s, entryGroup));
  groups.splice(2, 0, deviceGroup(s));
  return [legend(), el('div.groups', {}, groups)];
}

export function initStatePanel(onStatus) {
  const root = $('#state-groups');
  root.classList.remove('groups');
  let lastKey = '';
  onStatus((status) => {
    if (!status) return;
    const key = JSON.stringify(status, (k, v) => (k === 'progress' || k === 'statusready' ? undefined : v));
    if (key === lastKey) return; // keep the DOM still when nothing changed
    lastKey = key;
    root.replaceChildren(...render(status));
  });
}
