// Backups of the device's configuration, taken before every write and kept
// in this browser (IndexedDB), the last 20 per device identification. They
// hold user codes, so the list can be emptied and says where it is kept;
// each can also be saved as a file, since browser storage belongs to one
// address and is not seen from another.

import { $, el } from './dom.js';
import { saveBlob, localStamp } from './files.js';
import { notifyError } from './notify.js';

const DB = 'korvan';
const STORE = 'backups';
const KEEP = 20;

function open() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB, 1);
    request.onupgradeneeded = () => request.result.createObjectStore(STORE, { keyPath: 'id', autoIncrement: true });
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}

async function withStore(mode, work) {
  const db = await open();
  try {
    return await new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const result = work(tx.objectStore(STORE));
      tx.oncomplete = () => resolve(result?.result ?? result);
      tx.onerror = () => reject(tx.error);
    });
  } finally {
    db.close();
  }
}

export const listBackups = () => withStore('readonly', (store) => store.getAll());

// `file`: the configuration file the core wrote of the same entries (bytes).
export async function saveBackup(ident, devtype, entries, file) {
  await withStore('readwrite', (store) => store.add({ ident, devtype, at: Date.now(), entries, file }));
  const old = (await listBackups()).filter((b) => b.ident === ident).sort((a, b) => b.at - a.at).slice(KEEP);
  if (old.length) await withStore('readwrite', (store) => old.forEach((b) => store.delete(b.id)));
}

const backupFile = (backup) => new Blob([backup.file], { type: 'application/octet-stream' });

// `run(action)` wraps an action like the panel's other buttons;
// `restore(backup)` writes one back after the usual comparison.
export function initBackups(run, restore) {
  const dialog = $('#backups');
  const body = $('#backups-table tbody');

  async function render() {
    const list = (await listBackups()).sort((a, b) => b.at - a.at);
    $('#backups-where').textContent = `Копии хранятся в этом браузере для адреса ${location.origin}; с другого адреса или в другом браузере их не видно. Сохраните нужные в файл.`;
    $('#backups-empty').hidden = list.length > 0;
    body.replaceChildren(
      ...list.map((b) => {
        const when = new Date(b.at).toLocaleString('ru-RU');
        const name = `backup_${b.ident.replace(/[^A-Za-z0-9_-]/g, '_')}_${localStamp(b.at)}.ini`;
        return el('tr', {},
          el('td', {}, when), el('td', {}, b.ident), el('td', {}, b.devtype || ''), el('td', {}, String(b.entries.length)),
          el('td', {},
            el('button', { type: 'button', onclick: () => saveBlob(backupFile(b), name) }, 'В файл'),
            el('button', { type: 'button', onclick: () => { dialog.close(); run(() => restore(b))(); } }, 'Записать в прибор')));
      }),
    );
  }

  $('#cfg-backups').addEventListener('click', () => {
    render().then(() => dialog.showModal(), notifyError);
  });
  $('#backups-clear').addEventListener('click', async () => {
    if (!confirm('Удалить все резервные копии из этого браузера?')) return;
    await withStore('readwrite', (store) => store.clear()).catch(notifyError);
    await render().catch(notifyError);
  });
}
