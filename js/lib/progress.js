// A progress bar element: <div class="progress"><div class="bar"></div><span class="label"></span></div>

import { $ } from './dom.js';

export function progressBar(selector) {
  const box = $(selector);
  const bar = box.querySelector('.bar');
  const label = box.querySelector('.label');
  return {
    show(percent, text) {
      const value = Math.max(0, Math.min(100, Number(percent) || 0));
      box.hidden = false;
      bar.style.width = `${value}%`;
      label.textContent = text ?? `${value}%`;
    },
    hide() {
      box.hidden = true;
    },
  };
}
