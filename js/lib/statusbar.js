// The bar under the header: what the device reports about itself.

import { $, el } from './dom.js';
import { linkView, session } from './session.js';
import { stateCatalogue as catalogue } from './data-files.js';
import { indication, indicationText } from './state-words.js';

function item(caption, value, title) {
  if (value === undefined || value === null || value === '') return null;
  return el('div.item', { title: title ?? '' }, el('span.caption', {}, caption), el('span.value', {}, value));
}

// A device indication in the words of the state tab (state.json), so the
// bar never shows a raw "OFF" where the tab says "закрыт".
function said(s, field, code = false) {
  const word = indication(catalogue, s, { field, code });
  return word ? indicationText(word) : '';
}

function powerText(s) {
  const parts = [s.power_ext || said(s, 'power_mode', true), said(s, 'power_value')];
  return parts.filter(Boolean).join(' · ');
}

function render(s) {
  return [
    item('Прибор', s.devtype),
    item('Идент.', s.ident),
    // Before the rest: a wrong device clock is what a technician must see.
    item('Часы', said(s, 'clock'), 'Часы прибора'),
    item('SIM', said(s, 'sim', true)),
    item('GSM', s.gsm),
    item('Сервер', said(s, 'server', true)),
    item('Питание', powerText(s)),
    item('Вскрытие', said(s, 'tamper', true)),
    item('Темп.', said(s, 't')),
    item('Баланс', s.balance),
    item('Модуль', s.modem, 'Версия модуля связи'),
    item('CPU', s.xcpu),
    item('Ключ', s.learnkey && s.learnkey !== '0' ? said(s, 'learnkey', true) : ''),
    item('Сервер (врем.)', said(s, 'temp_server')),
  ].filter(Boolean);
}

// What does not fit on the bar's one line moves, last first, into an "ещё N"
// list at its end: never cut, never dropped. The list stays open across the
// bar's redraws.
function foldingBar(bar) {
  const list = el('div.status-more-list', { role: 'list' });
  const summary = el('summary', { title: 'Остальные показания прибора' });
  const more = el('details.status-more', {}, summary, list);
  document.addEventListener('click', (event) => {
    if (more.open && !more.contains(event.target)) more.open = false;
  });
  let items = [];
  const overflows = () => bar.scrollWidth > bar.clientWidth + 1;
  function fit() {
    bar.replaceChildren(...items, more);
    list.replaceChildren();
    more.hidden = true;
    if (!overflows()) return;
    more.hidden = false;
    for (let i = items.length - 1; i > 0 && overflows(); i -= 1) {
      list.prepend(items[i]);
      summary.textContent = `ещё ${list.children.length} ▾`;
    }
  }
  new ResizeObserver(() => requestAnimationFrame(fit)).observe(bar);
  return (next) => {
    items = next;
    fit();
  };
}

export function initStatusBar(onStatus) {
  const bar = $('#statusbar');
  const show = foldingBar(bar);
  const link = $('#link');
  const linkLabel = $('#link-text');
  onStatus((status, error) => {
    if (!status) {
      link.className = 'link bad';
      linkLabel.textContent = 'Ядро не отвечает';
      link.title = error?.message ?? '';
      show([el('div.item.alert', {}, 'Нет связи с ядром конфигуратора. Проверьте, что программа запущена.')]);
      return;
    }
    const view = linkView(status);
    link.className = `link ${view.tone}`;
    linkLabel.textContent = view.text;
    link.title = `${view.text}${session().port ? ` · порт ${session().port}` : ''} · код состояния ${status.status}`;
    const items = render(status);
    const none = view.tone === 'bad' ? `Данных прибора нет — ${view.text[0].toLowerCase()}${view.text.slice(1)}` : 'Прибор не передал данных';
    show(items.length ? items : [el('div.item.muted', {}, none)]);
  });
}
