// How the core splits each configuration value into sub-values, and how the
// edited sub-values go back (body of the configset query).

const digitThird = (key) => /^..\d/.test(key);

// Mirrors the core's choice of shape, first matching rule wins.
export function shapeOf(key) {
  if (key.includes('ua') && digitThird(key)) return 'phone';
  if (key.includes('rl') && digitThird(key)) return 'pair';
  if (key.includes('ss') && digitThird(key)) return 'quoted';
  if (key.includes('sr') && digitThird(key)) return 'escaped';
  if (key === 'ws' || key === 'wk' || key === 'tolvian') return 'escaped';
  if (key.includes('wa') && digitThird(key)) return 'quoted3';
  if (key === 'hs') return 'single';
  return 'dotted';
}

// Characters that would move the border between sub-values when the core
// joins them and splits the stored value again, by shape and sub-value index.
const SEPARATORS = {
  dotted: [['.']],
  phone: [['.'], ['.'], ['.']],
  pair: [['.'], []],
  quoted: [['"'], []],
  quoted3: [['"'], [','], [',']],
  escaped: [[]],
  single: [[]],
};

export function separatorsOf(shape, index) {
  const list = SEPARATORS[shape] ?? [];
  return list[Math.min(index, list.length - 1)] ?? [];
}

const unescape = (text) => text.replace(/\\(["\\])/g, '$1');
const escape = (text) => text.replace(/["\\]/g, '\\$&');

// The texts the core escapes: the single-text shapes and the quoted name of "wa".
const isEscaped = (shape, index) => shape === 'escaped' || (shape === 'quoted3' && index === 0);

// Reads {"result":{"config":[…]}} or {"result":[…]}. Not JSON.parse: the core
// leaves quotes and backslashes of most values unescaped.
export function parseConfig(text) {
  const entries = [];
  const head = /\{"key":"([\s\S]*?)","subvalues":\[/y;
  const sub = /\{"value":"([\s\S]*?)","index":-?\d+\},?/y;
  let pos = text.indexOf('{"key":"');
  while (pos >= 0) {
    head.lastIndex = pos;
    const match = head.exec(text);
    if (!match) break;
    const key = match[1];
    const shape = shapeOf(key);
    const values = [];
    pos = head.lastIndex;
    for (;;) {
      sub.lastIndex = pos;
      const part = sub.exec(text);
      if (!part) break;
      values.push(isEscaped(shape, values.length) ? unescape(part[1]) : part[1]);
      pos = sub.lastIndex;
    }
    entries.push({ key, values });
    pos = text.indexOf('{"key":"', pos);
  }
  return entries;
}

// The texts to send for one entry. The core joins several texts with "." for
// "wa" keys, which would lose the quotes and commas of that value, so it is
// sent whole as one text; for keys it unescapes, the text is escaped.
function wireTexts(key, values) {
  const shape = shapeOf(key);
  if (shape === 'quoted3') return [`"${values[0] ?? ''}",${values[1] ?? ''},${values[2] ?? ''}`];
  if (shape === 'escaped' && key !== 'tolvian') return [escape(values[0] ?? '')];
  return values;
}

// Braces would break the core's splitting of the posted list into objects.
export const badCharacters = (text) => /[{}]/.test(text);

export function configBody(entries) {
  const objects = entries.map(({ key, values }) => {
    const subs = wireTexts(key, values).map((text, i) => `{"value":"${text}","index":${i + 1}}`);
    return `{"key":"${key}","subvalues":[${subs.join(',')}]}`;
  });
  return `{"config":[${objects.join(',')}]}`;
}
