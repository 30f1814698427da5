// Firmware and device files over the cable: upload, then follow upd/rupd.

import { post, ApiError } from './api.js';
import { $, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, changes, currentStatus, fastPolling } from './status-poll.js';
import { progressBar } from './progress.js';
import { isLinked, linkText } from './labels.js';

const BINARY = 'application/octet-stream';

function requireAnsweringDevice() {
  const status = currentStatus();
  if (!status) throw new ApiError('Ядро конфигуратора не отвечает');
  if (status.status >= 4 && status.status <= 8) throw new ApiError(`Прибор занят: ${linkText(status.status).toLowerCase()}`);
  if (!isLinked(status.status)) throw new ApiError('Прибор не подключён');
}

const VERDICTS = ['2', '4'];
const SMALL_FILE = 4096;

// Follows the upload until the device's verdict (rupd "2" or "4") or a lost
// link. The texts of an earlier upload stay in the report (`prior`), so a
// verdict counts once this upload was seen running, or when none was shown before;
// a small file may go through between two polls, so for it a verdict also
// counts after two seconds.
async function follow(progress, prior, size) {
  const begun = Date.now();
  let started = false;
  fastPolling(true);
  const status = await waitFor(
    (s) => {
      started ||= s.status === 8 || s.statusready.rupd === '1' || s.progress.upd !== prior.upd;
      const verdict = VERDICTS.includes(s.statusready.rupd);
      const fresh = started || !VERDICTS.includes(prior.rupd) || (size <= SMALL_FILE && Date.now() - begun > 2000);
      if (verdict && fresh) return true;
      return !isLinked(s.status);
    },
    {
      progress: (s) => started && s.progress.upd !== '100' && progress.show(Math.min(100, Number(s.progress.upd)), `Передано ${Math.min(100, Number(s.progress.upd))}%`),
      alive: changes((s) => `${s.status}/${s.progress.upd}`),
      timeoutMs: 30000,
      what: 'загрузку прошивки',
    },
  ).finally(() => fastPolling(false));
  if (status.statusready.rupd === '2') return 'Прошивка загружена, прибор сообщил об успехе';
  if (status.statusready.rupd === '4') throw new ApiError('Прибор сообщил об ошибке загрузки прошивки');
  // After some updates the device restarts and the core closes the port.
  return 'Связь с прибором закрыта после загрузки: прибор перезапускается. Подключитесь к нему снова и проверьте результат.';
}

export function initFirmwarePanel() {
  const form = $('#fw-form');
  const send = $('#fw-send');
  const progress = progressBar('#fw-progress');

  async function upload() {
    const file = $('#fw-file').files[0];
    if (!file) throw new ApiError('Выберите файл прошивки');
    requireAnsweringDevice();
    if (!confirm(`Загрузить «${file.name}» (${file.size} байт) в прибор?`)) return;
    progress.show(null, 'Ожидание прибора…');
    try {
      const before = currentStatus();
      const prior = { rupd: before.statusready.rupd, upd: before.progress.upd };
      await post(`cmd=${$('#fw-kind').value}`, await file.arrayBuffer(), BINARY);
      notify(await follow(progress, prior, file.size), 'ok');
    } finally {
      progress.hide();
    }
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    busy(send, upload, notifyError);
  });
}
