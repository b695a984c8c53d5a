// Geometry of the element card grid: cells, pixel positions, the number of
// columns a width holds, and the reflow that shows a saved arrangement in a
// narrower window without changing what is saved. Pure: no page access.
// Layouts are Maps from element name to {col, row}, kept in insertion order.

export const GRID = Object.freeze({
  CELL_W: 130,
  CELL_H: 150,
  GAP_X: 12,
  GAP_Y: 12,
  OFFSET_X: 80,
  OFFSET_Y: 16,
});

const PITCH_X = GRID.CELL_W + GRID.GAP_X;
const PITCH_Y = GRID.CELL_H + GRID.GAP_Y;
const RIGHT_MARGIN = 16;

// The furthest cell a saved layout may name. A hand-edited file or a number
// such as 1e400 (which parses as Infinity) would otherwise send the reflow
// and the card positions off without end.
export const GRID_LIMIT = Object.freeze({ MAX_COL: 255, MAX_ROW: 4095 });

export const cellKey = (col, row) => `${col},${row}`;

export function posFor(col, row) {
  return { left: GRID.OFFSET_X + col * PITCH_X, top: GRID.OFFSET_Y + row * PITCH_Y };
}

export function gridCapacity(width) {
  const w = Number.isFinite(width) ? width : 0;
  const usable = w - GRID.OFFSET_X - RIGHT_MARGIN - GRID.CELL_W;
  return Math.max(1, Math.floor(usable / PITCH_X) + 1);
}

export function colRowFromPos(px, py, capacity) {
  const cap = Math.max(1, capacity | 0);
  const col = Math.min(cap - 1, Math.max(0, Math.floor((px - GRID.OFFSET_X) / PITCH_X)));
  const row = Math.max(0, Math.floor((py - GRID.OFFSET_Y) / PITCH_Y));
  return { col, row };
}

export function occupiedPositions(layout, excludeName) {
  const occupied = new Map();
  for (const [name, cell] of layout) {
    if (name === excludeName) continue;
    occupied.set(cellKey(cell.col, cell.row), name);
  }
  return occupied;
}

// The cells given to names that have none, in the order given: each takes
// the first cell, row by row from (0, 0), that neither the shown layout nor
// an earlier name holds; the same cells as asking findFreeSlot once per name
// with the growing layout. Cells are only ever taken, so the search goes on
// from where the last one ended: one pass over the layout and the cells.
export function placeNewNames(display, names, capacity) {
  const cap = Math.max(1, capacity | 0);
  const taken = new Set();
  for (const cell of display.values()) {
    if (cell.col >= 0 && cell.col < cap && Number.isInteger(cell.col) && Number.isInteger(cell.row)) {
      taken.add(cell.row * cap + cell.col);
    }
  }
  const placed = new Map();
  let next = 0;
  for (const name of names) {
    if (display.has(name) || placed.has(name)) continue;
    while (taken.has(next)) next += 1;
    placed.set(name, { col: next % cap, row: Math.floor(next / cap) });
    next += 1;
  }
  return placed;
}

export function findFreeSlot(layout, excludeName, capacity) {
  const cap = Math.max(1, capacity | 0);
  const occupied = occupiedPositions(layout, excludeName);
  for (let row = 0; ; row += 1) {
    for (let col = 0; col < cap; col += 1) {
      if (!occupied.has(cellKey(col, row))) return { col, row };
    }
  }
}

const roundHalfUp = (value) => Math.floor(value + 0.5);
const MAX_POINTER_CELLS = 1 << 22;

// The on-screen cells of a saved layout at this capacity: a column beyond
// the window's reach wraps to the following rows, a taken cell pushes the
// card right. Cells and rows left empty keep their place.
//
// Cells are numbered row by row (row x capacity + col), so "one column right,
// wrapping to the next row" is the next number. A taken cell points at a cell
// after it, and the pointers are shortened as they are followed: a card pushed
// past a long run of taken cells (a layout saved in a wider window wraps onto
// the rows below it) finds the first free cell without stepping through the
// run again for every card. The pointers and the saved numbers are held in
// typed arrays, not in a map and a record per card: at 10,000 cards the
// reflow runs on every change of the grid's width, and the maps were most of
// its time. `reflowSteps` pauses after every `stride` cards placed, so a
// page can spread a large reflow over several tasks; it returns what
// `reflowLayout` gives.
export function reflowLayout(saved, capacity) {
  const steps = reflowSteps(saved, capacity);
  let step = steps.next();
  while (!step.done) step = steps.next();
  return step.value;
}

export function* reflowSteps(saved, capacity, stride = Infinity) {
  const reflow = startReflow(saved, capacity);
  const step = Math.max(1, stride);
  while (reflow.placed < reflow.count) {
    placeCards(reflow, step);
    yield;
  }
  for (;;) {
    writeCells(reflow, step);
    if (reflow.written >= reflow.count) return reflow.display;
    yield;
  }
}

// The work between pauses is done by plain functions, which the engine
// compiles for their loops; a generator's own loops it does not.
function startReflow(saved, capacity) {
  const cap = Math.max(1, capacity | 0);
  const count = saved.size;
  const names = new Array(count);
  const rows = new Float64Array(count);
  const cols = new Float64Array(count);
  let index = 0;
  for (const [name, cell] of saved) {
    names[index] = name;
    rows[index] = cell.row;
    cols[index] = cell.col;
    index += 1;
  }
  const order = new Uint32Array(count);
  for (let i = 0; i < count; i += 1) order[i] = i;
  order.sort((a, b) => (rows[a] - rows[b]) || (cols[a] - cols[b]) || (a - b));
  const starts = new Float64Array(count);
  let furthest = 0;
  for (let i = 0; i < count; i += 1) {
    let col = Math.max(0, roundHalfUp(cols[i]));
    let row = Math.max(0, roundHalfUp(rows[i]));
    if (col >= cap) {
      row += Math.floor(col / cap);
      col %= cap;
    }
    starts[i] = row * cap + col;
    if (starts[i] > furthest) furthest = starts[i];
  }
  // Each card takes one cell at or after its start, so no cell past the
  // furthest start plus the number of cards is ever reached. A layout whose
  // cells lie further than a typed array should hold keeps its pointers in a map.
  const reach = furthest + count + 1;
  const pointers = reach <= MAX_POINTER_CELLS ? new Int32Array(reach) : null;
  const spare = pointers ? null : new Map();
  return {
    cap, count, names, order, starts, taken: new Float64Array(count), placed: 0, written: 0, display: new Map(),
    // -1: the cell is free; else the cell to look at next.
    after: pointers ? (at) => pointers[at] - 1 : (at) => spare.get(at) ?? -1,
    point: pointers ? (at, to) => { pointers[at] = to + 1; } : (at, to) => { spare.set(at, to); },
  };
}

function placeCards(reflow, stride) {
  const { order, starts, taken, after, point } = reflow;
  const end = Math.min(reflow.count, reflow.placed + stride);
  for (let i = reflow.placed; i < end; i += 1) {
    const card = order[i];
    const start = starts[card];
    let free = start;
    for (let next = after(free); next >= 0; next = after(free)) free = next;
    for (let at = start; at !== free;) {
      const next = after(at);
      point(at, free);
      at = next;
    }
    point(free, free + 1);
    taken[card] = free;
  }
  reflow.placed = end;
}

// In reading order of the saved cells, as the cards were placed.
function writeCells(reflow, stride) {
  const { cap, order, names, taken, display } = reflow;
  const end = Math.min(reflow.count, reflow.written + stride);
  for (let i = reflow.written; i < end; i += 1) {
    const card = order[i];
    display.set(names[card], { col: taken[card] % cap, row: Math.floor(taken[card] / cap) });
  }
  reflow.written = end;
}

// One saved cell as read from the file: both numbers present and finite,
// kept within the grid's reach; anything else is no cell at all, and its
// element is placed as new. A negative number stays negative here: the
// reflow sorts by the saved numbers before it raises them to 0, so a card
// saved above row 0 still comes before the cards of row 0.
function boundedCell(value) {
  if (!value || typeof value !== 'object') return null;
  const { col, row } = value;
  if (typeof col !== 'number' || typeof row !== 'number') return null;
  if (!Number.isFinite(col) || !Number.isFinite(row)) return null;
  return {
    col: Math.min(GRID_LIMIT.MAX_COL, Math.max(-GRID_LIMIT.MAX_COL, col)),
    row: Math.min(GRID_LIMIT.MAX_ROW, Math.max(-GRID_LIMIT.MAX_ROW, row)),
  };
}

// The text of the layout file: an object of cells, or the older array of
// names in reading order (laid out at the given capacity). Anything else,
// including text that does not parse, is the empty layout.
export function parseLayoutText(text, capacity) {
  const layout = new Map();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    return layout;
  }
  const cap = Math.max(1, capacity | 0);
  if (Array.isArray(parsed)) {
    parsed.filter((name) => typeof name === 'string').forEach((name, i) => {
      layout.set(name, { col: i % cap, row: Math.floor(i / cap) });
    });
    return layout;
  }
  if (!parsed || typeof parsed !== 'object') return layout;
  for (const [name, value] of Object.entries(parsed)) {
    const cell = boundedCell(value);
    if (cell) layout.set(name, cell);
  }
  return layout;
}

export function serializeLayout(layout) {
  const out = {};
  for (const [name, cell] of layout) out[name] = { col: cell.col, row: cell.row };
  return JSON.stringify(out);
}

export const copyLayout = (layout) => new Map([...layout].map(([name, cell]) => [name, { col: cell.col, row: cell.row }]));

// The arrangement after a card is dropped on a cell: what is on screen
// becomes the saved layout, a card already on the target takes the dragged
// card's cell from the press, and the dragged card takes the target.
export function layoutAfterDrop(display, name, from, target) {
  const next = copyLayout(display);
  const occupant = occupiedPositions(next, name).get(cellKey(target.col, target.row));
  if (occupant !== undefined) next.set(occupant, { col: from.col, row: from.row });
  next.set(name, { col: target.col, row: target.row });
  return next;
}
