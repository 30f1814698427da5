// Files from the technician's disk and files offered back as downloads.

import { currentStatus } from './status-poll.js';

// Text files travel as one character U+0000..U+00FF per byte of the file.
export async function readByteText(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  let text = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    text += String.fromCharCode(...bytes.subarray(i, i + 8192));
  }
  return text;
}

export function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = Object.assign(document.createElement('a'), { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

// Lets the technician pick one file; resolves to the File or null.
export function pickFile(input) {
  return new Promise((resolve) => {
    input.value = '';
    input.onchange = () => resolve(input.files[0] ?? null);
    input.oncancel = () => resolve(null);
    input.click();
  });
}

// A moment as it reads on this computer's clock, for file names:
// 2026-12-13_10-05-09 (the dialogs show local time too).
export function localStamp(ms) {
  const d = new Date(ms);
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}_${two(d.getHours())}-${two(d.getMinutes())}-${two(d.getSeconds())}`;
}

// A download name the core can put into its answer header as it is.
export function fileStem() {
  const s = currentStatus();
  return (s?.ident || s?.devtype || 'device').replace(/[^A-Za-z0-9_-]/g, '_');
}
