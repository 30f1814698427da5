// The page's memory of the session it drives: which port it opened, whether
// the device was seen on it and is now lost, and whether the technician asked
// for a device restart. Kept in the browser, so a reload or a second tab
// resumes the session instead of starting over. From it and the status
// report comes what the header says, naming the real cause.

import { linkText } from './labels.js';

const KEY = 'korvan.session';
export const DEVICE_LOST = 'korvan:device-lost';
// A command sent that may have changed what the device holds (a factory reset).
export const DEVICE_CHANGED = 'korvan:device-changed';
const ANSWER_WAIT_MS = 3000;

// phase: 'closed' (no port of ours), 'open' (opened by us), 'lost' (the
// device vanished from an open port; the core closed it).
function load() {
  try {
    return { port: '', phase: 'closed', ident: '', restartAsked: false, ...JSON.parse(localStorage.getItem(KEY) ?? '{}') };
  } catch {
    return { port: '', phase: 'closed', ident: '', restartAsked: false };
  }
}

let state = load();
let previous = null;

function save(changes) {
  state = { ...state, ...changes };
  localStorage.setItem(KEY, JSON.stringify(state));
}

export const session = () => state;
export const rememberOpened = (port) => save({ port, phase: 'open', openedAt: Date.now() });
export const rememberClosed = () => save({ phase: 'closed', restartAsked: false });
export const rememberRestartAsked = () => save({ restartAsked: true });
export const forgetRestart = () => save({ restartAsked: false });

// The device answers (and so commands can be sent).
export const deviceAnswers = (status) => !!status && status.status >= 2 && status.status <= 9;
export const loggedIn = (status) => !!status && status.status >= 3 && status.status <= 8;

// A port of ours is open (the device may be silent on it).
export const portOpen = (status) => deviceAnswers(status) || (status?.status === 1 && state.phase === 'open');

// Nothing was done since the core started: no port chosen, none listed yet.
export const coreFresh = (status) => status?.status === 0;

// { text, tone } for the header; the cause in the technician's words. The
// port is not repeated: its field stands beside (the tooltip names it).
export function linkView(status) {
  const code = status.status;
  if (code === 0 || code === 10 || (code === 1 && state.phase === 'closed')) {
    return { text: 'Порт не открыт', tone: 'bad' };
  }
  if (code === 1 && state.phase === 'lost') {
    return { text: 'Связь потеряна: прибор отключён', tone: 'bad' };
  }
  // A device speaks within about a second of its port being opened.
  if (code === 1 && !status.devtype && Date.now() - (state.openedAt ?? 0) < ANSWER_WAIT_MS) {
    return { text: 'Ждём ответа прибора…', tone: 'warn' };
  }
  if (code === 1) {
    return status.devtype
      ? { text: 'Прибор замолчал', tone: 'bad' }
      : { text: 'Прибор не отвечает', tone: 'bad' };
  }
  if (code === 9) return { text: 'Прибор отказал во входе', tone: 'bad' };
  if (code === 2) return { text: 'Прибор на связи, вход не выполнен', tone: 'warn' };
  if (code === 11) return { text: linkText(code), tone: 'warn' };
  if (code === 3) return { text: 'Вход выполнен', tone: 'ok' };
  return { text: linkText(code), tone: 'busy' };
}

// Follows the status reports: a device that was answering and whose state
// the core has just emptied (it lost the port) is lost; the ident is kept to
// know it again.
export function followSession(status) {
  if (!status) return;
  if (coreFresh(status) && state.phase !== 'closed') rememberClosed();
  if (deviceAnswers(status) && status.ident) save({ ident: status.ident });
  const wasAnswering = deviceAnswers(previous);
  previous = status;
  if (state.phase === 'open' && wasAnswering && status.status === 1 && !status.devtype) {
    save({ phase: 'lost' });
    document.dispatchEvent(new Event(DEVICE_LOST));
  }
}

// The core answers as localhost and 127.0.0.1; storage belongs to one of
// them. Returns true when the page is being moved to localhost.
export function moveToCanonicalAddress() {
  if (location.hostname === 'localhost') return false;
  location.replace(`http://localhost:${location.port}${location.pathname}${location.search}${location.hash}`);
  return true;
}
