// Small builders for the page's own elements. Text always goes in as
// textContent, so outside text (names, logs, replies) is never read as markup.

export function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

export function button(className, label, title) {
  const node = el('button', className, label);
  node.type = 'button';
  if (title) node.title = title;
  return node;
}

// An icon that is decoration only: no alternative text, not draggable.
export function iconImage(src, className) {
  const img = el('img', className);
  img.alt = '';
  img.draggable = false;
  if (src) img.src = src;
  return img;
}

const SVG_NS = 'http://www.w3.org/2000/svg';

// A line icon drawn in the text colour. `shapes` are path data strings or
// [tag, attributes] pairs (a rect, a circle).
export function lineIcon(shapes, { viewBox = '0 0 20 20', className = '', strokeWidth = 1.6, round = true } = {}) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', viewBox);
  svg.setAttribute('aria-hidden', 'true');
  if (className) svg.setAttribute('class', className);
  for (const shape of Array.isArray(shapes) ? shapes : [shapes]) {
    const [tag, attributes] = typeof shape === 'string' ? ['path', { d: shape }] : shape;
    const part = document.createElementNS(SVG_NS, tag);
    for (const [key, value] of Object.entries(attributes)) part.setAttribute(key, String(value));
    part.setAttribute('fill', 'none');
    part.setAttribute('stroke', 'currentColor');
    part.setAttribute('stroke-width', String(strokeWidth));
    if (round) {
      part.setAttribute('stroke-linecap', 'round');
      part.setAttribute('stroke-linejoin', 'round');
    }
    svg.append(part);
  }
  return svg;
}
