// Firmware and device files over the cable: upload, then follow upd/rupd
// until an outcome that the device or the link decided. Success is only the
// device's own success answer; the verdict stays in the panel.

import { post, ApiError } from './api.js';
import { $, busy } from './dom.js';
import { waitFor, changes, currentStatus, fastPolling, firstStatus } from './status-poll.js';
import { progressBar } from './progress.js';
import { linkText } from './labels.js';
import { deviceAnswers, portOpen } from './session.js';
import { recordResult, lastResult } from './history.js';

const BINARY = 'application/octet-stream';
const SMALL_FILE = 4096;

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
  return {
    tone: 'error',
    text: 'Загрузка прервана: связь с прибором потеряна до конца передачи. Прошивка не записана. ' +
      'Проверьте кабель, подключитесь снова и загрузите файл ещё раз; не отключайте прибор до сообщения о результате.',
  };
}

// Speed and time left from the progress made since `base` (the first
// percentage seen, so that a followed-again upload is measured right).
function rateText(percent, size, base) {
  const seconds = (Date.now() - base.at) / 1000;
  const done = percent - base.percent;
  if (done <= 0 || seconds < 1) return '';
  const left = Math.max(0, Math.round((seconds * (100 - percent)) / done));
  const speed = size ? ` · ${((size * done) / 100 / seconds / 1024).toFixed(1)} КиБ/с` : '';
  return `${speed} · осталось ${left} с`;
}

// Follows the upload until a verdict or a lost link. The texts of an earlier
// upload stay in the report (`prior`) until this one starts, so a verdict
// counts once this upload was seen running, or when none was shown before;
// a small file may go through between two polls, so for it a verdict also
// counts after two seconds.
async function follow(progress, prior, size) {
  const begun = Date.now();
  let started = false;
  let delivered = false;
  let base = null;
  fastPolling(true);
  try {
    const status = await waitFor(
      (s) => {
        started ||= s.status === 8 || s.statusready.rupd === '1' || s.progress.upd !== prior.upd;
        if (started && s.progress.upd === '100') delivered = true;
        const verdict = ['2', '3', '4'].includes(s.statusready.rupd);
        const fresh = started || !['2', '3', '4'].includes(prior.rupd) || (size <= SMALL_FILE && Date.now() - begun > 2000);
        if (verdict && fresh) return true;
        return !portOpen(s);
      },
      {
        progress: (s) => {
          if (!started) return;
          if (delivered) return progress.show(100, 'Все блоки переданы, ждём ответа прибора…');
          const percent = Math.min(100, Number(s.progress.upd));
          base ??= { percent, at: Date.now() };
          progress.show(percent, `Передано ${percent}%${rateText(percent, size, base)}`);
        },
        alive: changes((s) => `${s.status}/${s.progress.upd}`),
        timeoutMs: 30000,
        what: 'загрузку прошивки',
      },
    );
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
    requireOpenPort();
    if (!confirm(`Загрузить «${file.name}» (${file.size} байт) в прибор?`)) return;
    progress.show(null, 'Ожидание прибора…');
    recordResult('firmware', 'Прошивка', `Загрузка «${file.name}» идёт…`, 'running');
    try {
      const before = currentStatus();
      const prior = { rupd: before.statusready.rupd, upd: before.progress.upd };
      await post(`cmd=${$('#fw-kind').value}`, await file.arrayBuffer(), BINARY);
      const result = await follow(progress, prior, file.size);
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
    busy(send, async () => {
      try {
        const result = await follow(progress, { rupd: '1', upd: '-1' }, 0);
        recordResult('firmware', 'Прошивка', result.text, result.tone);
      } finally {
        progress.hide();
      }
    }, (error) => recordResult('firmware', 'Прошивка', error.message, 'error'));
  });

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    busy(send, upload, (error) => recordResult('firmware', 'Прошивка', error.message, 'error'));
  });
}
