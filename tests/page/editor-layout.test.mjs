// Case tables for the card grid's geometry and reflow, the element-kind
// catalogue and the element list reading: pure modules, run in node.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  GRID_LIMIT,
  colRowFromPos,
  findFreeSlot,
  gridCapacity,
  layoutAfterDrop,
  occupiedPositions,
  parseLayoutText,
  placeNewNames,
  posFor,
  reflowLayout,
  reflowSteps,
  serializeLayout,
} from '../../src/editor/layout.js';
import {
  ASSISTANT_ELEMENT_KEYS,
  MOD_ELEMENTS,
  assistantElementKey,
  elementFormFile,
  findModElementByType,
  toBackendType,
} from '../../src/base/element-types.js';
import {
  dropdownDynamicProviders,
  elementRegistry,
  elementSummariesFromList,
  getProjectItemsDropdown,
  pickTexture,
  resourceRegistry,
} from '../../src/base/registries.js';
import { cascadePosition, fitWindowRect } from '../../src/frame/window-frame.js';
import { customClassName } from '../../src/element/windows.js';
import { filterElementKinds } from '../../src/editor/cards.js';
import { gridMetrics, rowsInView } from '../../src/base/virtual-grid.js';

const SRC = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');

const layoutOf = (entries) => new Map(entries.map(([name, col, row]) => [name, { col, row }]));
const cellsOf = (layout) => Object.fromEntries([...layout].map(([name, c]) => [name, [c.col, c.row]]));

describe('grid geometry', () => {
  test('capacity by inner width', () => {
    for (const [width, columns] of [[368, 2], [367, 1], [1000, 6], [0, 1], [-50, 1], [NaN, 1], [509, 2], [510, 3]]) {
      assert.equal(gridCapacity(width), columns, `width ${width}`);
    }
  });

  test('cell positions and the cell under a point', () => {
    assert.deepEqual(posFor(0, 0), { left: 80, top: 16 });
    assert.deepEqual(posFor(2, 3), { left: 80 + 2 * 142, top: 16 + 3 * 162 });
    const cases = [
      // x, y, capacity -> col, row
      [80, 16, 3, 0, 0], [221, 177, 3, 0, 0], [222, 178, 3, 1, 1],
      [10, 2, 3, 0, 0], [5000, 400, 3, 2, 2], [500, 100000, 1, 0, 617],
    ];
    for (const [x, y, capacity, col, row] of cases) {
      assert.deepEqual(colRowFromPos(x, y, capacity), { col, row }, `point (${x}, ${y})`);
    }
  });

  test('occupied cells and the first free one', () => {
    const layout = layoutOf([['A', 0, 0], ['B', 1, 0], ['C', 1, 0], ['D', 0, 1]]);
    assert.equal(occupiedPositions(layout).get('1,0'), 'C', 'the later of two names on one cell');
    assert.equal(occupiedPositions(layout, 'A').has('0,0'), false);
    assert.deepEqual(findFreeSlot(layout, null, 2), { col: 1, row: 1 });
    assert.deepEqual(findFreeSlot(layout, 'A', 2), { col: 0, row: 0 });
    assert.deepEqual(findFreeSlot(new Map(), null, 4), { col: 0, row: 0 });
  });
});

describe('cells for elements without one', () => {
  // What the grid did before: one first-free-cell search per element, over
  // the layout as it grows.
  function oneSearchEach(display, names, capacity) {
    const grown = new Map(display);
    const placed = new Map();
    for (const name of names) {
      if (grown.has(name)) continue;
      const cell = findFreeSlot(grown, null, capacity);
      grown.set(name, cell);
      placed.set(name, cell);
    }
    return placed;
  }
  // A deterministic scatter of saved cells over rows 0..rows-1.
  function scattered(count, capacity, rows, seed) {
    let x = seed;
    const next = () => { x = (x * 1103515245 + 12345) % 2147483648; return x; };
    const saved = new Map();
    for (let i = 0; i < count; i += 1) saved.set(`S${i}`, { col: next() % (capacity + 2), row: next() % rows });
    return reflowLayout(saved, capacity);
  }

  const cases = [
    ['an empty grid fills row by row', [], ['A', 'B', 'C'], 2, { A: [0, 0], B: [1, 0], C: [0, 1] }],
    ['gaps before and between saved cards are filled first', [['X', 1, 0], ['Y', 0, 1]], ['A', 'B', 'C'], 2,
      { A: [0, 0], B: [1, 1], C: [0, 2] }],
    ['an element that has a cell keeps it; a name given twice takes one', [['A', 3, 2]], ['A', 'B', 'B'], 4, { B: [0, 0] }],
    ['a saved card far down leaves the rows above to the new ones', [['X', 0, 3]], ['A', 'B', 'C', 'D'], 1,
      { A: [0, 0], B: [0, 1], C: [0, 2], D: [0, 4] }],
  ];
  for (const [name, shown, names, capacity, expected] of cases) {
    test(name, () => assert.deepEqual(cellsOf(placeNewNames(layoutOf(shown), names, capacity)), expected));
  }

  test('at a user\'s sizes: the same cells as one search each, in registry order', () => {
    for (const [saved, fresh, capacity, rows, seed] of [[600, 900, 6, 150, 7], [1000, 500, 1, 900, 11], [0, 1200, 8, 1, 3]]) {
      const display = scattered(saved, capacity, rows, seed);
      const names = [...Array.from({ length: fresh }, (_, i) => `N${i}`), ...display.keys()];
      const placed = placeNewNames(display, names, capacity);
      assert.deepEqual([...placed.keys()], names.slice(0, fresh), 'registry order');
      assert.deepEqual(cellsOf(placed), cellsOf(oneSearchEach(display, names, capacity)), `${saved} saved, ${fresh} new`);
    }
  });

  test('10,000 elements: each new one on the first cell free at its turn', () => {
    const capacity = 7;
    const display = scattered(4000, capacity, 2500, 5);
    const names = Array.from({ length: 10000 }, (_, i) => `N${i}`);
    const placed = placeNewNames(display, names, capacity);
    const taken = new Set([...display.values()].map((c) => c.row * capacity + c.col));
    let previous = -1;
    for (const cell of placed.values()) {
      const at = cell.row * capacity + cell.col;
      assert.ok(cell.col >= 0 && cell.col < capacity && !taken.has(at), JSON.stringify(cell));
      for (let skipped = previous + 1; skipped < at; skipped += 1) assert.ok(taken.has(skipped), `cell ${skipped} left free`);
      taken.add(at);
      previous = at;
    }
    assert.equal(placed.size, 10000);
  });
});

describe('reflow of a saved layout', () => {
  const cases = [
    ['a column beyond reach wraps and pushes', [['A', 0, 0], ['B', 4, 0], ['C', 1, 1]], 3,
      { A: [0, 0], B: [1, 1], C: [2, 1] }],
    ['the same file at a wide window is shown as saved', [['A', 0, 0], ['B', 4, 0], ['C', 1, 1]], 5,
      { A: [0, 0], B: [4, 0], C: [1, 1] }],
    ['two names on one cell: the first keeps it', [['A', 1, 0], ['B', 1, 0]], 4, { A: [1, 0], B: [2, 0] }],
    ['fractions round half up, negatives rise to 0', [['A', 2.6, -1]], 4, { A: [3, 0] }],
    ['a card saved above row 0 comes before the cards of row 0', [['A', 0, 0], ['B', 0, -1]], 3, { B: [0, 0], A: [1, 0] }],
    ['a negative column sits at column 0', [['A', -3, 2], ['B', 0, 2]], 2, { A: [0, 2], B: [1, 2] }],
    ['pushing wraps to the next row', [['A', 1, 0], ['B', 1, 0]], 2, { A: [1, 0], B: [0, 1] }],
    ['empty rows keep their place', [['A', 0, 5]], 3, { A: [0, 5] }],
    ['cells far past any grid still wrap and push', [['A', 0, 1e7], ['B', 4, 1e7], ['C', 1, 1e7 + 1]], 3,
      { A: [0, 1e7], B: [1, 1e7 + 1], C: [2, 1e7 + 1] }],
  ];
  for (const [name, entries, capacity, expected] of cases) {
    test(name, () => assert.deepEqual(cellsOf(reflowLayout(layoutOf(entries), capacity)), expected));
  }

  // The reflow as first written: a taken cell pushes the card one column at
  // a time.
  function pushOneByOne(saved, capacity) {
    const entries = [...saved].map(([name, cell], index) => ({ name, cell, index }));
    entries.sort((a, b) => (a.cell.row - b.cell.row) || (a.cell.col - b.cell.col) || (a.index - b.index));
    const display = new Map();
    const taken = new Set();
    for (const { name, cell } of entries) {
      let col = Math.max(0, Math.floor(cell.col + 0.5));
      let row = Math.max(0, Math.floor(cell.row + 0.5));
      if (col >= capacity) { row += Math.floor(col / capacity); col %= capacity; }
      while (taken.has(`${col},${row}`)) {
        col += 1;
        if (col >= capacity) { col = 0; row += 1; }
      }
      taken.add(`${col},${row}`);
      display.set(name, { col, row });
    }
    return display;
  }

  test('at a user\'s sizes: a layout saved in a wide window, shown in narrow ones, as pushing one column at a time', () => {
    const wide = new Map(Array.from({ length: 3000 }, (_, i) => [`E${i}`, { col: i % 9, row: Math.floor(i / 9) }]));
    // A scatter with clashes, fractions and negatives.
    let x = 17;
    const next = () => { x = (x * 1103515245 + 12345) % 2147483648; return x; };
    const scatter = new Map(Array.from({ length: 3000 }, (_, i) => [`S${i}`, { col: (next() % 2000) / 100 - 3, row: (next() % 40000) / 100 - 2 }]));
    for (const saved of [wide, scatter]) {
      for (const capacity of [1, 2, 6, 9, 14]) {
        assert.deepEqual(cellsOf(reflowLayout(saved, capacity)), cellsOf(pushOneByOne(saved, capacity)), `capacity ${capacity}`);
      }
    }
  });

  test('in steps, the same cells as at once', () => {
    let x = 29;
    const next = () => { x = (x * 1103515245 + 12345) % 2147483648; return x; };
    const saved = new Map(Array.from({ length: 700 }, (_, i) => [`S${i}`, { col: next() % 12, row: next() % 60 }]));
    for (const stride of [1, 7, 700, 1000]) {
      const steps = reflowSteps(saved, 5, stride);
      let paused = 0;
      let step = steps.next();
      for (; !step.done; step = steps.next()) paused += 1;
      assert.deepEqual(cellsOf(step.value), cellsOf(reflowLayout(saved, 5)), `stride ${stride}`);
      assert.equal(paused, 2 * Math.ceil(700 / stride) - 1, `pauses at stride ${stride}`);
    }
  });

  test('the saved layout itself is never changed', () => {
    const saved = layoutOf([['A', 9, 0]]);
    reflowLayout(saved, 2);
    assert.deepEqual(cellsOf(saved), { A: [9, 0] });
  });
});

describe('reading the layout file', () => {
  const cases = [
    ['an object of cells', '{"A":{"col":1,"row":2},"B":{"col":0,"row":0}}', 3, { A: [1, 2], B: [0, 0] }],
    ['the older array form, at capacity 1', '["A",7,"B"]', 1, { A: [0, 0], B: [0, 1] }],
    ['the older array form, at capacity 2', '["A","B","C"]', 2, { A: [0, 0], B: [1, 0], C: [0, 1] }],
    ['entries without two numbers are left out', '{"A":{"col":"1","row":0},"B":{"col":1},"C":null,"D":{"col":1,"row":1}}', 3,
      { D: [1, 1] }],
    // 1e400 parses as Infinity: such an entry is no cell, and its element is placed as new.
    ['an infinite number drops the entry', '{"A":{"col":1e400,"row":0},"B":{"col":0,"row":-1e400},"C":{"col":1,"row":0}}', 3,
      { C: [1, 0] }],
    ['huge numbers are bounded to the grid; negatives are kept for the reflow to order', '{"A":{"col":1e300,"row":-4},"B":{"col":2,"row":9e15},"C":{"col":-1e300,"row":-1e300}}', 3,
      { A: [GRID_LIMIT.MAX_COL, -4], B: [2, GRID_LIMIT.MAX_ROW], C: [-GRID_LIMIT.MAX_COL, -GRID_LIMIT.MAX_ROW] }],
    ['text that does not parse', '{"A":', 3, {}],
    ['neither form', '42', 3, {}],
    ['null', 'null', 3, {}],
  ];
  for (const [name, text, capacity, expected] of cases) {
    test(name, () => assert.deepEqual(cellsOf(parseLayoutText(text, capacity)), expected));
  }

  test('a card saved at a negative row is read before the cards of row 0', () => {
    const saved = parseLayoutText('{"A":{"col":0,"row":0},"B":{"col":0,"row":-1}}', 3);
    assert.deepEqual(cellsOf(reflowLayout(saved, 3)), { B: [0, 0], A: [1, 0] });
  });

  test('a bounded file reflows to finite cells at every width', () => {
    const saved = parseLayoutText('{"A":{"col":1e300,"row":1e300},"B":{"col":1e300,"row":1e300},"C":{"col":-1,"row":-1}}', 1);
    for (const capacity of [1, 2, 6]) {
      const cells = [...reflowLayout(saved, capacity).values()];
      assert.equal(cells.length, 3);
      for (const cell of cells) assert.ok(Number.isFinite(cell.col) && Number.isFinite(cell.row) && cell.col < capacity, JSON.stringify(cell));
    }
  });

  test('written compactly, read back the same', () => {
    const layout = layoutOf([['A', 0, 0], ['B', 3, 1]]);
    const text = serializeLayout(layout);
    assert.equal(text, '{"A":{"col":0,"row":0},"B":{"col":3,"row":1}}');
    assert.deepEqual(cellsOf(parseLayoutText(text, 6)), cellsOf(layout));
  });
});

describe('dropping a card', () => {
  const display = layoutOf([['A', 0, 0], ['B', 1, 0], ['C', 0, 1]]);
  const cases = [
    ['onto another card swaps the two', 'A', [1, 0], { A: [1, 0], B: [0, 0], C: [0, 1] }],
    ['onto an empty cell moves only it', 'A', [2, 2], { A: [2, 2], B: [1, 0], C: [0, 1] }],
    ['back onto its own cell changes nothing', 'A', [0, 0], { A: [0, 0], B: [1, 0], C: [0, 1] }],
  ];
  for (const [name, dragged, [col, row], expected] of cases) {
    test(name, () => {
      const from = display.get(dragged);
      assert.deepEqual(cellsOf(layoutAfterDrop(display, dragged, from, { col, row })), expected);
      assert.deepEqual(cellsOf(display), { A: [0, 0], B: [1, 0], C: [0, 1] }, 'the shown layout is copied');
    });
  }
});

describe('element kinds', () => {
  test('the catalogue and its derived names', () => {
    const names = MOD_ELEMENTS.map((kind) => kind.name);
    assert.equal(new Set(names).size, names.length, 'one row a kind');
    for (const kind of MOD_ELEMENTS) {
      assert.ok(kind.desc && fs.existsSync(path.join(SRC, kind.icon)), `${kind.name}: ${kind.icon}`);
      const file = elementFormFile(kind.name);
      assert.ok(file === null || fs.existsSync(path.join(SRC, file)), `${kind.name}: ${file}`);
      assert.ok(findModElementByType(toBackendType(kind.name)), kind.name);
    }
    for (const key of ASSISTANT_ELEMENT_KEYS) assert.ok(names.some((name) => assistantElementKey(name) === key), key);
    assert.ok(ASSISTANT_ELEMENT_KEYS.includes('living_entity') && ASSISTANT_ELEMENT_KEYS.includes('creative_tab'));
    const files = [['Living entity', 'element-configs/living-entity.json'], ['Key  binding', 'element-configs/key-binding.json'],
      ['GUI', null], ['Custom element', null]];
    for (const [name, file] of files) assert.equal(elementFormFile(name), file, name);
  });

  test('display name to engine type', () => {
    const cases = [['Music disc', 'item'], ['Ranged item', 'item'], ['Creative tab', 'tab'], ['Custom element', 'code'],
      ['Potion item', 'potion'], ['Potion effect', 'potioneffect'], ['GUI', 'gui'], ['Living entity', 'livingentity'],
      ['Advancement', 'achievement'], ['Key binding', 'keybind'], ['Not A Kind', 'notakind']];
    for (const [name, type] of cases) assert.equal(toBackendType(name), type, name);
  });

  test('an element as listed back to its kind', () => {
    const cases = [
      ['item', undefined, 'Item'], ['item', 'Music disc', 'Music disc'], ['item', 'ranged-item', 'Ranged item'],
      ['item', 'MUSICDISC', 'Music disc'], ['item', 'Nonsense', 'Item'], ['item', '', 'Item'],
      ['tab', null, 'Creative tab'], ['potion', null, 'Potion item'], ['potioneffect', null, 'Potion effect'],
      ['achievement', null, 'Advancement'], ['code', null, 'Custom element'],
      ['procedure', null, null], ['Item', null, null],
    ];
    for (const [type, subtype, expected] of cases) {
      assert.equal(findModElementByType(type, subtype)?.name ?? null, expected, `${type}/${subtype}`);
    }
  });

  test('the add-element search', () => {
    assert.deepEqual(filterElementKinds('  ITEM ').map((k) => k.name),
      ['Enchantment', 'Item', 'Loot table', 'Music disc', 'Potion item', 'Ranged item']);
    assert.deepEqual(filterElementKinds('').map((k) => k.name).sort(), MOD_ELEMENTS.map((k) => k.name).sort());
    assert.deepEqual(filterElementKinds('zzz'), []);
  });
});

describe('element list answers', () => {
  test('entries become summaries with the first present subtype', () => {
    const summaries = elementSummariesFromList({ elements: [
      { name: 'Disc', type: 'item', element_subtype: 'Music disc', registry_name: 'disc', compiles: true },
      { name: 'Ore', type: 'block', subtype: '', kind: 'Block' },
      { name: 'Bare', type: 'item' },
    ] });
    assert.deepEqual(summaries.map((s) => s.subtype), ['Music disc', 'Block', null]);
    assert.deepEqual(summaries[0], { name: 'Disc', type: 'item', subtype: 'Music disc', registry_name: 'disc', compiles: true });
  });

  test('a malformed answer or entry is refused whole', () => {
    const malformed = 'The element list was malformed.';
    const badEntry = 'The element list contained a malformed entry.';
    const cases = [
      [null, malformed], [{}, malformed], [{ elements: {} }, malformed], ['text', malformed],
      [{ elements: [{ name: 'A', type: 'block' }, { name: '  ', type: 'block' }] }, badEntry],
      [{ elements: [{ name: 'A', type: 7 }] }, badEntry],
      [{ elements: [null] }, badEntry],
    ];
    for (const [answer, message] of cases) assert.throws(() => elementSummariesFromList(answer), { message }, JSON.stringify(answer));
  });
});

describe('what the registries offer for choice', () => {
  const elements = [
    ['Helper', 'code', null], ['OnTick', 'procedure', null], ['Gems', 'tab', 'Creative tab'], ['Dunes', 'biome', null],
    ['Ore', 'block', 'Block'], ['Flower', 'plant', null], ['Disc', 'item', 'Music disc'], ['Sword', 'tool', null],
    ['Haste', 'potioneffect', null], ['Odd', 'item', 'Nonsense'],
  ];
  elementRegistry.splice(0, Infinity, ...elements.map(([name, type, subtype]) => ({ name, type, subtype })));

  test('dropdown providers', () => {
    assert.deepEqual(dropdownDynamicProviders.custom_elements(), [
      { value: 'Helper', label: 'Helper (custom element)' }, { value: 'OnTick', label: 'OnTick (procedure)' }]);
    assert.deepEqual(dropdownDynamicProviders.creative_tabs(), [{ value: 'CUSTOM:Gems', label: 'Gems' }]);
    assert.deepEqual(dropdownDynamicProviders.biomes(), [{ value: 'CUSTOM:Dunes', label: 'Dunes' }]);
  });

  test('project items: item-like kinds only, blocks as blocks, the kind\'s icon', () => {
    assert.deepEqual(getProjectItemsDropdown().map((o) => [o.value, o.type, o.icon]), [
      ['CUSTOM:Ore', 'block', 'assets/Block.svg'], ['CUSTOM:Flower', 'block', 'assets/Plant.svg'],
      ['CUSTOM:Disc', 'item', 'assets/MusicDisc.svg'], ['CUSTOM:Sword', 'item', 'assets/Tool.svg'],
      ['CUSTOM:Odd', 'item', 'assets/Item.svg'],
    ]);
  });

  test('a texture by name: the exact name first, else one that differs only in case', () => {
    const list = [{ name: 'Ruby', path: 'a' }, { name: 'ruby', path: 'b' }, { name: 'gem', path: 'c' }, null];
    const cases = [['ruby', 'b'], ['Ruby', 'a'], ['RUBY', 'a'], ['GEM', 'c'], ['opal', null]];
    for (const [name, path] of cases) assert.equal(pickTexture(list, name)?.path ?? null, path, name);
  });

  test('resources: model options, and a texture recorded once per name and category', () => {
    resourceRegistry.models.push({ value: 'big_gem.json', label: 'Big  Gem.json', path: 'm/a' });
    assert.deepEqual(dropdownDynamicProviders.block_models(), [{ value: 'big_gem.json', label: 'Big  Gem.json', path: 'm/a' }]);
    resourceRegistry.addTexture('ruby', 'item', 'a.png');
    resourceRegistry.addTexture('ruby', 'item', 'b.png');
    resourceRegistry.addTexture('ruby', 'block', 'c.png');
    assert.deepEqual(resourceRegistry.textures.map((t) => t.path), ['a.png', 'c.png']);
    resourceRegistry.clear();
    assert.equal(resourceRegistry.textures.length + resourceRegistry.models.length, 0);
  });
});

describe('window placement and names', () => {
  test('cascade from the centre, back every sixth, clamped to the workspace', () => {
    const cases = [
      [1200, 800, 0, { left: 195, top: 100 }], [1200, 800, 1, { left: 219, top: 124 }],
      [1200, 800, 6, { left: 195, top: 100 }], [829, 619, 0, { left: 10, top: 10 }],
      [700, 500, 3, { left: 10, top: 10 }], [830, 620, 5, { left: 10, top: 10 }],
    ];
    for (const [w, h, n, expected] of cases) assert.deepEqual(cascadePosition(w, h, n), expected, `${w}x${h} n=${n}`);
  });

  test('a window is shown wholly inside its workspace, moved and shrunk no more than it must be', () => {
    const rect = (left, top, width, height) => ({ left, top, width, height });
    const cases = [
      ['fits as given', rect(85, 100, 810, 600), 980, 756, rect(85, 100, 810, 600)],
      // The assistant panel took 200 px: the window moves left before it shrinks.
      ['moved back in from the right', rect(85, 100, 810, 600), 780, 756, rect(10, 100, 760, 600)],
      ['taller than the area: its footer stays in view', rect(10, 10, 810, 600), 340, 516, rect(10, 10, 320, 496)],
      ['dragged partly out at the top left', rect(-500, -30, 400, 300), 980, 756, rect(10, 10, 400, 300)],
      ['an area smaller than the minimum size wins', rect(10, 10, 380, 320), 200, 150, rect(10, 10, 180, 130)],
      ['no area at all', rect(10, 10, 380, 320), 0, 0, rect(10, 10, 0, 0)],
    ];
    for (const [name, given, w, h, expected] of cases) assert.deepEqual(fitWindowRect(given, w, h), expected, name);
  });

  test('the class name derived from a Name field', () => {
    assert.equal(customClassName('  Fire Wand! '), 'Fire_Wand_');
    assert.equal(customClassName('Ok_9'), 'Ok_9');
  });
});

describe('rows of a long list in view', () => {
  const at = (scrollTop, count, extra = {}) => rowsInView({ scrollTop, viewHeight: 400, rowPitch: 100, count, columns: 5, marginRows: 2, ...extra });
  const cases = [
    ['the top of the list, with a margin below', at(0, 1000), { first: 0, last: 6, rows: 200 }],
    ['scrolled into the middle', at(5050, 1000), { first: 48, last: 56, rows: 200 }],
    ['the end of the list', at(19800, 1000), { first: 196, last: 199, rows: 200 }],
    ['past the end (a list that shrank)', at(90000, 1000), { first: 199, last: 199, rows: 200 }],
    ['a padding above the first row', at(150, 1000, { top: 150 }), { first: 0, last: 6, rows: 200 }],
    ['an empty list', at(0, 0), { first: 0, last: -1, rows: 0 }],
    ['a last row that is not full', at(0, 11), { first: 0, last: 2, rows: 3 }],
    ['no columns measured yet: one', rowsInView({ scrollTop: 0, viewHeight: 0, rowPitch: 100, count: 3, columns: 0, marginRows: 0 }),
      { first: 0, last: 1, rows: 3 }],
  ];
  for (const [name, got, expected] of cases) test(name, () => assert.deepEqual(got, expected));
});

describe('a long list grid measured from its style', () => {
  const style = (extra = {}) => ({ gridTemplateColumns: '120px 120px 120px', rowGap: '8px', gridAutoRows: 'auto', paddingTop: '4px', ...extra });
  const cases = [
    ['a drawn cell gives the height, over the auto rows', gridMetrics(style({ gridAutoRows: '84px' }), 90, 50), { columns: 3, rowGap: 8, rowHeight: 90, rowPitch: 98, padTop: 4 }],
    ['before a cell is drawn: the auto rows', gridMetrics(style({ gridAutoRows: '84px' }), 0, 50),
      { columns: 3, rowGap: 8, rowHeight: 84, rowPitch: 92, padTop: 4 }],
    ['else the height the caller gave', gridMetrics(style(), 0, 50), { columns: 3, rowGap: 8, rowHeight: 50, rowPitch: 58, padTop: 4 }],
    ['a hidden grid has no tracks: one column', gridMetrics(style({ gridTemplateColumns: 'none' }), 0, 50),
      { columns: 1, rowGap: 8, rowHeight: 50, rowPitch: 58, padTop: 4 }],
    ['a gap of "normal" and no padding count as none', gridMetrics(style({ rowGap: 'normal', paddingTop: '' }), 90, 0),
      { columns: 3, rowGap: 0, rowHeight: 90, rowPitch: 90, padTop: 0 }],
  ];
  for (const [name, got, expected] of cases) test(name, () => assert.deepEqual(got, expected));
});
