// A block's collision shape as a list of boxes in sixteenths of a block,
// each solid or subtracting, and the pure geometry behind its preview: the
// subtracting boxes carved out of the solid ones, then scaled to fit.

const LONG_KEYS = { mx: 'minX', my: 'minY', mz: 'minZ', Mx: 'maxX', My: 'maxY', Mz: 'maxZ' };
const LOW = ['mx', 'my', 'mz'];
const HIGH = ['Mx', 'My', 'Mz'];

export const fullBlockBox = () => ({ mx: 0, my: 0, mz: 0, Mx: 16, My: 16, Mz: 16, subtract: false });

function coordinate(entry, key, fallback) {
  for (const name of [key, LONG_KEYS[key]]) {
    if (entry[name] !== undefined && entry[name] !== null) {
      const value = Number(entry[name]);
      return Number.isFinite(value) ? value : fallback;
    }
  }
  return fallback;
}

export function parseBoundingBoxes(raw) {
  let value = raw;
  if (typeof value === 'string') {
    try {
      value = JSON.parse(value);
    } catch {
      value = null;
    }
  }
  if (!Array.isArray(value) || value.length === 0) return [fullBlockBox()];
  return value.map((entry) => {
    const source = entry && typeof entry === 'object' ? entry : {};
    const box = {};
    for (const key of LOW) box[key] = coordinate(source, key, 0);
    for (const key of HIGH) box[key] = coordinate(source, key, 16);
    box.subtract = Boolean(source.subtract);
    return box;
  });
}

export function boundingBoxesValue(boxes) {
  return JSON.stringify(boxes.map((box) => ({
    mx: box.mx, my: box.my, mz: box.mz, Mx: box.Mx, My: box.My, Mz: box.Mz, subtract: Boolean(box.subtract),
  })));
}

// Pieces are {mx, my, mz, Mx, My, Mz}. Carving keeps every piece the cutter
// does not overlap (touching counts as not overlapping) and splits the rest
// into at most six pieces around the overlap: first along X, then along Y
// within the overlap's X range, then along Z within its X and Y ranges.
export function carveBox(pieces, cutter) {
  const result = [];
  for (const piece of pieces) {
    const lo = { x: Math.max(piece.mx, cutter.mx), y: Math.max(piece.my, cutter.my), z: Math.max(piece.mz, cutter.mz) };
    const hi = { x: Math.min(piece.Mx, cutter.Mx), y: Math.min(piece.My, cutter.My), z: Math.min(piece.Mz, cutter.Mz) };
    if (lo.x >= hi.x || lo.y >= hi.y || lo.z >= hi.z) {
      result.push(piece);
      continue;
    }
    const box = (mx, my, mz, Mx, My, Mz) => result.push({ mx, my, mz, Mx, My, Mz });
    if (piece.mx < lo.x) box(piece.mx, piece.my, piece.mz, lo.x, piece.My, piece.Mz);
    if (piece.Mx > hi.x) box(hi.x, piece.my, piece.mz, piece.Mx, piece.My, piece.Mz);
    if (piece.my < lo.y) box(lo.x, piece.my, piece.mz, hi.x, lo.y, piece.Mz);
    if (piece.My > hi.y) box(lo.x, hi.y, piece.mz, hi.x, piece.My, piece.Mz);
    if (piece.mz < lo.z) box(lo.x, lo.y, piece.mz, hi.x, hi.y, lo.z);
    if (piece.Mz > hi.z) box(lo.x, lo.y, hi.z, hi.x, hi.y, piece.Mz);
  }
  return result;
}

export function shapePieces(boxes) {
  const cutters = boxes.filter((box) => box.subtract);
  const pieces = [];
  for (const solid of boxes.filter((box) => !box.subtract)) {
    let shape = [{ mx: solid.mx, my: solid.my, mz: solid.mz, Mx: solid.Mx, My: solid.My, Mz: solid.Mz }];
    for (const cutter of cutters) shape = carveBox(shape, cutter);
    pieces.push(...shape);
  }
  return pieces;
}

const PREVIEW_SIZE = 200;
const FILL_SIZE = 140;

// Where each piece is drawn in the preview, in pixels from the block's
// centre. Y is negated: the game counts up, the screen counts down.
export function previewLayout(pieces, size = PREVIEW_SIZE) {
  if (pieces.length === 0) return { scale: size / 16, reference: size, boxes: [] };
  const lo = [0, 0, 0];
  const hi = [16, 16, 16];
  for (const piece of pieces) {
    LOW.forEach((key, axis) => { lo[axis] = Math.min(lo[axis], piece[key]); });
    HIGH.forEach((key, axis) => { hi[axis] = Math.max(hi[axis], piece[key]); });
  }
  const extent = Math.max(1, hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
  const scale = Math.min(size / 16, FILL_SIZE / extent);
  const boxes = [];
  for (const piece of pieces) {
    const width = (piece.Mx - piece.mx) * scale;
    const height = (piece.My - piece.my) * scale;
    const depth = (piece.Mz - piece.mz) * scale;
    if (width <= 0 || height <= 0 || depth <= 0) continue;
    boxes.push({
      width, height, depth,
      x: ((piece.mx + piece.Mx) / 2 - 8) * scale,
      y: (8 - (piece.my + piece.My) / 2) * scale,
      z: ((piece.mz + piece.Mz) / 2 - 8) * scale,
    });
  }
  return { scale, reference: 16 * scale, boxes };
}

// Box coordinates step by a tenth and show one decimal, but keep what was
// typed: 2.25 is stored while "2.3" shows.
export function boxCoordinateText(value) {
  const number = Number(value);
  return (Number.isFinite(number) ? number : 0).toFixed(1);
}

export function boxCoordinateStepped(text, direction) {
  const value = Number(String(text ?? '').trim());
  const base = String(text ?? '').trim() !== '' && Number.isFinite(value) ? value : 0;
  return Math.round((base + direction * 0.1) * 10) / 10;
}

export function boxCoordinateTyped(text) {
  const value = Number(String(text ?? '').trim());
  return String(text ?? '').trim() !== '' && Number.isFinite(value) ? value : 0;
}
