// Pure helpers for the event and log lists: sortable keys of the device's
// dates, the date-range test and CSV text. No DOM: node tests use them.

// "12.12.2026" → "2026-12-12" (the form of <input type="date">); '' if malformed.
export function dateKey(date) {
  const m = /^(\d{2})\.(\d{2})\.(\d{4})$/.exec(date ?? '');
  return m ? `${m[3]}-${m[2]}-${m[1]}` : '';
}

export const whenKey = (date, time) => `${dateKey(date)} ${time ?? ''}`;

// Both ends inclusive; an empty end is open.
export const inDateRange = (key, from, to) => (!from || key >= from) && (!to || key <= to);

const collator = new Intl.Collator('ru', { numeric: true, sensitivity: 'base' });

// Compares two sort keys: numbers as numbers, texts as a Russian reader sorts them.
export function compareKeys(a, b) {
  if (typeof a === 'number' && typeof b === 'number') return a - b;
  return collator.compare(String(a), String(b));
}

// Stable sort by one key, then by the original order in the same direction.
export function sortRecords(records, key, descending) {
  const sign = descending ? -1 : 1;
  return records
    .map((record, index) => ({ record, index }))
    .sort((x, y) => sign * (compareKeys(key(x.record), key(y.record)) || x.index - y.index))
    .map((x) => x.record);
}

function csvField(value) {
  const text = String(value ?? '');
  return /[";\r\n]|^\s|\s$/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

// Semicolon-separated (what spreadsheets in a Russian locale open directly),
// CR LF line ends, fields quoted where needed. The caller adds the UTF-8 mark.
export function toCsv(header, rows) {
  return [header, ...rows].map((row) => row.map(csvField).join(';')).join('\r\n') + '\r\n';
}

export const csvBlob = (text) => new Blob(['\ufeff', text], { type: 'text/csv;charset=utf-8' });
