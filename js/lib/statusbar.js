// The bar under the header: what the device reports about itself.

import { $, el } from './dom.js';
import { linkView } from './session.js';

function item(caption, value, title) {
  if (value === undefined || value === null || value === '') return null;
  return el('div.item', { title: title ?? '' }, el('span.caption', {}, caption), el('span.value', {}, value));
}

function powerText(s) {
  const parts = [s.power_ext || (s.power_mode ? `режим ${s.power_mode}` : ''), s.power_value];
  return parts.filter(Boolean).join(' · ');
}

function render(s) {
  const clock = [s.date, s.time].filter(Boolean).join(' ');
  const server = s.temp_server?.ip && s.temp_server.ip !== '0' ? `${s.temp_server.ip}:${s.temp_server.port}` : '';
  return [
    item('Прибор', s.devtype),
    item('Идент.', s.ident),
    item('SIM', s.sim),
    item('GSM', s.gsm),
    item('Сервер', s.server),
    item('Питание', powerText(s)),
    item('Вскрытие', s.tamper),
    item('Темп.', s.t ? `${s.t} °C` : ''),
    item('Баланс', s.balance),
    item('Модуль', s.modem, 'Версия модуля связи'),
    item('CPU', s.xcpu),
    item('Ключ', s.learnkey && s.learnkey !== '0' ? s.learnkey : ''),
    item('Часы прибора', clock),
    item('Сервер (врем.)', server),
  ].filter(Boolean);
}

export function initStatusBar(onStatus) {
  const bar = $('#statusbar');
  const link = $('#link');
  const linkLabel = $('#link-text');
  onStatus((status, error) => {
    if (!status) {
      link.className = 'link bad';
      linkLabel.textContent = 'Ядро не отвечает';
      link.title = error?.message ?? '';
      bar.replaceChildren(el('div.item.alert', {}, 'Нет связи с ядром конфигуратора. Проверьте, что программа запущена.'));
      return;
    }
    const view = linkView(status);
    link.className = `link ${view.tone}`;
    linkLabel.textContent = view.text;
    link.title = `Код состояния ${status.status}`;
    const items = render(status);
    const none = view.tone === 'bad' ? `Данных прибора нет: ${view.text[0].toLowerCase()}${view.text.slice(1)}` : 'Прибор не передал данных';
    bar.replaceChildren(...(items.length ? items : [el('div.item.muted', {}, none)]));
  });
}
