// Tells what a file is before anything is replaced with it. Pure: no DOM.
//
// Configuration and template files are lines "key-value" after one header
// line; files written by a configurator begin with a "Tolvian-" header. A
// file without that header still counts when nearly all its lines are
// parameters with plain keys (a hand-edited list), so that an image, a
// document or a firmware picked by mistake is refused, not loaded.

const HEADER = /^tolvian-(conf|template)/i;
const KEY = /^[A-Za-z0-9!]{1,24}$/;

// `text`: the file as one character per byte. Returns
// { ok: true, kind: 'configuration' | 'template' | 'list', devtype, count }
// or { ok: false, reason }.
export function recogniseConfigFile(text) {
  if (text.length === 0) return { ok: false, reason: 'файл пуст' };
  if (text.includes('\0')) return { ok: false, reason: 'это двоичный файл, а не конфигурация' };
  const lines = text.split('\n').map((l) => l.replace(/\r$/, ''));
  const header = lines[0];
  let count = 0;
  let other = 0;
  let devtype = '';
  for (const line of lines.slice(1)) {
    if (line.trim() === '') continue;
    const dash = line.indexOf('-');
    const key = dash > 0 ? line.slice(0, dash) : '';
    if (KEY.test(key)) {
      count += 1;
      if (key.toLowerCase() === 'td') devtype = line.slice(dash + 1).trim().toUpperCase();
    } else {
      other += 1;
    }
  }
  const headed = HEADER.test(header);
  if (!headed && (count === 0 || other > count / 10)) {
    return { ok: false, reason: 'это не файл конфигурации: нет заголовка, и строки не похожи на параметры' };
  }
  if (count === 0) return { ok: false, reason: 'в файле нет ни одного параметра' };
  const kind = !headed ? 'list' : /^tolvian-template/i.test(header) ? 'template' : 'configuration';
  return { ok: true, kind, devtype, count };
}
