// Firmware and device files over the cable: upload, then follow upd/rupd
// until an outcome that the device or the link decided. Success is only the
// device's own success answer; the verdict stays in the panel.

import { post, getJson, ApiError } from './api.js';
import { $, busy, sleep } from './dom.js';
import { waitFor, changes, currentStatus, fastPolling, firstStatus } from './status-poll.js';
import { progressBar } from './progress.js';
import { linkText } from './labels.js';
import { deviceAnswers, portOpen } from './session.js';
import { recordResult, lastResult } from './history.js';
import { count, BYTES } from './plural.js';
import { holding } from './leave-guard.js';

const BINARY = 'application/octet-stream';
// Firmware images are binary and far larger; anything else is asked about.
const FIRMWARE_MIN_BYTES = 1024;
const TEXT_NAME = /\.(txt|ini|cry|csv|log|json|xml|html?)$/i;
const INTERRUPTED = {
  tone: 'error',
  text: 'Загрузка прервана: связь с прибором потеряна до конца передачи. Прошивка не записана. ' +
    'Проверьте кабель, подключитесь снова и загрузите файл ещё раз; не отключайте прибор до сообщения о результате.',
};
const UNSEEN = {
  tone: 'warn',
  text: 'Начало загрузки не замечено: результат неизвестен. Проверьте версии в строке состояния («Модуль», «CPU») и при необходимости загрузите файл снова.',
};

// The question before an upload: what goes where, and what looks wrong.
function uploadQuestion(file, firmware) {
  const doubt = firmware && (TEXT_NAME.test(file.name) || file.size < FIRMWARE_MIN_BYTES)
    ? `\n\nФайл не похож на прошивку: ${TEXT_NAME.test(file.name) ? 'это текстовый файл' : 'он слишком мал'}. Загружайте его, только если уверены.`
    : '';
  return `Загрузить «${file.name}» (${count(file.size, BYTES)}) в прибор как ${firmware ? 'прошивку' : 'файл прибора'}?${doubt}`;
}

// A device that went quiet may still be reflashed; a port must be open.
function requireOpenPort() {
  const status = currentStatus();
  if (!status) throw new ApiError('Ядро конфигуратора не отвечает');
  if (status.status >= 4 && status.status <= 8) throw new ApiError(`Прибор занят: ${linkText(status.status).toLowerCase()}`);
  if (!portOpen(status)) throw new ApiError('Порт прибора не открыт');
}

// The outcome of an upload, from the report that ended the wait.
// rupd: "2" the device's success, "4" failed, "3" every block delivered but
// the link was lost before any verdict; a link lost otherwise, interrupted.
function outcome(status, delivered) {
  const rupd = status.statusready.rupd;
  if (rupd === '2') return { tone: 'ok', text: 'Прошивка загружена: прибор сообщил об успешной записи' };
  if (rupd === '4' && deviceAnswers(status)) {
    return { tone: 'error', text: 'Прибор сообщил об ошибке загрузки или не подтвердил блоки. Прошивка не записана: загрузите файл снова.' };
  }
  if (rupd === '3' || (delivered && rupd !== '4')) {
    return {
      tone: 'warn',
      text: 'Все блоки переданы, но прибор перезапустился, не сообщив результата. ' +
        'Подключитесь к прибору снова и проверьте версии в строке состояния («Модуль», «CPU»); если они прежние, загрузите файл снова.',
    };
  }
  return INTERRUPTED;
}

// Speed and time left from the progress made since `base` (the first
// percentage seen, so that a followed-again upload is measured right).
function rateText(percent, size, base) {
  const seconds = (Date.now() - base.at) / 1000;
  const done = percent - base.percent;
  if (done <= 0 || seconds < 1) return '';
  const left = Math.max(0, Math.round((seconds * (100 - percent)) / done));
  const speed = size ? ` · ${((size * done) / 100 / seconds / 1024).toFixed(1).replace('.', ',')} КиБ/с` : '';
  return `${speed} · осталось ${left} с`;
}

const VERDICTS = ['2', '3', '4'];
// Time for the core to start sending once it has the file; a loaded machine
// may need seconds, a missing start means the file never became an upload.
const START_WAIT_MS = 10000;
// A failure verdict with the device still shown as answering waits this long
// for the link's loss to show: a pulled cable is not the device's error.
const BLAME_WAIT_MS = 2500;

// Whether a report shows this upload under way or ended: the texts of an
// earlier upload stay in the report (`prior`) until this one starts.
function begun(s, prior) {
  return s.status === 8 || s.statusready.rupd === '1' || s.progress.upd !== prior.upd ||
    (!VERDICTS.includes(prior.rupd) && VERDICTS.includes(s.statusready.rupd));
}

// Right after the file was handed over, asks the report at short intervals
// until the upload is seen starting: a small file may otherwise go through
// between two ordinary polls and its verdict look like the previous one's.
async function watchStart(prior) {
  const until = Date.now() + 3000;
  while (Date.now() < until) {
    const s = (await getJson('statusdevice')).result;
    if (begun({ ...s, status: Number(s.status) }, prior)) return true;
    await sleep(20);
  }
  return false;
}

// Follows the upload until a verdict or a lost link. A verdict counts only
// once this upload was seen to begin.
async function follow(progress, prior, size, seen) {
  const since = Date.now();
  let started = seen;
  let delivered = false;
  let base = null;
  let blamed = 0; // when a failure verdict with an answering device was first seen
  const moving = changes((s) => `${s.status}/${s.progress.upd}`);
  fastPolling(true);
  try {
    const status = await waitFor(
      (s) => {
        started ||= begun(s, prior);
        if (started && s.progress.upd === '100') delivered = true;
        if (!portOpen(s)) return true;
        if (!started) return Date.now() - since > START_WAIT_MS;
        const rupd = s.statusready.rupd;
        if (rupd !== '4' || !deviceAnswers(s)) return VERDICTS.includes(rupd);
        blamed ||= Date.now();
        return Date.now() - blamed > BLAME_WAIT_MS;
      },
      {
        progress: (s) => {
          if (!started) return;
          if (delivered) return progress.show(100, 'Все блоки переданы, ждём ответа прибора…');
          const percent = Math.min(100, Number(s.progress.upd));
          base ??= { percent, at: Date.now() };
          progress.show(percent, `Передано ${percent}%${rateText(percent, size, base)}`);
        },
        alive: (s) => !started || blamed !== 0 || moving(s),
        timeoutMs: 30000,
        what: 'загрузку прошивки',
      },
    );
    if (!started) return portOpen(status) ? UNSEEN : INTERRUPTED;
    return outcome(status, delivered);
  } finally {
    fastPolling(false);
  }
}

export function initFirmwarePanel() {
  const form = $('#fw-form');
  const send = $('#fw-send');
  const progress = progressBar('#fw-progress');

  async function upload() {
    const file = $('#fw-file').files[0];
    if (!file) throw new ApiError('Выберите файл прошивки');
    // The core takes an empty body as nothing at all: no upload would begin.
    if (!file.size) throw new ApiError(`Файл «${file.name}» пуст (0 байт): загружать нечего`);
    requireOpenPort();
    if (!confirm(uploadQuestion(file, $('#fw-kind').value === '71'))) return;
    progress.show(null, 'Ожидание прибора…');
    recordResult('firmware', 'Прошивка', `Загрузка «${file.name}» идёт…`, 'running');
    try {
      const before = currentStatus();
      const prior = { rupd: before.statusready.rupd, upd: before.progress.upd };
      await post(`cmd=${$('#fw-kind').value}`, await file.arrayBuffer(), BINARY);
      const result = await follow(progress, prior, file.size, await watchStart(prior));
      recordResult('firmware', 'Прошивка', `«${file.name}»: ${result.text}`, result.tone);
    } finally {
      progress.hide();
    }
  }

  // An upload running when the page was reloaded is followed to its
  // verdict, or given the one the status report still holds.
  firstStatus().then((status) => {
    if (!status) return;
    // Telemetry may lower the status code during an upload; rupd "1" stays.
    const uploading = status.status === 8 || status.statusready.rupd === '1';
    if (!uploading && lastResult('firmware')?.tone !== 'running') return;
    if (!uploading && !['2', '3', '4'].includes(status.statusready.rupd)) {
      recordResult('firmware', 'Прошивка', 'Результат загрузки неизвестен: она шла, пока страница перезагружалась. Проверьте версии в строке состояния.', 'warn');
      return;
    }
    busy(send, () => holding(async () => {
      try {
        const result = await follow(progress, { rupd: '1', upd: '-1' }, 0, true);
        recordResult('firmware', 'Прошивка', result.text, result.tone);
      } finally {
        progress.hide();
      }
    }), (error) => recordResult('firmware', 'Прошивка', error.message, 'error'));
  });

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    busy(send, () => holding(upload), (error) => recordResult('firmware', 'Прошивка', error.message, 'error'));
  });
}
