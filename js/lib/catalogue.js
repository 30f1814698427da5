// Lookups in the parameter catalogue (js/catalogue/parameters.json): which
// family a key belongs to, its readable name and section, and how its
// sub-values divide into labelled fields. Pure: no DOM, so node tests use it.

// "ua#" matches ua1, ua12…; a pattern without "#" matches the key exactly.
function matchFamily(pattern, key) {
  if (!pattern.endsWith('#')) return pattern === key ? { n: '' } : null;
  const prefix = pattern.slice(0, -1);
  if (!key.startsWith(prefix)) return null;
  const n = key.slice(prefix.length);
  return /^\d+$/.test(n) ? { n } : null;
}

export function findFamily(catalogue, key) {
  for (const family of catalogue.families ?? []) {
    const match = matchFamily(family.key, key);
    if (match) return { family, n: match.n };
  }
  return null;
}

const fixedCount = (field) => (field.parts === 'rest' ? null : field.parts ?? (field.kind === 'ip' ? 4 : 1));

// Divides `count` sub-values among the family's fields; sub-values beyond the
// described ones get plain text fields. Returns null when the value has fewer
// sub-values than the description needs (it is then shown as it is).
export function layoutFields(described, count) {
  const fields = [];
  let start = 0;
  for (const field of described) {
    const size = fixedCount(field) ?? Math.max(1, count - start);
    if (start + size > count) return null;
    fields.push({ ...field, start, count: size, whole: field.parts === 'rest' || size > 1 });
    start += size;
  }
  for (; start < count; start += 1) fields.push({ kind: 'text', start, count: 1, whole: false });
  return fields;
}

function plainFields(count) {
  return Array.from({ length: count }, (_, i) => ({ kind: 'text', start: i, count: 1, whole: false }));
}

// Everything the table needs to show one parameter.
export function describeParameter(catalogue, key, valueCount) {
  const found = findFamily(catalogue, key);
  const family = found?.family ?? {};
  const sections = catalogue.sections ?? [];
  const section = sections.find((s) => s.id === family.section);
  const laid = family.fields ? layoutFields(family.fields, valueCount) : null;
  const fields = laid ?? plainFields(valueCount);
  fields.forEach((field, i) => {
    field.named = Boolean(field.label);
    field.label = field.label || (fields.length > 1 ? `Поле ${i + 1}` : 'Значение');
  });
  return {
    key,
    name: family.name ? family.name.replace('{n}', found.n) : '',
    described: Boolean(family.name),
    section: section ? section.id : 'other',
    sectionTitle: section ? section.title : catalogue.otherSection ?? 'Прочие параметры',
    sectionOrder: section ? sections.indexOf(section) : sections.length,
    familyOrder: found ? catalogue.families.indexOf(found.family) : Infinity,
    number: found?.n ? Number(found.n) : 0,
    help: family.help ?? '',
    readonly: Boolean(family.readonly),
    mismatch: Boolean(family.fields) && !laid,
    fields,
  };
}

// Section, then catalogue order of the family, then the key's number, then the key.
export function compareParameters(a, b) {
  return (
    a.sectionOrder - b.sectionOrder ||
    (a.familyOrder === b.familyOrder ? 0 : a.familyOrder < b.familyOrder ? -1 : 1) ||
    a.number - b.number ||
    (a.key < b.key ? -1 : a.key > b.key ? 1 : 0)
  );
}

// The text a field shows, and the sub-values after the field's text changed.
export const fieldText = (values, field) => values.slice(field.start, field.start + field.count).join('.');

export function valuesFromTexts(fields, texts) {
  return fields.flatMap((field, i) => (field.whole ? texts[i].split('.') : [texts[i]]));
}

// A value as readable parts for a summary (the write review): each field's
// text, a choice by its caption, the field's name where the catalogue gives
// one, and whether it is a secret to be masked.
export function valueParts(catalogue, key, values) {
  const desc = describeParameter(catalogue, key, values.length);
  return desc.fields.map((field) => {
    const text = fieldText(values, field);
    const choice = field.kind === 'choice' ? field.choices?.find((c) => c.value === text) : null;
    return { label: field.named ? field.label : '', text: choice ? choice.text : text, secret: Boolean(field.secret) };
  });
}
