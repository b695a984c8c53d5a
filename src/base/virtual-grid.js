// A long list drawn into a scrolling CSS grid of cells of one height, with
// only the rows in view and a margin of rows around them in the page. Two
// spacers stand in for the rows above and below, so the scroll bar and the
// scroll position are those of the whole list. Cells that stay in range are
// never taken out and put back, so a focused cell keeps its focus and
// moving focus with Tab scrolls further cells in.
//
//   const grid = virtualGrid(scroller, { build: (item, index) => node, rowHeight: 84 });
//   grid.show(items);      // a new list, drawn from the top
//   grid.nodeAt(index);    // the node of a drawn item, else null
//   grid.scrollToIndex(i); // brings an item into view
//   grid.stop();

// Rows of the list in view, and a margin above and below; pure.
export function rowsInView({ scrollTop, viewHeight, rowPitch, top = 0, count, columns, marginRows }) {
  const cols = Math.max(1, columns | 0);
  const rows = Math.ceil(Math.max(0, count) / cols);
  if (rows === 0 || !(rowPitch > 0)) return { first: 0, last: -1, rows };
  const from = Math.max(0, scrollTop - top);
  const first = Math.max(0, Math.floor(from / rowPitch) - marginRows);
  const last = Math.min(rows - 1, Math.floor((from + Math.max(viewHeight, rowPitch)) / rowPitch) + marginRows);
  return { first: Math.min(first, rows - 1), last, rows };
}

const spacer = (className) => {
  const node = document.createElement('div');
  node.className = className;
  node.setAttribute('aria-hidden', 'true');
  node.style.gridColumn = '1 / -1';
  node.style.pointerEvents = 'none';
  return node;
};

export function virtualGrid(scroller, { build, marginRows = 3, rowHeight = 0, onChange = null }) {
  const before = spacer('virtual-grid-spacer');
  const after = spacer('virtual-grid-spacer');
  let items = [];
  // index -> node of the drawn items, contiguous from `drawnFirst`.
  const drawn = new Map();
  let drawnFirst = 0;
  let drawnLast = -1;
  let metrics = null;
  let stopped = false;

  // Columns, row pitch and the gap, read from the grid as laid out; a cell
  // must be drawn to know its height, so the first drawing measures again.
  function measure() {
    const style = getComputedStyle(scroller);
    const tracks = style.gridTemplateColumns.split(' ').filter((t) => t !== '' && t !== 'none');
    const rowGap = parseFloat(style.rowGap) || 0;
    const sample = drawn.get(drawnFirst);
    const height = (sample ? sample.offsetHeight : 0) || parseFloat(style.gridAutoRows) || rowHeight;
    const padTop = parseFloat(style.paddingTop) || 0;
    metrics = { columns: Math.max(1, tracks.length), rowGap, rowHeight: height, rowPitch: height + rowGap, padTop };
    return metrics;
  }

  function rangeNow() {
    const m = metrics ?? measure();
    const pitch = m.rowPitch > 0 ? m.rowPitch : 1;
    return rowsInView({
      scrollTop: scroller.scrollTop, viewHeight: scroller.clientHeight, rowPitch: pitch, top: m.padTop,
      count: items.length, columns: m.columns, marginRows,
    });
  }

  function setSpacer(node, rows) {
    const m = metrics;
    if (rows <= 0 || !m) {
      node.remove();
      return;
    }
    // The spacer spans as many grid rows as it stands for, so a grid of
    // fixed-height rows lays it out as those rows and their gaps.
    node.style.gridRow = `span ${rows}`;
    node.style.height = `${Math.max(0, rows * m.rowPitch - m.rowGap)}px`;
  }

  function draw(force = false) {
    if (stopped) return;
    const { first, last, rows } = rangeNow();
    const firstIndex = first * metrics.columns;
    const lastIndex = Math.min(items.length - 1, (last + 1) * metrics.columns - 1);
    if (!force && firstIndex === drawnFirst && lastIndex === drawnLast) return;
    for (const [index, node] of drawn) {
      if (index < firstIndex || index > lastIndex) {
        node.remove();
        drawn.delete(index);
      }
    }
    if (drawn.size === 0) {
      const fragment = document.createDocumentFragment();
      for (let i = firstIndex; i <= lastIndex; i += 1) {
        const node = build(items[i], i);
        drawn.set(i, node);
        fragment.appendChild(node);
      }
      scroller.appendChild(fragment);
    } else {
      const head = document.createDocumentFragment();
      for (let i = firstIndex; i < drawnFirst; i += 1) {
        const node = build(items[i], i);
        drawn.set(i, node);
        head.appendChild(node);
      }
      scroller.insertBefore(head, drawn.get(Math.max(firstIndex, drawnFirst)) ?? null);
      const tail = document.createDocumentFragment();
      for (let i = Math.max(drawnLast + 1, firstIndex); i <= lastIndex; i += 1) {
        if (drawn.has(i)) continue;
        const node = build(items[i], i);
        drawn.set(i, node);
        tail.appendChild(node);
      }
      scroller.appendChild(tail);
    }
    drawnFirst = firstIndex;
    drawnLast = lastIndex;
    setSpacer(before, first);
    if (first > 0 && before.parentNode !== scroller) scroller.insertBefore(before, scroller.firstChild);
    else if (first > 0) scroller.insertBefore(before, drawn.get(firstIndex) ?? null);
    const below = rows - 1 - last;
    setSpacer(after, below);
    if (below > 0) scroller.appendChild(after);
    onChange?.();
  }

  const onScroll = () => draw();
  scroller.addEventListener('scroll', onScroll);
  const resizes = typeof ResizeObserver === 'function'
    ? new ResizeObserver(() => {
      if (stopped) return;
      metrics = null;
      // A hidden grid has nothing to measure; it is measured when shown again.
      if (items.length === 0 || scroller.clientWidth === 0) return;
      measure();
      metrics.measuredCell = drawn.size > 0;
      draw(true);
    })
    : null;
  resizes?.observe(scroller);

  function clear() {
    for (const node of drawn.values()) node.remove();
    drawn.clear();
    before.remove();
    after.remove();
    drawnFirst = 0;
    drawnLast = -1;
  }

  return {
    show(list) {
      clear();
      items = Array.isArray(list) ? list : [];
      scroller.scrollTop = 0;
      if (items.length === 0) return;
      // Measured once a cell has been drawn, and again when the grid's size
      // changes: a new list of the same cells (a key in a search) lays out
      // nothing before it is drawn.
      if (metrics?.measuredCell) {
        draw(true);
        return;
      }
      measure();
      draw(true);
      // Now a cell is drawn, its height is known: draw again with it.
      const pitch = metrics.rowPitch;
      measure();
      metrics.measuredCell = true;
      if (metrics.rowPitch !== pitch) draw(true);
    },
    redraw() {
      if (items.length === 0) return;
      measure();
      draw(true);
    },
    nodeAt: (index) => drawn.get(index) ?? null,
    drawnNodes: () => [...drawn.values()],
    items: () => items,
    scrollToIndex(index) {
      if (!metrics || index < 0 || index >= items.length) return;
      const row = Math.floor(index / metrics.columns);
      scroller.scrollTop = metrics.padTop + row * metrics.rowPitch;
      draw();
    },
    clear() {
      clear();
      items = [];
    },
    stop() {
      stopped = true;
      scroller.removeEventListener('scroll', onScroll);
      resizes?.disconnect();
      clear();
    },
  };
}
