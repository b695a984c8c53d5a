// The highlight layer under the custom code editor's text area.
import { el } from '../base/dom.js';
import { javaTokens, lineOfOffset, lineStarts, renderJavaTokens } from './java-syntax.js';

export const LINE_HEIGHT = 20;
const MARGIN_LINES = 40;

// Where each line of `before` went in `after` (their line starts
// `beforeStarts`, `afterStarts`), as old line -> new line: the lines ahead
// of the change keep their place, the lines after it move by the lines it
// added, and a line the change replaced gives -1.
export function linesMoved(before, beforeStarts, after, afterStarts) {
  if (before === null) return () => -1;
  const shorter = Math.min(before.length, after.length);
  let same = 0;
  while (same < shorter && before.charCodeAt(same) === after.charCodeAt(same)) same += 1;
  let tail = 0;
  while (tail < shorter - same && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail += 1;
  const changedFrom = lineOfOffset(beforeStarts, same) - 1;
  const changedTo = lineOfOffset(beforeStarts, before.length - tail) - 1;
  const shift = lineOfOffset(afterStarts, after.length - tail) - 1 - changedTo;
  return (line) => (line < changedFrom ? line : line > changedTo ? line + shift : -1);
}

// `textarea` the text it colours, `highlightLines` the element that holds
// its drawn lines.
export function createHighlightLayer(textarea, highlightLines) {
  // The highlight layer draws only the lines in view (and a margin around
  // them): the whole text is coloured on each change, but building markup for
  // thousands of lines on every key would not keep up with typing. Each drawn
  // line is an element of its own that keeps the markup it shows, so a key
  // rewrites only the lines whose markup it changed and the browser lays out
  // those, not the whole layer.
  // tokenReach[i]: the furthest end among tokens 0..i; drawnLines: {line,
  // html, node} in line order; drawnCode: the text the drawn lines show.
  const layer = {
    tokens: [],
    tokenReach: [],
    starts: [0],
    drawn: { first: -1, last: -1 },
    drawnLines: [],
    view: { top: 0, left: 0, height: 600 },
    drawnCode: null,
  };
  // The text area's scroll position and height as last seen on a scroll or a
  // resize. Reading them while typing would make the browser lay out the
  // whole text area at once, inside the key's handler, instead of once in the
  // next frame.
  const readView = () => {
    layer.view = { top: textarea.scrollTop, left: textarea.scrollLeft, height: textarea.clientHeight || 600 };
  };
  // The first token that can reach `offset`: every one before it ends first.
  const firstTokenAt = (offset) => {
    let low = 0;
    let high = layer.tokens.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (layer.tokenReach[mid] > offset) high = mid;
      else low = mid + 1;
    }
    return low;
  };
  const lineMarkup = (code, line) => {
    const from = layer.starts[line];
    const to = line + 1 < layer.starts.length ? layer.starts[line + 1] - 1 : code.length;
    return renderJavaTokens(code, layer.tokens, from, to, firstTokenAt(from));
  };
  // Draws lines first..last-1, keeping the element of every drawn line that
  // `moved` maps to one of them (old line -> new line, or -1 for a line the
  // change replaced).
  const drawLines = (first, last, moved) => {
    const code = textarea.value;
    const kept = [];
    let k = 0;
    for (let line = first; line < last; line += 1) {
      const html = lineMarkup(code, line);
      while (k < layer.drawnLines.length && !(moved(layer.drawnLines[k].line) >= line)) layer.drawnLines[k++].node.remove();
      if (k < layer.drawnLines.length && moved(layer.drawnLines[k].line) === line) {
        const entry = layer.drawnLines[k++];
        if (entry.html !== html) {
          entry.node.innerHTML = html;
          entry.html = html;
        }
        entry.line = line;
        kept.push(entry);
      } else {
        const node = el('div', 'ce-highlight-line');
        node.innerHTML = html;
        highlightLines.insertBefore(node, k < layer.drawnLines.length ? layer.drawnLines[k].node : null);
        kept.push({ line, html, node });
      }
    }
    while (k < layer.drawnLines.length) layer.drawnLines[k++].node.remove();
    layer.drawnLines = kept;
  };
  const drawHighlight = (moved) => {
    const { top } = layer.view;
    const visible = Math.ceil(layer.view.height / LINE_HEIGHT) + 1;
    const wantFirst = Math.floor(top / LINE_HEIGHT);
    const wantLast = Math.min(layer.starts.length, wantFirst + visible);
    if (moved || wantFirst < layer.drawn.first || wantLast > layer.drawn.last) {
      const first = Math.max(0, Math.min(wantFirst, layer.starts.length - 1) - MARGIN_LINES);
      const last = Math.min(layer.starts.length, wantLast + MARGIN_LINES);
      drawLines(first, last, moved ?? ((line) => line));
      layer.drawn = { first, last };
    }
    highlightLines.style.transform = `translate(${-layer.view.left}px, ${layer.drawn.first * LINE_HEIGHT - top}px)`;
  };

  // The whole text coloured again, and the lines in view drawn from it.
  const recolour = () => {
    const code = textarea.value;
    const beforeStarts = layer.starts;
    layer.tokens = javaTokens(code);
    let reach = 0;
    layer.tokenReach = layer.tokens.map(([, end]) => (reach = Math.max(reach, end)));
    layer.starts = lineStarts(code);
    drawHighlight(linesMoved(layer.drawnCode, beforeStarts, code, layer.starts));
    layer.drawnCode = code;
  };

  return { readView, drawHighlight, recolour, view: () => layer.view };
}
