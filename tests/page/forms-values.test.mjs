// How each form control reads, shows and hands over its value.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  DEFAULT_FACES,
  blockFaceValue,
  blockTextureStart,
  chosenLabel,
  colorStart,
  decimalChanged,
  decimalStart,
  decimalStepped,
  filterDropdownOptions,
  filterItems,
  itemSearchIndex,
  fieldsOverStored,
  filterSoundOptions,
  integerChanged,
  integerStart,
  integerStepped,
  itemStartText,
  numberBounds,
  startingValueOf,
} from '../../src/forms/values.js';

const table = (name, cases, run) => describe(name, () => {
  for (const [label, args, expected] of cases) test(label, () => assert.deepEqual(run(...args), expected));
});

table('starting values', [
  ['a new element takes the default', [{ id: 'a', default: 3 }, null], 3],
  ['a stored field wins', [{ id: 'a', default: 3 }, { a: 0 }], 0],
  ['a stored null falls back to the default', [{ id: 'a', default: 3 }, { a: null }], 3],
  ['a missing field falls back to the default', [{ id: 'a', default: 3 }, { b: 1 }], 3],
  ['a stored false is kept', [{ id: 'a', default: true }, { a: false }], false],
], startingValueOf);

const unit = { min: 0, max: 1 };
const slippery = numberBounds({ min: 0.01, max: 5 });
table('decimal stepper', [
  ['a stored 0.98 keeps both places', [() => decimalStart(0.98, unit)], '0.98'],
  ['stored text reads as its number', [() => decimalStart('0.98', unit)], '0.98'],
  ['a whole number shows one place', [() => decimalStart(1, { min: -1, max: 64000 })], '1.0'],
  ['a 0.01 minimum shows as 0.01, never 0.0', [() => decimalStart(0, slippery)], '0.01'],
  ['no starting value starts at 0, raised to min', [() => decimalStart(undefined, slippery)], '0.01'],
  ['"5" typed against max 1', [() => decimalChanged('5', unit)], '1.0'],
  ['"abc" typed becomes min', [() => decimalChanged('abc', unit)], '0.0'],
  ['an emptied field becomes min', [() => decimalChanged('', slippery)], '0.01'],
  ['a typed 0.23 stays 0.23', [() => decimalChanged('0.23', unit)], '0.23'],
  ['up at the max stays at the max', [() => decimalStepped('1.0', 1, unit)], '1.0'],
  ['up from 0.98 moves by the step', [() => decimalStepped('0.98', 1, { min: 0, max: 5 })], '1.08'],
  ['down from 0.05 clamps to a 0.01 minimum', [() => decimalStepped('0.05', -1, slippery)], '0.01'],
  ['down from 0.3 lands on 0.2 exactly', [() => decimalStepped('0.3', -1, unit)], '0.2'],
  ['no number steps from 0', [() => decimalStepped('x', 1, unit)], '0.1'],
  ['no bounds: a negative stays', [() => decimalStepped('-0.1', -1, {})], '-0.2'],
  ['a stored sum of tenths shows as one place', [() => decimalStart(0.1 + 0.2, unit)], '0.3'],
  ['a float written out as a double shows as typed', [() => decimalStart(0.30000001192092896, unit)], '0.3'],
  ['stepping from a leftover lands on the tenth', [() => decimalStepped(String(0.1 + 0.2), 1, unit)], '0.4'],
], (run) => run());

const oneTo99 = numberBounds({ min: 1, max: 99 }, { whole: true });
table('integer stepper', [
  ['"2.7" typed against min 1', [() => integerChanged('2.7', oneTo99)], '2'],
  ['emptied and left shows min', [() => integerChanged('', oneTo99)], '1'],
  ['no number without min is 0', [() => integerChanged('x', {})], '0'],
  ['a start is rounded down and clamped', [() => integerStart(150.9, oneTo99)], '99'],
  ['stored text reads as its number', [() => integerStart('64', oneTo99)], '64'],
  ['up at the max stays', [() => integerStepped('99', 1, oneTo99)], '99'],
  ['down from no number starts at min', [() => integerStepped('abc', -1, oneTo99)], '1'],
  ['bounds are rounded down', [() => numberBounds({ min: 0.5, max: 9.9 }, { whole: true })], { min: 0, max: 9 }],
  ['large bounds hold', [() => integerStepped('2147483646', 1, numberBounds({ min: 0, max: 2147483647 }, { whole: true }))], '2147483647'],
], (run) => run());

const fixed = [{ value: '10', label: 'Normal' }, { value: '110', label: 'Connected' }];
const dynamic = [{ value: 'CUSTOM:Gems', label: 'Gems' }];
table('dropdown labels and lists', [
  ['a stored number finds its option as text', [() => chosenLabel(10, fixed, dynamic)], 'Normal'],
  ['a dynamic value finds its label', [() => chosenLabel('CUSTOM:Gems', fixed, dynamic)], 'Gems'],
  ['an unknown value shows itself', [() => chosenLabel('old', fixed, dynamic)], 'old'],
  ['"zzz" finds nothing', [() => filterDropdownOptions(fixed, dynamic, 'zzz').empty], 'No results found'],
  ['an empty list says so', [() => filterDropdownOptions([], [], '').empty], 'No options available'],
  ['no dynamic options: no divider', [() => filterDropdownOptions(fixed, [], '').divider], false],
  ['both halves: a divider', [() => filterDropdownOptions(fixed, dynamic, '').divider], true],
  ['search ignores case and trims', [() => filterDropdownOptions(fixed, dynamic, '  GEM ').dynamic.length], 1],
], (run) => run());

const sounds = [{ value: 'block.anvil.break', label: 'block.anvil.break' }, { value: 'block.anvil.land', label: 'block.anvil.land' }, { value: 'ambient.cave', label: 'ambient.cave' }];
table('sound list', [
  ['"none" shows only None', [sounds, 'none'], { showNone: true, entries: [], empty: null }],
  ['"anvil" hides None', [sounds, 'anvil'], { showNone: false, entries: sounds.slice(0, 2), empty: null }],
  ['"zzz" finds nothing', [sounds, 'zzz'], { showNone: false, entries: [], empty: 'No sounds found' }],
  ['no query lists everything', [sounds, ''], { showNone: true, entries: sounds, empty: null }],
], filterSoundOptions);

const items = [
  { value: 'CUSTOM:RubyBlock', label: 'RubyBlock', type: 'block' },
  { value: 'CUSTOM:Ruby', label: 'Ruby', type: 'item' },
  { value: 'oak_log', label: 'Oak Log', type: 'block' },
];
table('item picker filter', [
  ['"oak_log" matches by value', [items, 'all', 'oak_log'], [items[2]]],
  ['"custom:" lists the own items', [items, 'all', 'custom:'], items.slice(0, 2)],
  ['Items hides the own blocks', [items, 'item', ''], [items[1]]],
  ['Blocks with a query', [items, 'block', 'ruby'], [items[0]]],
], filterItems);

describe('item picker search index', () => {
  test('the same matches in the same order as the filter, for every filter and query', () => {
    const many = [...items, { value: 'stone', label: 'Stone' }, { value: 7, label: null, type: 'item' }, null,
      ...Array.from({ length: 3000 }, (_, i) => ({ value: `mod:thing_${i}`, label: `Thing ${i % 97}`, type: i % 3 ? 'item' : 'block' }))];
    const search = itemSearchIndex(many);
    for (const filter of ['all', 'block', 'item', undefined]) {
      for (const query of ['', 'ruby', ' OAK ', 'custom:', 'thing 9', 'thing_29', '7', 'zzz']) {
        assert.deepEqual(search(filter, query), filterItems(many, filter, query), `${filter} / "${query}"`);
      }
    }
    // Typed and taken back one key at a time, with a filter change on the way.
    const keys = ['t', 'th', 'thi', 'thing', 'thing ', 'thing 1', 'thing 12', 'thing 1', 'thing', 'thing_2', 'thing_29', ''];
    for (const [i, query] of keys.entries()) {
      const filter = i === 7 ? 'block' : 'all';
      assert.deepEqual(search(filter, query), filterItems(many, filter, query), `key ${i}: ${filter} / "${query}"`);
    }
  });
});

table('texture, colour and item starts', [
  ['no colour gives the default', [() => colorStart(undefined)], '#9cb080'],
  ['an item object gives its value', [() => itemStartText({ value: 'stone', label: 'Stone' })], 'stone'],
  ['an item object without value gives its name', [() => itemStartText({ name: 'dirt' })], 'dirt'],
  ['an item text stays', [() => itemStartText('CUSTOM:Ruby')], 'CUSTOM:Ruby'],
], (run) => run());

describe('block texture starts', () => {
  test('a name covers every face and is held as it is', () => {
    const start = blockTextureStart('stone_bricks', DEFAULT_FACES);
    assert.equal(start.held, 'stone_bricks');
    assert.deepEqual(Object.values(start.faceNames), Array(6).fill('stone_bricks'));
  });
  test('an object with faces names some faces apart', () => {
    const start = blockTextureStart({ texture: 'log', faces: { top: 'log_top' } }, DEFAULT_FACES);
    assert.equal(start.held, 'log');
    assert.equal(start.faceNames.top, 'log_top');
    assert.equal(start.faceNames.front, 'log');
  });
  test('the six-face object the form saves reads back face by face', () => {
    const saved = blockFaceValue(DEFAULT_FACES, { top: 'grass_top' });
    assert.deepEqual(saved, { top: 'grass_top', left: '', front: '', right: '', back: '', bottom: '' });
    const start = blockTextureStart(saved, DEFAULT_FACES);
    assert.equal(start.faceNames.top, 'grass_top');
    assert.equal(start.faceNames.left, '');
    assert.deepEqual(JSON.parse(start.held), saved);
  });
  test('nothing stored holds nothing', () => {
    assert.equal(blockTextureStart(undefined, DEFAULT_FACES).held, null);
    assert.equal(blockTextureStart({ top: '' }, DEFAULT_FACES).held, null);
  });
});

const smeltingStored = {
  recipeType: 'Smelting', recipeShapeless: false,
  smeltingInputStack: { value: 'iron_ore' }, smeltingReturnStack: { value: 'iron_ingot' }, note: 'kept',
};
const smeltingDrawn = { recipeData: JSON.stringify({ type: 'smelting', shapeless: false, slots: [{ value: 'iron_ore', label: 'iron_ore' }, null, { value: 'iron_ingot', label: 'iron_ingot' }] }) };
table('saving over what was stored', [
  ['untouched fields travel exactly as stored',
    [{ hardness: 0.3, count: 64, texture: { texture: 'log', faces: { top: 'log_top' } }, unknown: [1, 'two'] },
      { hardness: '0.3', count: '64', texture: 'log' }, { hardness: '0.3', count: '64', texture: 'log' }],
    { hardness: 0.3, count: 64, texture: { texture: 'log', faces: { top: 'log_top' } }, unknown: [1, 'two'] }],
  ['a changed field takes the form\'s value, the rest stay',
    [{ count: 64, hardness: 0.3 }, { count: '64', hardness: '0.3' }, { count: '65', hardness: '0.3' }],
    { count: '65', hardness: 0.3 }],
  ['a field the form gave up is left out', [{ drop: 'stone', a: 1 }, { drop: 'stone' }, {}], { a: 1 }],
  ['a kind without a form sends what was stored', [{ width: 176, components: [{ x: 1 }] }, {}, {}], { width: 176, components: [{ x: 1 }] }],
  ['a field the element lacked takes what the form shows', [{}, { glow: true }, { glow: true }], { glow: true }],
  ['an untouched recipe keeps its stacks as stored', [smeltingStored, smeltingDrawn, {
    recipeData: JSON.stringify({ type: 'smelting', shapeless: false, slots: [{ value: 'iron_ore', label: 'Iron Ore' }, null, { value: 'iron_ingot', label: 'Iron Ingot' }] }),
  }], smeltingStored],
  ['a recipe of another type replaces the old stacks', [smeltingStored, smeltingDrawn, {
    recipeData: JSON.stringify({ type: 'stonecutting', shapeless: false, slots: [{ value: 'stone' }, { value: 'stone_bricks' }] }),
  }], { recipeType: 'Stone cutting', recipeShapeless: false, stoneCuttingInputStack: 'stone', stoneCuttingReturnStack: 'stone_bricks', note: 'kept' }],
], fieldsOverStored);
