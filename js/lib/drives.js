// The device's removable drive: configuration and files written onto it.

import { command, getJson, post, isQuerySafe, ApiError } from './api.js';
import { $, el, busy } from './dom.js';
import { notify, notifyError } from './notify.js';

// Labels may hold an unescaped quote; then the list is read by pattern.
function parseDisks(text) {
  const disks = [...text.matchAll(/\{"name":"(.*?)","label":"([\s\S]*?)"\}(?=,\{"name"|\]\}\})/g)];
  return { result: { disks: disks.map((m) => ({ name: m[1], label: m[2] })) } };
}

function chosenDrive() {
  const name = $('#drive-list').value;
  if (!name) throw new ApiError('Съёмный диск прибора не выбран');
  if (!isQuerySafe(name)) throw new ApiError(`Путь диска «${name}» нельзя передать ядру: в нём пробелы или особые символы`);
  return name;
}

async function refresh() {
  const select = $('#drive-list');
  const { result } = await getJson('getdisk', parseDisks);
  const chosen = select.value;
  select.replaceChildren(
    ...(result.disks.length
      ? result.disks.map((d) => el('option', { value: d.name }, d.label ? `${d.name} (${d.label})` : d.name))
      : [el('option', { value: '' }, 'Диски не найдены')]),
  );
  if (result.disks.some((d) => d.name === chosen)) select.value = chosen;
}

async function writeConfig() {
  const drive = chosenDrive();
  await command(5, `&drive=${drive}`, 'Не удалось записать конфигурацию на диск');
  notify(`Конфигурация записана на ${drive}/CONFIG.INI`, 'ok');
}

async function writeFile() {
  const drive = chosenDrive();
  const file = $('#fw-file').files[0];
  if (!file) throw new ApiError('Выберите файл в блоке прошивки');
  const kind = $('#fw-kind').value;
  const name = $('#drive-file-name').value.trim() || (kind === '71' ? 'T_FIRM.bin' : file.name);
  if (!/^[A-Za-z0-9._-]+$/.test(name) || name.startsWith('.')) throw new ApiError('Имя файла: латинские буквы, цифры, точка, дефис');
  await post(`cmd=${kind}&drive=${drive}&file=${name}`, await file.arrayBuffer(), 'application/octet-stream');
  // The core answers before it writes; statusready.rdrv then tells how the write ended.
  const outcome = await driveWriteOutcome();
  if (outcome !== '2') throw new ApiError(`Файл ${name} не записан на ${drive}; прежний файл с этим именем не тронут. Проверьте, что диск вставлен, не защищён от записи и на нём есть место`);
  await refresh();
  notify(`Файл записан: ${drive}/${name}`, 'ok');
}

// "2" written, "4" not written; "1" while the write is still on its way.
async function driveWriteOutcome() {
  for (let tries = 0; tries < 50; tries++) {
    const { result } = await getJson('statusdevice');
    const outcome = result.statusready?.rdrv;
    if (outcome !== '1') return outcome;
    await new Promise((resolve) => setTimeout(resolve, 200));
  }
  return '1';
}

export function initDrives() {
  const buttons = ['#drive-refresh', '#drive-config', '#drive-firmware'].map((s) => $(s));
  const run = (action) => () => busy(buttons, action, notifyError);
  $('#drive-refresh').addEventListener('click', run(refresh));
  $('#drive-config').addEventListener('click', run(writeConfig));
  $('#drive-firmware').addEventListener('click', run(writeFile));
  refresh().catch(() => {});
}
