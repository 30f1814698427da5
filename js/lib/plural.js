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

// After "из" the noun is genitive: "из 21 события", "из 5 событий"; the
// genitive singular of these nouns is their form for 2–4.
export const fromCount = (n, [, few, many]) => `${n} ${plural(n, [few, many, many])}`;

// "4 из 21 события"
export const shownOf = (shown, total, forms) => `${shown} из ${fromCount(total, forms)}`;

export const PARAMETERS = ['параметр', 'параметра', 'параметров'];
export const EVENTS = ['событие', 'события', 'событий'];
export const RECORDS = ['запись', 'записи', 'записей'];
export const VALUES = ['значение', 'значения', 'значений'];
export const BYTES = ['байт', 'байта', 'байт'];
export const CHANGES = ['изменение', 'изменения', 'изменений'];
export const CHARACTERS = ['символ', 'символа', 'символов'];
