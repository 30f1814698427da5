// The page's own configuration, kept in the browser so that a reload, an
// unplug or opening a port loses nothing: the entries shown, the edits not
// yet applied, what the device was last known to hold (read from it or
// verified after a write), and whether the core still holds the entries.

import { diffConfigs } from './config-diff.js';
import { isWrittenKey } from './key-classes.js';
import { isActiveTab } from './second-tab.js';

const KEY = 'korvan.config';
// `changed`: keys applied on the page since the entries last came from the
// device, the ones still to reach it while what the device holds is unknown.
const EMPTY = { entries: [], edits: [], device: null, source: '', devtype: '', coreHolds: false, changed: [] };

function load() {
  try {
    return { ...EMPTY, ...JSON.parse(localStorage.getItem(KEY) ?? '{}') };
  } catch {
    return { ...EMPTY };
  }
}

let state = load();

export const configState = () => state;

// A read-only tab keeps its view but never writes what the driving tab keeps.
export function saveConfigState(changes) {
  state = { ...state, ...changes };
  if (!isActiveTab()) return;
  try {
    localStorage.setItem(KEY, JSON.stringify(state));
  } catch {
    // A full storage keeps the page working; only a reload would lose the draft.
  }
}

// The page's edits become its entries (applied, or sent with a write).
export function applyEditsToEntries() {
  const keys = state.edits.map((e) => e.key);
  saveConfigState({ entries: pageConfig(), edits: [], changed: [...new Set([...state.changed, ...keys])] });
}

// The entries with the edits laid over them: what a write would send.
export function pageConfig() {
  const edits = new Map(state.edits.map((e) => [e.key, e.values]));
  return state.entries.map((e) => ({ key: e.key, values: edits.get(e.key) ?? e.values }));
}

// Keys whose value the device does not have yet (all of them when nothing
// was read from this device).
export function unwrittenKeys() {
  if (!state.entries.length) return [];
  if (!state.device) {
    const keys = state.source === 'device'
      ? [...new Set([...state.changed, ...state.edits.map((e) => e.key)])]
      : pageConfig().map((e) => e.key);
    return keys.filter(isWrittenKey);
  }
  return diffConfigs(state.device.entries, pageConfig()).filter((d) => d.after !== null).map((d) => d.key);
}

export const unwrittenCount = () => unwrittenKeys().length;
