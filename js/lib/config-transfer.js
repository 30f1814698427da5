// A configuration read (command 32) or write (31) followed to the outcome the
// core reports in rcfg: "1" while it runs (set the moment the command is
// answered, so every later report is about this one), "2" done, "4" failed
// or incomplete. A link lost on the way is an interruption. Each failure
// says what it means for the device and for the login.

import { command, ApiError } from './api.js';
import { waitFor, changes } from './status-poll.js';
import { deviceAnswers } from './session.js';
import { linkText } from './labels.js';

// Texts per kind; `what` is the caption of the progress bar.
const WORDS = {
  read: {
    failed: 'Чтение конфигурации не завершено: прибор передал её не полностью. Прочитанное не использовано — прочитайте ещё раз.',
    lost: 'Чтение конфигурации прервано: связь с прибором потеряна. Прочитанное не использовано.',
    late: 'Прибор не закончил чтение конфигурации вовремя',
  },
  write: {
    failed: 'Запись не удалась: прибор не подтвердил приём конфигурации, из неё ничего не применено.',
    lost: 'Запись прервана: связь с прибором потеряна. Прочитайте конфигурацию после подключения, чтобы узнать, что хранит прибор.',
    late: 'Прибор не закончил запись вовремя',
  },
};

// Thrown for a transfer that failed; `incomplete` marks a read that ended
// without the whole configuration.
export class TransferError extends ApiError {
  constructor(message, { incomplete = false } = {}) {
    super(message);
    this.incomplete = incomplete;
  }
}

// A failed exchange makes the core restart the device's exchange, which ends
// the device's login: the technician is told, not left to find out.
function loginNote(status) {
  if (!deviceAnswers(status) || status.status === 3) return '';
  if (status.status === 2) return ' Прибор завершил вход: войдите паролем снова.';
  return ` Состояние прибора: ${linkText(status.status).toLowerCase()}.`;
}

// The report that ended the transfer, or a TransferError. `kind` is 'read'
// or 'write'; `progress.show(percent|null, text)` shows how it goes;
// `follow` follows one already running (a reload during it) instead.
export async function runTransfer(kind, what, progress, { follow = false } = {}) {
  const reading = kind === 'read';
  const words = WORDS[kind];
  const show = (s) => (reading ? progress.show(s.progress.cfg, `${what}: ${s.progress.cfg}%`) : progress.show(null, `${what}…`));
  if (!follow) await command(reading ? 32 : 31);
  let status;
  try {
    status = await waitFor((s) => s.statusready.rcfg !== '1' || !deviceAnswers(s), {
      progress: show,
      alive: reading ? changes((s) => s.progress.cfg) : () => false,
      timeoutMs: reading ? 20000 : 60000,
      what: what.toLowerCase(),
    });
  } catch (error) {
    throw new TransferError(`${words.late}: ${error.message}`, { incomplete: reading });
  }
  const rcfg = status.statusready.rcfg;
  if (rcfg === '4' || (rcfg !== '2' && !deviceAnswers(status))) {
    const text = deviceAnswers(status) ? words.failed + loginNote(status) : words.lost;
    throw new TransferError(text, { incomplete: reading });
  }
  return status;
}
