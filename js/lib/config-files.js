// Configuration files: open (replace or merge), encrypted files, save.
// A file is recognised before anything is replaced: what is not a
// configuration is refused and changes nothing.

import { command, post, fetchFile, ApiError } from './api.js';
import { $ } from './dom.js';
import { notify, notifyError } from './notify.js';
import { waitFor, currentStatus } from './status-poll.js';
import { readByteText, saveBlob, pickFile } from './files.js';
import { askText } from './ask.js';
import { openEncryptedFile } from './connection.js';
import { deviceAnswers } from './session.js';
import { recogniseConfigFile } from './config-recognise.js';

const TEXT_TYPE = 'text/plain; charset=UTF-8';

// Nothing but a right password ends the core's wait for one (status 11):
// the log stop command puts the status back to idle (the next telemetry
// corrects it), and without a device closing the port resets it.
async function leavePasswordWait(hadDevice) {
  await command(hadDevice ? 82 : 11);
}

// Returns true when the file was opened.
async function openEncrypted(file, text) {
  const hadDevice = deviceAnswers(currentStatus());
  await post('cmd=4&file=.cry', text, TEXT_TYPE);
  await waitFor((s) => s.status === 11, { timeoutMs: 3000, alive: () => false, what: 'проверку файла' }).catch(() => {
    throw new ApiError(`Файл ${file.name} не является зашифрованной конфигурацией`);
  });
  for (;;) {
    const password = await askText(`Пароль файла «${file.name}»`);
    if (password === null) {
      await leavePasswordWait(hadDevice);
      notify('Файл не открыт: пароль не введён');
      return false;
    }
    try {
      await openEncryptedFile(password);
      return true;
    } catch (error) {
      notifyError(error);
    }
  }
}

// Command 4 replaces the configuration with the file, 6 lays it over.
async function openFile(merge, hooks) {
  const file = await pickFile($('#cfg-file'));
  if (!file) return;
  const text = await readByteText(file);
  if (/\.cry$/i.test(file.name)) {
    if (!hooks.confirmReplace('')) return;
    if (await openEncrypted(file, text)) await hooks.loaded(file.name, false);
    return;
  }
  const found = recogniseConfigFile(text);
  if (!found.ok) throw new ApiError(`Файл ${file.name} не открыт: ${found.reason}. Конфигурация не изменена.`);
  if (!hooks.confirmReplace(found.devtype)) return;
  // A merge lays the file over what the core holds: the page's configuration.
  if (merge) await hooks.fillCore();
  await post(`cmd=${merge ? 6 : 4}`, text, TEXT_TYPE);
  await hooks.loaded(file.name, merge);
}

async function save(template, hooks) {
  await hooks.fillCore();
  const blob = await fetchFile(`cmd=${template ? 3 : 2}`, { method: 'POST' });
  const type = currentStatus()?.devtype || hooks.typedType() || 'device';
  saveBlob(blob, template ? `template_${type}.ini` : `config_${type}.ini`);
}

// hooks: loaded(name, merge) after the core took a file; confirmReplace(type)
// asks before replacing (type: the file's device type, '' when unknown);
// typedType() the type typed on the panel; fillCore() gives the core the
// page's configuration when it lost it.
export function configFiles(hooks) {
  return {
    open: (merge) => openFile(merge, hooks),
    save: (template) => save(template, hooks),
  };
}
