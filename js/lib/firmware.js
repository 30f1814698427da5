// Firmware and device files over the cable: upload, then follow upd/rupd.

import { post, ApiError } from './api.js';
import { $, busy } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, changes, currentStatus } from './status-poll.js';
import { progressBar } from './progress.js';
import { isLinked, linkText } from './labels.js';

const BINARY = 'application/octet-stream';

function requireAnsweringDevice() {
  const status = currentStatus();
  if (!status) throw new ApiError('Ядро конфигуратора не отвечает');
  if (status.status >= 4 && status.status <= 8) throw new ApiError(`Прибор занят: ${linkText(status.status).toLowerCase()}`);
  if (!isLinked(status.status)) throw new ApiError('Прибор не подключён');
}

// Waits for the upload to start, run, and for the device's verdict.
async function follow(progress) {
  let started = false;
  let sent = false;
  const status = await waitFor(
    (s) => {
      started ||= s.status === 8 || s.statusready.rupd === '1';
      sent ||= started && s.progress.upd === '100';
      if (!started) return false;
      return s.statusready.rupd === '2' || s.statusready.rupd === '4' || !isLinked(s.status);
    },
    {
      progress: (s) => started && progress.show(Math.min(100, Number(s.progress.upd)), `Передано ${Math.min(100, Number(s.progress.upd))}%`),
      alive: changes((s) => `${s.status}/${s.progress.upd}`),
      timeoutMs: 30000,
      what: 'загрузку прошивки',
    },
  );
  if (status.statusready.rupd === '2') return 'Прошивка загружена, прибор сообщил об успехе';
  if (status.statusready.rupd === '4') throw new ApiError('Прибор сообщил об ошибке загрузки прошивки');
  // The device restarts after some updates: the core closes the port.
  if (sent) return 'Прошивка загружена, прибор перезапускается. Подключитесь к нему снова.';
  throw new ApiError(`Загрузка прошивки прервана: ${linkText(status.status).toLowerCase()}`);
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
    progress.show(0, 'Ожидание прибора…');
    try {
      await post(`cmd=${$('#fw-kind').value}`, await file.arrayBuffer(), BINARY);
      notify(await follow(progress), 'ok');
    } finally {
      progress.hide();
    }
  }

  form.addEventListener('submit', (event) => {
    event.preventDefault();
    busy(send, upload, notifyError);
  });
}
