// Differences between two configurations, key by key. Pure: no DOM, so that
// node's test runner checks it directly. A configuration here is a Map (or
// an array of {key, values}) from key to the list of its sub-values.

import { isWrittenKey } from './key-classes.js';

// The device returns keys in lower case; keys are compared without case.
const norm = (key) => key.toLowerCase();

export function toMap(entries) {
  if (entries instanceof Map) return new Map([...entries].map(([k, v]) => [norm(k), v]));
  return new Map(entries.map((e) => [norm(e.key), e.values]));
}

export const valueText = (values) => (values ? values.join('.') : '');

// [{key, before, after}] for every key whose value differs; a missing side is null.
// Keys a write never changes on the device are left out: they can neither be
// written nor waiting to be.
export function diffConfigs(before, after) {
  const a = toMap(before);
  const b = toMap(after);
  for (const map of [a, b]) for (const key of map.keys()) if (!isWrittenKey(key)) map.delete(key);
  const changes = [];
  for (const [key, values] of b) {
    const old = a.get(key);
    if (old === undefined || valueText(old) !== valueText(values)) {
      changes.push({ key, before: old === undefined ? null : valueText(old), after: valueText(values) });
    }
  }
  for (const [key, old] of a) {
    if (!b.has(key)) changes.push({ key, before: valueText(old), after: null });
  }
  return changes.sort((x, y) => x.key.localeCompare(y.key, 'en', { numeric: true }));
}

// After a write: every written key as the device returned it. `sent` holds
// what was written; `readBack` what the device gave on the following read.
// Returns [{key, sent, read}] for every key that did not arrive as sent.
export function verifyWrite(sent, readBack) {
  const got = toMap(readBack);
  const mismatches = [];
  for (const [key, values] of toMap(sent)) {
    if (!isWrittenKey(key)) continue;
    const read = got.get(key);
    if (read === undefined || valueText(read) !== valueText(values)) {
      mismatches.push({ key, sent: valueText(values), read: read === undefined ? null : valueText(read) });
    }
  }
  return mismatches;
}
