// Configuration files: open (replace or merge), encrypted files, save.

import { command, post, fetchFile, ApiError } from './api.js';
import { $ } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, currentStatus } from './status-poll.js';
import { readByteText, saveBlob, pickFile } from './files.js';
import { askText } from './ask.js';
import { openEncryptedFile } from './connection.js';
import { isLinked } from './labels.js';

const TEXT_TYPE = 'text/plain; charset=UTF-8';

// Nothing but a right password ends the core's wait for one (status 11):
// the log stop command puts the status back to idle (the next telemetry
// corrects it), and without a device closing the port resets it.
async function leavePasswordWait(hadDevice) {
  await command(hadDevice ? 82 : 11);
}

async function openEncrypted(file, reload) {
  const hadDevice = isLinked(currentStatus()?.status ?? 0);
  await post('cmd=4&file=.cry', await readByteText(file), TEXT_TYPE);
  await waitFor((s) => s.status === 11, { timeoutMs: 3000, alive: () => false, what: 'проверку файла' }).catch(() => {
    throw new ApiError(`Файл ${file.name} не является зашифрованной конфигурацией`);
  });
  for (;;) {
    const password = await askText(`Пароль файла «${file.name}»`);
    if (password === null) {
      await leavePasswordWait(hadDevice);
      return notify('Файл не открыт: пароль не введён');
    }
    try {
      await openEncryptedFile(password);
      break;
    } catch (error) {
      notifyError(error);
    }
  }
  await reload();
}

// Command 4 replaces the configuration with the file, 6 lays it over.
async function openFile(merge, reload) {
  const file = await pickFile($('#cfg-file'));
  if (!file) return;
  if (/\.cry$/i.test(file.name)) return openEncrypted(file, reload);
  await post(`cmd=${merge ? 6 : 4}`, await readByteText(file), TEXT_TYPE);
  await reload();
  notify(`Файл ${file.name} загружен${merge ? ' поверх текущей конфигурации' : ''}. Запишите конфигурацию в прибор.`, 'ok');
}

async function save(template, typedType) {
  const blob = await fetchFile(`cmd=${template ? 3 : 2}`, { method: 'POST' });
  const type = currentStatus()?.devtype || typedType() || 'device';
  saveBlob(blob, template ? `template_${type}.ini` : `config_${type}.ini`);
}

// `reload()` refreshes the table; `typedType()` is the type the technician typed.
export function configFiles(reload, typedType) {
  return {
    open: (merge) => openFile(merge, reload),
    save: (template) => save(template, typedType),
  };
}
