// A progress bar element: <div class="progress"><div class="bar"></div><span class="label"></span></div>

import { $ } from './dom.js';

export function progressBar(selector) {
  const box = $(selector);
  const bar = box.querySelector('.bar');
  const label = box.querySelector('.label');
  return {
    // A null percent shows a running bar without a figure.
    show(percent, text) {
      const value = Math.max(0, Math.min(100, Number(percent) || 0));
      box.hidden = false;
      box.classList.toggle('unknown', percent === null);
      bar.style.width = percent === null ? '100%' : `${value}%`;
      label.textContent = text ?? `${value}%`;
    },
    hide() {
      box.hidden = true;
    },
  };
}
