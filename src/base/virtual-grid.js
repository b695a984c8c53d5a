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

// The grid's columns, row gap, row height and pitch, and top padding from its
// computed style (`style`: the strings of getComputedStyle); pure. The height
// is a drawn cell's (`cellHeight`), else the grid's auto rows, else the
// caller's `rowHeight`.
export function gridMetrics(style, cellHeight, rowHeight) {
  const tracks = style.gridTemplateColumns.split(' ').filter((t) => t !== '' && t !== 'none');
  const rowGap = parseFloat(style.rowGap) || 0;
  const height = cellHeight || parseFloat(style.gridAutoRows) || rowHeight;
  const padTop = parseFloat(style.paddingTop) || 0;
  return { columns: Math.max(1, tracks.length), rowGap, rowHeight: height, rowPitch: height + rowGap, padTop };
}

// The functions below take the grid's record (see virtualGrid).

// Measured from the grid as laid out; a cell must be drawn to know its
// height, so the first drawing measures again.
function measure(grid) {
  const sample = grid.drawn.get(grid.drawnFirst);
  grid.metrics = gridMetrics(getComputedStyle(grid.scroller), sample ? sample.offsetHeight : 0, grid.rowHeight);
  return grid.metrics;
}

function rangeNow(grid) {
  const m = grid.metrics ?? measure(grid);
  const pitch = m.rowPitch > 0 ? m.rowPitch : 1;
  return rowsInView({
    scrollTop: grid.scroller.scrollTop, viewHeight: grid.scroller.clientHeight, rowPitch: pitch, top: m.padTop,
    count: grid.items.length, columns: m.columns, marginRows: grid.marginRows,
  });
}

function setSpacer(grid, node, rows) {
  const m = grid.metrics;
  if (rows <= 0 || !m) {
    node.remove();
    return;
  }
  // The spacer spans as many grid rows as it stands for, so a grid of
  // fixed-height rows lays it out as those rows and their gaps.
  node.style.gridRow = `span ${rows}`;
  node.style.height = `${Math.max(0, rows * m.rowPitch - m.rowGap)}px`;
}

// The cells from `from` to `to` built into a fragment and kept as drawn,
// passing over those drawn already.
function buildCells(grid, from, to) {
  const fragment = document.createDocumentFragment();
  for (let i = from; i <= to; i += 1) {
    if (grid.drawn.has(i)) continue;
    const node = grid.build(grid.items[i], i);
    grid.drawn.set(i, node);
    fragment.appendChild(node);
  }
  return fragment;
}

// Cells that leave the range are taken out, those that come into it put in
// before or after the ones that stay.
function draw(grid, force = false) {
  if (grid.stopped) return;
  const { scroller, drawn, before, after } = grid;
  const { first, last, rows } = rangeNow(grid);
  const firstIndex = first * grid.metrics.columns;
  const lastIndex = Math.min(grid.items.length - 1, (last + 1) * grid.metrics.columns - 1);
  if (!force && firstIndex === grid.drawnFirst && lastIndex === grid.drawnLast) return;
  for (const [index, node] of drawn) {
    if (index < firstIndex || index > lastIndex) {
      node.remove();
      drawn.delete(index);
    }
  }
  if (drawn.size === 0) {
    scroller.appendChild(buildCells(grid, firstIndex, lastIndex));
  } else {
    const head = buildCells(grid, firstIndex, grid.drawnFirst - 1);
    scroller.insertBefore(head, drawn.get(Math.max(firstIndex, grid.drawnFirst)) ?? null);
    scroller.appendChild(buildCells(grid, Math.max(grid.drawnLast + 1, firstIndex), lastIndex));
  }
  grid.drawnFirst = firstIndex;
  grid.drawnLast = lastIndex;
  setSpacer(grid, before, first);
  if (first > 0 && before.parentNode !== scroller) scroller.insertBefore(before, scroller.firstChild);
  else if (first > 0) scroller.insertBefore(before, drawn.get(firstIndex) ?? null);
  const below = rows - 1 - last;
  setSpacer(grid, after, below);
  if (below > 0) scroller.appendChild(after);
  grid.onChange?.();
}

function clear(grid) {
  for (const node of grid.drawn.values()) node.remove();
  grid.drawn.clear();
  grid.before.remove();
  grid.after.remove();
  grid.drawnFirst = 0;
  grid.drawnLast = -1;
}

function show(grid, list) {
  clear(grid);
  grid.items = Array.isArray(list) ? list : [];
  grid.scroller.scrollTop = 0;
  if (grid.items.length === 0) return;
  // Measured once a cell has been drawn, and again when the grid's size
  // changes: a new list of the same cells (a key in a search) lays out
  // nothing before it is drawn.
  if (grid.metrics?.measuredCell) {
    draw(grid, true);
    return;
  }
  measure(grid);
  draw(grid, true);
  // Now a cell is drawn, its height is known: draw again with it.
  const pitch = grid.metrics.rowPitch;
  measure(grid);
  grid.metrics.measuredCell = true;
  if (grid.metrics.rowPitch !== pitch) draw(grid, true);
}

export function virtualGrid(scroller, { build, marginRows = 3, rowHeight = 0, onChange = null }) {
  const grid = {
    scroller, build, marginRows, rowHeight, onChange,
    before: spacer('virtual-grid-spacer'),
    after: spacer('virtual-grid-spacer'),
    items: [],
    // index -> node of the drawn items, contiguous from `drawnFirst`
    drawn: new Map(),
    drawnFirst: 0,
    drawnLast: -1,
    // gridMetrics as last measured, and `measuredCell` once a drawn cell was
    metrics: null,
    stopped: false,
  };
  const onScroll = () => draw(grid);
  scroller.addEventListener('scroll', onScroll);
  const resizes = typeof ResizeObserver === 'function'
    ? new ResizeObserver(() => {
      if (grid.stopped) return;
      grid.metrics = null;
      // A hidden grid has nothing to measure; it is measured when shown again.
      if (grid.items.length === 0 || scroller.clientWidth === 0) return;
      measure(grid);
      grid.metrics.measuredCell = grid.drawn.size > 0;
      draw(grid, true);
    })
    : null;
  resizes?.observe(scroller);

  return {
    show: (list) => show(grid, list),
    redraw() {
      if (grid.items.length === 0) return;
      measure(grid);
      draw(grid, true);
    },
    nodeAt: (index) => grid.drawn.get(index) ?? null,
    drawnNodes: () => [...grid.drawn.values()],
    items: () => grid.items,
    scrollToIndex(index) {
      if (!grid.metrics || index < 0 || index >= grid.items.length) return;
      const row = Math.floor(index / grid.metrics.columns);
      scroller.scrollTop = grid.metrics.padTop + row * grid.metrics.rowPitch;
      draw(grid);
    },
    clear() {
      clear(grid);
      grid.items = [];
    },
    stop() {
      grid.stopped = true;
      scroller.removeEventListener('scroll', onScroll);
      resizes?.disconnect();
      clear(grid);
    },
  };
}
