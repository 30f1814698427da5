// Words, colours and units for the codes of the status report, from the data
// file js/catalogue/state.json. Pure: node tests use it.

function familyOf(catalogue, devtype) {
  const type = String(devtype ?? '').toUpperCase();
  return (catalogue.families ?? []).find((f) => f.types.some((t) => t.toUpperCase() === type)) ?? {};
}

// { text, tone, described } for a code of `what` ("lm", "ext.second", "tamper"…).
export function stateWord(catalogue, devtype, what, code) {
  const own = familyOf(catalogue, devtype).codes?.[what]?.[code];
  const common = catalogue.common?.codes?.[what]?.[code];
  const word = own ?? common;
  if (word) return { text: word.text, tone: word.tone, described: true };
  return { text: code, tone: 'raw', described: false };
}

export function unitOf(catalogue, devtype, field) {
  return familyOf(catalogue, devtype).units?.[field] ?? catalogue.common?.units?.[field] ?? '';
}

// A reading with its unit; the decimal point as a technician writes it.
export function reading(value, unit) {
  if (value === undefined || value === null || value === '') return '';
  const text = /^-?\d+\.\d+$/.test(value) ? value.replace('.', ',') : value;
  return unit ? `${text} ${unit}` : text;
}
