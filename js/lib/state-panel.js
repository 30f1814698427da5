// The "Состояние" tab: partitions, zones, expanders and outputs as tiles.

import { $, el } from './dom.js';

function tile(number, main, extra, tone) {
  return el(`div.tile.${tone}`, {}, el('b', {}, number), el('span', {}, main), extra ? el('small', {}, extra) : null);
}

const toneOf = (value) => (value === '0' || value === 'OFF' ? 'calm' : value === '' ? 'none' : 'lit');

function group(caption, tiles, note) {
  return el(
    'section.group',
    {},
    el('h2', {}, caption, note ? el('small.muted', {}, ` ${note}`) : null),
    tiles.length ? el('div.tiles', {}, tiles) : el('p.muted', {}, 'нет данных'),
  );
}

function render(s) {
  const parts = s.part.map((p) => tile(p.N, p.S, '', toneOf(p.S)));
  const zones = s.lm.map((z) => tile(z.N, z.S, z.R, toneOf(z.S)));
  const expanders = s.ext
    .filter((x) => x.S !== '0')
    .map((x) => tile(x.N, x.S === '2' ? 'активен' : 'есть', x.T ? `вскрытие ${x.T}` : '', x.S === '2' ? 'lit' : 'calm'));
  const outputs = s.ok.map((o) => tile(o.N, o.S, '', toneOf(o.S)));
  return [
    group('Разделы', parts, 'номер и состояние'),
    group('Зоны', zones, 'состояние и показание'),
    group('Расширители', expanders),
    group('Выходы', outputs),
  ];
}

export function initStatePanel(onStatus) {
  const root = $('#state-groups');
  let lastKey = '';
  onStatus((status) => {
    if (!status) return;
    const key = JSON.stringify([status.part, status.lm, status.ext, status.ok]);
    if (key === lastKey) return; // keep the DOM still when nothing changed
    lastKey = key;
    root.replaceChildren(...render(status));
  });
}
