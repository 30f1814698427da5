// The page's data files under js/catalogue/, each read once when the page
// starts. A file that cannot be read leaves its part of the page plain (raw
// keys and codes) and says so.

import { notify } from './notify.js';

async function loadData(name, fallback) {
  try {
    const response = await fetch(`/catalogue/${name}.json`, { cache: 'no-store' });
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return await response.json();
  } catch (error) {
    notify(`Не удалось прочитать каталог ${name}.json (${error.message}): показаны коды без описаний`, 'error');
    return fallback;
  }
}

const [parameters, state, commands] = await Promise.all([
  loadData('parameters', { sections: [], families: [] }),
  loadData('state', { tones: {}, groups: [], families: [] }),
  loadData('commands', { groups: [], commands: [] }),
]);

export const parameterCatalogue = parameters;
export const stateCatalogue = state;
export const commandCatalogue = commands;
