// Header controls: serial port choice, login with the device password, exit;
// and the start of the page, which resumes a live session instead of
// resetting it.

import { command, getJson, exitCore, isQuerySafe, ApiError } from './api.js';
import { $, el, busy, sleep } from './dom.js';
import { notify, notifyError } from './notify.js';
import { pollNow, pollBriskly, stopPolling, currentStatus } from './status-poll.js';
import {
  session, rememberOpened, rememberClosed, forgetRestart, followSession, coreFresh, deviceAnswers, portOpen, DEVICE_LOST,
} from './session.js';
import { recordResult } from './history.js';
import { unwrittenCount } from './config-state.js';
import { count as countOf, plural, CHANGES } from './plural.js';
import { isActiveTab } from './second-tab.js';

// The core counts login polls: the 12th without an answer ends the login,
// so these are spaced as before, while the status report, which shows the
// device's acceptance at once, is asked in between.
const LOGIN_POLL_MS = 500;
const LOGIN_STATUS_MS = 100;

// Sent on the document when opening or closing a port emptied the core's device state.
export const DEVICE_RESET = 'korvan:device-reset';

// The ports the core found are offered; another name may be typed (the core
// opens /dev/<name>).
function syncPorts(input, list, ports) {
  const names = [...(ports ?? [])];
  const ours = session().port;
  if (ours && session().phase === 'open' && !names.includes(ours)) names.unshift(ours);
  const shown = [...list.options].map((o) => o.value);
  if (names.join('\n') !== shown.join('\n')) list.replaceChildren(...names.map((n) => el('option', { value: n })));
  if (!input.value && names.length && document.activeElement !== input) input.value = names[0];
}

function checkSecret(value, what) {
  if (!value) throw new ApiError(`Введите ${what}`);
  if (!isQuerySafe(value)) {
    throw new ApiError(`${what[0].toUpperCase()}${what.slice(1)}: допустимы латинские буквы, цифры и знаки без пробелов, кроме " # < > ' & %`);
  }
}

// The device password: one login query, then the status report every 100 ms
// and a login poll every 500 ms until the device has answered.
async function login(password) {
  checkSecret(password, 'пароль прибора');
  if (!deviceAnswers(currentStatus())) throw new ApiError('Прибор не отвечает: вход невозможен');
  let polls = 0;
  const failure = () => new ApiError(polls > 10 ? 'Прибор не ответил на пароль' : 'Прибор не принял пароль');
  let answer = await command(12, `&pass=${password}`).catch(() => 'error');
  let lastPoll = Date.now();
  while (answer === 'continue') {
    await sleep(LOGIN_STATUS_MS);
    const { result } = await getJson('statusdevice');
    if (Number(result.status) < 3 && Date.now() - lastPoll < LOGIN_POLL_MS) continue;
    polls += 1;
    lastPoll = Date.now();
    answer = await command(12, `&pass=${password}&continue`).catch(() => 'error');
  }
  pollNow();
  if (answer !== 'ok') throw failure();
  recordResult('login', 'Вход', 'Вход выполнен', 'ok');
}

// The password of an uploaded encrypted file goes through the same query.
export async function openEncryptedFile(password) {
  checkSecret(password, 'пароль файла');
  await command(12, `&pass=${password}`, 'Неверный пароль файла или файл повреждён');
  pollNow();
  notify('Зашифрованная конфигурация загружена', 'ok');
}

function showEnded() {
  stopPolling();
  document.body.replaceChildren(
    el('div.ended', {}, el('h1', {}, 'Работа конфигуратора завершена'), el('p', {}, 'Это окно можно закрыть.')),
  );
}

// Asks before an action that empties the core's configuration while it holds
// changes the device has not received (the page keeps them either way).
function confirmUnwritten(action) {
  const count = unwrittenCount();
  const verb = plural(count, ['ещё не записано', 'ещё не записаны', 'ещё не записаны']);
  return !count || confirm(`${countOf(count, CHANGES)} ${verb} в прибор. Они останутся на странице, но ${action}. Продолжить?`);
}

async function openPort(name) {
  await command(11, `&com=${name}`, `Порт ${name} не открыт: он занят другой программой или прибор отключён`);
  rememberOpened(name);
  forgetRestart();
  document.dispatchEvent(new Event(DEVICE_RESET));
  recordResult('port', 'Подключение', `Порт ${name} открыт`, 'info');
  pollBriskly(deviceAnswers);
}

export function initConnection(onStatus) {
  const portName = $('#port-name');
  const portList = $('#port-names');
  const connect = $('#port-connect');
  const disconnect = $('#port-disconnect');
  const pass = $('#login-pass');
  const loginButton = $('#login-button');
  const offer = $('#reconnect');
  let fileWaiting = false;

  // The field is as wide as the name in it, so a port is always read whole;
  // one button: "Отключить" for the port that is open, else "Подключить".
  function fitPortControls() {
    portName.style.width = `calc(${Math.min(30, Math.max(9, portName.value.length + 1))}ch + 34px)`; // padding and the list's arrow
    const ours = portOpen(currentStatus()) && portName.value.trim() === session().port;
    connect.hidden = ours;
    disconnect.hidden = !ours;
  }
  portName.addEventListener('input', fitPortControls);
  fitPortControls();

  // Offers the port back when the lost device shows again (same port, or a
  // new one that appeared since); after a restart we asked for, reconnects.
  function offerReconnect(status) {
    const s = session();
    const ports = status.com ?? [];
    // Ports listed when the loss was first seen here are not "new".
    if (s.phase === 'lost' && offer.dataset.known === undefined) offer.dataset.known = ports.filter((p) => p !== s.port).join('\n');
    const back = s.phase === 'lost' && (ports.includes(s.port) ? s.port : ports.find((p) => !offer.dataset.known?.split('\n').includes(p)));
    if (!back) {
      offer.hidden = true;
      if (s.phase === 'lost') offer.dataset.known = ports.join('\n');
      return;
    }
    if (s.restartAsked && back === s.port && isActiveTab()) {
      offer.hidden = true;
      openPort(back).catch(notifyError);
      return;
    }
    $('#reconnect-text').textContent = `Прибор снова виден на порту ${back}.`;
    offer.dataset.port = back;
    offer.hidden = false;
  }

  onStatus((status) => {
    if (!status) return;
    followSession(status);
    syncPorts(portName, portList, status.com);
    fitPortControls();
    fileWaiting = status.status === 11;
    pass.placeholder = fileWaiting ? 'Пароль файла' : 'Пароль прибора';
    offerReconnect(status);
    listPortsIfFresh(status);
  });

  document.addEventListener(DEVICE_LOST, () => {
    offer.dataset.known = (currentStatus()?.com ?? []).join('\n');
    if (!session().restartAsked) {
      recordResult('port', 'Связь', `Связь с прибором на ${session().port} потеряна: прибор отключён или перезапущен`, 'error');
    }
  });

  $('#reconnect-button').addEventListener('click', () =>
    busy($('#reconnect-button'), async () => {
      portName.value = offer.dataset.port;
      await openPort(offer.dataset.port);
      offer.hidden = true;
    }, notifyError),
  );

  $('#port-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const name = portName.value.trim();
    if (!name) return notify('Укажите порт прибора', 'error');
    if (!isQuerySafe(name)) return notify('Имя порта содержит недопустимые символы', 'error');
    if (!confirmUnwritten('ядро начнёт с пустой конфигурацией')) return;
    busy([connect, disconnect], () => openPort(name), notifyError);
  });

  disconnect.addEventListener('click', () => {
    if (!confirmUnwritten('ядро забудет их')) return;
    busy([connect, disconnect], async () => {
      await command(11);
      rememberClosed();
      document.dispatchEvent(new Event(DEVICE_RESET));
      recordResult('port', 'Отключение', 'Порт закрыт', 'info');
      // The port is offered again once the core has listed the ports afresh.
      const port = session().port;
      pollNow((status) => status.status <= 1 && (!port || (status.com ?? []).includes(port)));
    }, notifyError);
  });

  $('#login-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const password = pass.value;
    busy(loginButton, async () => {
      await (fileWaiting ? openEncryptedFile(password) : login(password));
      pass.value = '';
    }, (error) => recordResult('login', 'Вход', error.message, 'error'));
  });

  $('#exit').addEventListener('click', async () => {
    if (!confirm('Завершить работу конфигуратора?')) return;
    try {
      await exitCore();
    } catch (error) {
      if (error.kind !== 'unreachable') return notifyError(error);
    }
    showEnded();
  });
}

// The page never resets a live session: on load (and whenever the core was
// started afresh) the status is read first, and only a core that has done
// nothing since it started is asked to list the ports (closing no port);
// otherwise the session goes on as it is: port, login, what was read.
let listing = false;
async function listPortsIfFresh(status) {
  if (listing || !coreFresh(status) || !isActiveTab()) return;
  listing = true;
  try {
    await command(11);
    rememberClosed();
  } catch (error) {
    notifyError(error);
  } finally {
    listing = false;
  }
  pollNow();
}
