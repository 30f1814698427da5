// A modal question with one (password) field; resolves to the text or null.

import { $ } from './dom.js';

export function askText(question, { secret = true, value = '' } = {}) {
  const dialog = $('#ask');
  const input = $('#ask-input');
  $('#ask-text').textContent = question;
  input.type = secret ? 'password' : 'text';
  input.value = value;
  return new Promise((resolve) => {
    dialog.addEventListener(
      'close',
      () => resolve(dialog.returnValue === 'ok' ? input.value : null),
      { once: true },
    );
    dialog.returnValue = '';
    dialog.showModal();
    input.focus();
  });
}
