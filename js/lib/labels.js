// Russian captions for the link status codes the core reports.

const LINK_STATUS = {
  0: 'Запуск',
  1: 'Нет связи с прибором',
  2: 'Прибор на связи, вход не выполнен',
  3: 'Вход выполнен',
  4: 'Чтение конфигурации',
  5: 'Запись конфигурации',
  6: 'Чтение журнала',
  7: 'Чтение событий',
  8: 'Загрузка прошивки',
  9: 'Прибор отказал во входе',
  10: 'Порт не открыт',
  11: 'Ожидается пароль файла',
};

// Which colour the link indicator takes for each status code.
export function linkTone(code) {
  if (code === 3) return 'ok';
  if (code >= 4 && code <= 8) return 'busy';
  if (code === 2 || code === 11) return 'warn';
  return 'bad';
}

export const linkText = (code) => LINK_STATUS[code] ?? `Состояние ${code}`;

// The device answers on an open port.
export const isLinked = (code) => code >= 2 && code <= 9;
