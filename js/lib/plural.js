// Russian plural forms: plural(21, ['параметр', 'параметра', 'параметров'])
// gives "параметр"; count(5, forms) gives "5 параметров".

export function plural(n, [one, few, many]) {
  const abs = Math.abs(Math.trunc(Number(n)));
  const last2 = abs % 100;
  const last = abs % 10;
  if (last2 >= 11 && last2 <= 14) return many;
  if (last === 1) return one;
  if (last >= 2 && last <= 4) return few;
  return many;
}

export const count = (n, forms) => `${n} ${plural(n, forms)}`;

export const PARAMETERS = ['параметр', 'параметра', 'параметров'];
export const EVENTS = ['событие', 'события', 'событий'];
export const RECORDS = ['запись', 'записи', 'записей'];
export const VALUES = ['значение', 'значения', 'значений'];
