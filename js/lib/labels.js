// Russian captions for the codes and keys the core reports.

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

// Short descriptions of configuration keys, by prefix (longest first).
const KEY_CAPTIONS = [
  ['td', 'Тип прибора'],
  ['vc', 'Версия конфигурации'],
  ['bc', 'Число строк конфигурации'],
  ['ec', 'Конец конфигурации'],
  ['sv', 'Версия модуля связи'],
  ['ks', 'Ключевая строка'],
  ['part', 'Раздел'],
  ['zona', 'Зона'],
  ['user', 'Пользователь'],
  ['ua', 'Телефонный номер'],
  ['wa', 'Точка доступа: имя, логин, пароль'],
  ['sr', 'Адрес сервера'],
  ['oa', 'IP-адрес и порт'],
];

export function keyCaption(key) {
  for (const [prefix, caption] of KEY_CAPTIONS) {
    if (!key.startsWith(prefix)) continue;
    const number = key.slice(prefix.length);
    if (number === '') return caption;
    if (/^\d+$/.test(number)) return `${caption} ${number}`;
  }
  return '';
}
