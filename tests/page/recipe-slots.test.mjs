// Case table for the stored slots a recipe input shows again when it is
// drawn: a pure function, run in node. A slot shown wrongly is saved back
// wrongly by the next Save.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { storedSlotEntries } from '../../src/forms/recipe-input.js';
import { recipeTypeOf } from '../../src/base/recipe-fields.js';

test('the stored slots a recipe shows again', () => {
  const smelting = recipeTypeOf('smelting');
  const brewing = recipeTypeOf('brewing');
  for (const [what, saved, type, shown] of [
    ['items by text and by record', ['minecraft:iron_ore', null, { value: 'minecraft:iron_ingot', label: 'Iron Ingot' }], smelting,
      [[0, { value: 'minecraft:iron_ore', label: 'minecraft:iron_ore' }], [2, { value: 'minecraft:iron_ingot', label: 'Iron Ingot' }]]],
    ['a record without a label', [{ value: 'minecraft:sand' }], smelting, [[0, { value: 'minecraft:sand', label: 'minecraft:sand' }]]],
    ['a number', [42], smelting, [[0, { value: '42', label: '42' }]]],
    ['the locked fuel slot', ['a', 'minecraft:coal', 'b'], smelting,
      [[0, { value: 'a', label: 'a' }], [2, { value: 'b', label: 'b' }]]],
    ['the mirrored potions', ['minecraft:potion', 'minecraft:potion', 'minecraft:potion', 'minecraft:nether_wart', 'minecraft:awkward'], brewing,
      [[0, { value: 'minecraft:potion', label: 'minecraft:potion' }], [3, { value: 'minecraft:nether_wart', label: 'minecraft:nether_wart' }],
        [4, { value: 'minecraft:awkward', label: 'minecraft:awkward' }]]],
    ['empty slots', ['', { value: '' }, { value: null }, undefined], smelting, []],
    ['more slots than the layout', ['a', null, 'b', 'c', 'd'], smelting, [[0, { value: 'a', label: 'a' }], [2, { value: 'b', label: 'b' }]]],
  ]) {
    assert.deepEqual([...storedSlotEntries(saved, type)], shown, what);
  }
});
