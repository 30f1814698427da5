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

// One of the device's own indications ({ field, code } as state.json's
// `device` lists them) as { text, tone, described }, or null when the report
// has no value for it. The state tab and the status bar say the same words.
export function indication(catalogue, s, { field, code }) {
  const devtype = s.devtype;
  if (code) return s[field] ? stateWord(catalogue, devtype, field, s[field]) : null;
  switch (field) {
    case 'clock':
      return s.date ? { text: [s.date, s.time].filter(Boolean).join(' '), tone: 'none', described: true } : null;
    case 'temp_server': {
      const ip = s.temp_server?.ip;
      return ip && ip !== '0' ? { text: `${ip}:${s.temp_server.port}`, tone: 'none', described: true } : null;
    }
    default: {
      const text = reading(s[field], unitOf(catalogue, devtype, field));
      return text ? { text, tone: 'none', described: true } : null;
    }
  }
}

// The text a technician reads: the word, or the raw code marked as such.
export const indicationText = (word) => (word.described ? word.text : `код ${word.text}`);
