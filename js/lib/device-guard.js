// Checks before an operation that needs the device: logged in and not busy.

import { ApiError } from './api.js';
import { currentStatus } from './status-poll.js';
import { linkText } from './labels.js';

export function requireIdleDevice() {
  const status = currentStatus();
  if (!status) throw new ApiError('Ядро конфигуратора не отвечает');
  const code = status.status;
  if (code >= 4 && code <= 8) throw new ApiError(`Прибор занят: ${linkText(code).toLowerCase()}`);
  if (code !== 3) throw new ApiError('Сначала подключите прибор и выполните вход');
  return status;
}

// A transfer ended; anything but "logged in, idle" means it broke off.
export function requireFinished(status, what) {
  if (status.status !== 3) throw new ApiError(`${what} прервано: ${linkText(status.status).toLowerCase()}`);
}
