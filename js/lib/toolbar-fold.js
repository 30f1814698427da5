// Toolbars that fit their width: items that do not fit move, last first,
// into an "Ещё" menu at the end of the toolbar and come back when there is
// room. Items marked data-keep, primary buttons and search fields stay; when
// even they do not fit, the texts among them are cut with an ellipsis. The
// same elements move, so their handlers and state go with them.

import { $$, el } from './dom.js';

function foldable(item) {
  return !item.matches('[data-keep], .primary, input[type=search], .fold-menu, .grow');
}

function foldToolbar(toolbar) {
  const items = [...toolbar.children];
  const list = el('div.fold-list', { role: 'menu' });
  const menu = el('details.fold-menu', { hidden: true }, el('summary', { title: 'Другие действия' }, 'Ещё ▾'), list);
  toolbar.append(menu);
  // Picking an action closes the menu.
  list.addEventListener('click', (event) => {
    if (event.target.closest('button')) menu.open = false;
  });
  document.addEventListener('click', (event) => {
    if (menu.open && !menu.contains(event.target)) menu.open = false;
  });

  const overflows = () => toolbar.scrollWidth > toolbar.clientWidth + 1;

  function fit() {
    for (const item of items) toolbar.insertBefore(item, menu);
    menu.hidden = true;
    toolbar.classList.remove('tight');
    if (!toolbar.offsetParent || !overflows()) return;
    menu.hidden = false;
    const candidates = items.filter(foldable).reverse();
    const moved = [];
    for (const item of candidates) {
      if (!overflows()) break;
      moved.unshift(item);
      list.prepend(item);
    }
    // Separators lose their meaning inside the menu.
    for (const item of moved) item.classList.toggle('in-menu', true);
    for (const item of items) if (!moved.includes(item)) item.classList.remove('in-menu');
    // Still too wide: the texts that stay give way, cut with an ellipsis.
    if (overflows()) {
      toolbar.classList.add('tight');
      for (const item of items) if (item.matches('span[data-keep]')) item.title = item.textContent;
    }
  }

  // Refit when the toolbar's width changes or an item's text does (a button
  // that shows a count grows); the moves of fit() itself are not changes.
  const texts = new MutationObserver(() => requestAnimationFrame(() => refit()));
  const refit = () => {
    fit();
    texts.takeRecords();
  };
  texts.observe(toolbar, { childList: true, characterData: true, subtree: true });
  new ResizeObserver(() => requestAnimationFrame(refit)).observe(toolbar);
  return refit;
}

export function foldToolbars(root = document) {
  const fits = $$('.toolbar', root).map(foldToolbar);
  // A tab that becomes visible gets its toolbars measured again.
  document.addEventListener('click', (event) => {
    if (event.target.closest('[data-tab]')) requestAnimationFrame(() => fits.forEach((fit) => fit()));
  });
}
