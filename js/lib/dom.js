// Small DOM helpers shared by the panels.

export const $ = (selector, root = document) => root.querySelector(selector);
export const $$ = (selector, root = document) => [...root.querySelectorAll(selector)];

// el('button.primary', {onclick}, 'Текст') — tag with optional classes, then
// properties (attributes for names with a dash or "for"), then children.
export function el(selector, props = {}, ...children) {
  const [tag, ...classes] = selector.split('.');
  const node = document.createElement(tag || 'div');
  if (classes.length) node.className = classes.join(' ');
  for (const [name, value] of Object.entries(props)) {
    if (value === undefined || value === null) continue;
    if (name.includes('-') || name === 'for') node.setAttribute(name, value);
    else node[name] = value;
  }
  node.append(...children.flat().filter((c) => c !== null && c !== undefined && c !== false));
  return node;
}

// Runs an async action with the given buttons disabled; errors go to `onError`.
export async function busy(buttons, action, onError) {
  const list = [buttons].flat().filter(Boolean);
  list.forEach((b) => (b.disabled = true));
  try {
    return await action();
  } catch (error) {
    onError?.(error);
    return undefined;
  } finally {
    list.forEach((b) => (b.disabled = false));
  }
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
