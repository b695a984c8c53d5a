// Bounding boxes: reading stored lists, carving, and the preview's fit.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  boundingBoxesValue,
  boxCoordinateStepped,
  boxCoordinateText,
  boxCoordinateTyped,
  carveBox,
  parseBoundingBoxes,
  previewLayout,
  shapePieces,
} from '../../src/forms/bbox.js';

const box = (mx, my, mz, Mx, My, Mz, subtract = false) => ({ mx, my, mz, Mx, My, Mz, subtract });
const volume = (pieces) => pieces.reduce((sum, p) => sum + (p.Mx - p.mx) * (p.My - p.my) * (p.Mz - p.mz), 0);
const full = box(0, 0, 0, 16, 16, 16);

describe('carving', () => {
  const cases = [
    ['a hole in the middle gives six pieces', [full, box(4, 4, 4, 12, 12, 12, true)], 6, 16 ** 3 - 8 ** 3],
    ['a cutter covering everything leaves nothing', [full, box(-1, -1, -1, 17, 17, 17, true)], 0, 0],
    ['a cutter that only touches leaves the box whole', [full, box(16, 0, 0, 20, 16, 16, true)], 1, 16 ** 3],
    ['a cutter that misses leaves the box whole', [full, box(20, 20, 20, 30, 30, 30, true)], 1, 16 ** 3],
    ['a corner cut gives three pieces', [full, box(8, 8, 8, 16, 16, 16, true)], 3, 16 ** 3 - 8 ** 3],
    ['a top slice gives one piece', [full, box(0, 8, 0, 16, 16, 16, true)], 1, 16 ** 3 / 2],
    ['the cutter is carved out whatever its place in the list', [box(4, 4, 4, 12, 12, 12, true), full], 6, 16 ** 3 - 8 ** 3],
    ['two cutters carve one after the other', [full, box(0, 8, 0, 16, 16, 16, true), box(0, 0, 0, 8, 8, 16, true)], 1, 16 ** 3 / 4],
    ['two solid boxes are both kept', [box(0, 0, 0, 8, 8, 8), box(8, 8, 8, 16, 16, 16)], 2, 2 * 8 ** 3],
  ];
  for (const [name, boxes, count, expectedVolume] of cases) {
    test(name, () => {
      const pieces = shapePieces(boxes);
      assert.equal(pieces.length, count);
      assert.equal(volume(pieces), expectedVolume);
    });
  }

  test('the pieces of a hole never overlap the hole', () => {
    const hole = box(4, 4, 4, 12, 12, 12);
    for (const piece of carveBox([full], hole)) {
      const overlaps = piece.mx < hole.Mx && piece.Mx > hole.mx && piece.my < hole.My && piece.My > hole.my && piece.mz < hole.Mz && piece.Mz > hole.mz;
      assert.equal(overlaps, false, JSON.stringify(piece));
    }
  });
});

describe('stored value', () => {
  const cases = [
    ['nothing stored gives one full block', undefined, [full]],
    ['an empty list gives one full block', '[]', [full]],
    ['unparsable text gives one full block', '[{', [full]],
    ['long keys are read', [{ minX: 1, minY: 2, minZ: 3, maxX: 4, maxY: 5, maxZ: 6, subtract: 1 }], [box(1, 2, 3, 4, 5, 6, true)]],
    ['short keys win over long ones, null falls through', [{ mx: 2, minX: 9, my: null, minY: 3 }], [box(2, 3, 0, 16, 16, 16)]],
    ['JSON text is parsed', '[{"mx":0,"my":0,"mz":0,"Mx":16,"My":8,"Mz":16}]', [box(0, 0, 0, 16, 8, 16)]],
  ];
  for (const [name, stored, expected] of cases) test(name, () => assert.deepEqual(parseBoundingBoxes(stored), expected));

  test('the value is written with the short keys in order', () => {
    const text = boundingBoxesValue(parseBoundingBoxes([{ minX: 0, minY: 0, minZ: 0, maxX: 16, maxY: 8, maxZ: 16 }]));
    assert.equal(text, '[{"mx":0,"my":0,"mz":0,"Mx":16,"My":8,"Mz":16,"subtract":false}]');
    assert.equal(boundingBoxesValue([]), '[]');
  });
});

describe('preview layout', () => {
  test('a slab is drawn in the lower half of the reference cube', () => {
    const layout = previewLayout(shapePieces([box(0, 0, 0, 16, 8, 16)]));
    // A block fills 70 % of the viewport: 140 px.
    assert.equal(layout.reference, 140);
    assert.deepEqual(layout.boxes, [{ width: 140, height: 70, depth: 140, x: 0, y: 35, z: 0 }]);
  });
  test('a tall box shrinks the drawing to 140 px', () => {
    const layout = previewLayout(shapePieces([box(0, 0, 0, 16, 32, 16)]));
    assert.equal(layout.scale, 140 / 32);
    assert.equal(layout.boxes[0].height, 140);
  });
  test('an inverted box is not drawn; nothing left shows the 200 px cube', () => {
    assert.deepEqual(previewLayout(shapePieces([box(0, 8, 0, 16, 4, 16)])).boxes, []);
    assert.deepEqual(previewLayout([]), { scale: 12.5, reference: 200, boxes: [] });
  });
});

describe('coordinate steppers', () => {
  const cases = [
    ['steps by a tenth', () => boxCoordinateStepped('2.3', 1), 2.4],
    ['steps down past zero', () => boxCoordinateStepped('0.0', -1), -0.1],
    ['text that is no number steps from 0', () => boxCoordinateStepped('abc', 1), 0.1],
    ['a typed value is kept as typed', () => boxCoordinateTyped('2.25'), 2.25],
    ['typed text that is no number is 0', () => boxCoordinateTyped(''), 0],
    ['shown with one decimal', () => boxCoordinateText(2.25), '2.3'],
  ];
  for (const [name, run, expected] of cases) test(name, () => assert.equal(run(), expected));
});
