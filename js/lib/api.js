// The core's JSON API: every query starts with /tuning/device?id=-1&.
// Answers are decoded here; failures become ApiError with a Russian text.

const BASE = '/tuning/device?id=-1&';

export class ApiError extends Error {
  constructor(message, kind = 'error') {
    super(message);
    this.kind = kind; // 'error' (the core said so), 'unreachable', 'http', 'format'
  }
}

const utf8 = new TextDecoder('utf-8', { fatal: true });
const cp1251 = new TextDecoder('windows-1251');

// Device texts may pass through in Windows-1251 (logs); UTF-8 is tried first.
function decodeBytes(buffer) {
  try {
    return utf8.decode(buffer);
  } catch {
    return cp1251.decode(buffer);
  }
}

async function request(query, init = {}) {
  let response;
  try {
    response = await fetch(BASE + query, { cache: 'no-store', ...init });
  } catch {
    throw new ApiError('Ядро конфигуратора не отвечает: программа закрыта или недоступна', 'unreachable');
  }
  if (!response.ok) {
    throw new ApiError(`Ядро отклонило запрос «${query}» (HTTP ${response.status})`, 'http');
  }
  return response;
}

export async function getText(query, init) {
  const response = await request(query, init);
  return decodeBytes(await response.arrayBuffer());
}

// Parses a JSON answer; `fallback(text)` is used when a device text broke the JSON.
export async function getJson(query, fallback) {
  const text = await getText(query);
  try {
    return JSON.parse(text);
  } catch {
    const parsed = fallback?.(text);
    if (parsed !== undefined) return parsed;
    throw new ApiError(`Непонятный ответ ядра на «${query}»`, 'format');
  }
}

// {"result":"ok|error|continue","description":"…"}; the description is not escaped.
function parseEnvelope(text) {
  const match = /^\s*\{"result":"(\w*)","description":"([\s\S]*)"\}\s*$/.exec(text);
  if (match) return { result: match[1], description: match[2] };
  if (text.trim() === '') return { result: '', description: '' };
  throw new ApiError('Непонятный ответ ядра: ' + text.slice(0, 80), 'format');
}

function checkEnvelope(envelope, failure) {
  if (envelope.result === 'error') {
    throw new ApiError(envelope.description || failure || 'Ядро ответило ошибкой');
  }
  return envelope.result;
}

// GET cmd=N plus "&name=value" parameters; returns "ok", "continue" or "".
export async function command(number, params = '', failure) {
  return checkEnvelope(parseEnvelope(await getText(`cmd=${number}${params}`)), failure);
}

// POST; the core answers at once and handles the body after the connection closes.
export async function post(query, body, contentType, failure) {
  const text = await getText(query, { method: 'POST', body, headers: { 'Content-Type': contentType } });
  return checkEnvelope(parseEnvelope(text), failure);
}

// A file answer (configuration, events or logs text) kept as raw bytes.
export async function fetchFile(query, init) {
  const response = await request(query, init);
  return response.blob();
}

export function exitCore() {
  return getText('exit');
}

// Values go into the query as they are (the core does not %-decode); only
// characters that the browser leaves unchanged in a query are accepted.
export function isQuerySafe(value) {
  return /^[\x21-\x7e]*$/.test(value) && !/["#<>'&%]/.test(value);
}
