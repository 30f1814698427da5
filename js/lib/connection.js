// Header controls: serial port choice, login with the device password, exit.

import { command, exitCore, isQuerySafe, ApiError } from './api.js';
import { $, el, busy, sleep } from './dom.js';
import { notify, notifyError } from './notify.js';
import { pollNow, stopPolling } from './status-poll.js';

const LOGIN_POLL_MS = 500;

// Sent on the document when opening or closing a port emptied the core's device state.
export const DEVICE_RESET = 'korvan:device-reset';

// The ports the core found are offered; another name may be typed (the core
// opens /dev/<name>).
function syncPorts(input, list, ports) {
  const names = ports ?? [];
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

// The device password: one login query, then polls until the device answers.
async function login(password) {
  checkSecret(password, 'пароль прибора');
  const refused = 'Прибор не принял пароль или не ответил';
  let answer = await command(12, `&pass=${password}`, refused);
  while (answer === 'continue') {
    await sleep(LOGIN_POLL_MS);
    answer = await command(12, `&pass=${password}&continue`, refused);
  }
  pollNow();
  notify('Вход выполнен', 'ok');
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

export function initConnection(onStatus) {
  const portName = $('#port-name');
  const portList = $('#port-names');
  const connect = $('#port-connect');
  const disconnect = $('#port-disconnect');
  const pass = $('#login-pass');
  const loginButton = $('#login-button');
  let fileWaiting = false;

  onStatus((status) => {
    if (!status) return;
    syncPorts(portName, portList, status.com);
    fileWaiting = status.status === 11;
    pass.placeholder = fileWaiting ? 'Пароль файла' : 'Пароль прибора';
  });

  $('#port-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const name = portName.value.trim();
    if (!name) return notify('Укажите порт прибора', 'error');
    if (!isQuerySafe(name)) return notify('Имя порта содержит недопустимые символы', 'error');
    busy([connect, disconnect], async () => {
      await command(11, `&com=${name}`, 'Ошибка подключения к порту');
      document.dispatchEvent(new Event(DEVICE_RESET));
      notify(`Порт ${name} открыт`, 'ok');
      pollNow();
    }, notifyError);
  });

  disconnect.addEventListener('click', () =>
    busy([connect, disconnect], async () => {
      await command(11);
      document.dispatchEvent(new Event(DEVICE_RESET));
      notify('Порт закрыт');
      pollNow();
    }, notifyError),
  );

  $('#login-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const password = pass.value;
    busy(loginButton, async () => {
      await (fileWaiting ? openEncryptedFile(password) : login(password));
      pass.value = '';
    }, notifyError);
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

// Closes the port once at start so that the core lists the ports afresh
// (this also empties the core's device state and configuration).
export async function enumeratePorts() {
  try {
    await command(11);
    document.dispatchEvent(new Event(DEVICE_RESET));
  } catch (error) {
    notifyError(error);
  }
  pollNow();
}
