// Recipe conversion between the form's RecipeValue and the engine's fields.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  RECIPE_STACK_FIELDS,
  RECIPE_TYPES,
  expandRecipeFields,
  recipeFieldsToData,
} from '../../src/base/recipe-fields.js';

const item = (value) => ({ value, label: value.toUpperCase() });

// One row per type: the value as the form holds it, the engine fields it
// must become (besides recipeType/recipeShapeless), and the slots that come
// back (locked and unstored slots come back empty).
const ROUND_TRIPS = [
  {
    type: 'crafting', stored: 'Crafting', shapeless: true,
    slots: ['a', null, null, null, 'e', null, null, null, 'i', 'out'],
    fields: { recipeSlots: ['a', '', '', '', 'e', '', '', '', 'i'], recipeReturnStack: 'out' },
  },
  {
    type: 'smelting', stored: 'Smelting', slots: ['iron_ore', 'coal', 'iron_ingot'],
    fields: { smeltingInputStack: 'iron_ore', smeltingReturnStack: 'iron_ingot' }, back: ['iron_ore', null, 'iron_ingot'],
  },
  {
    type: 'brewing', stored: 'Brewing', slots: ['potion', 'potion', 'potion', 'sugar', 'swift'],
    fields: { brewingInputStack: 'potion', brewingIngredientStack: 'sugar', brewingReturnStack: 'swift' },
    back: ['potion', null, null, 'sugar', 'swift'],
  },
  {
    type: 'blasting', stored: 'Blasting', slots: ['raw_gold', null, 'gold_ingot'],
    fields: { blastingInputStack: 'raw_gold', blastingReturnStack: 'gold_ingot' },
  },
  {
    type: 'smoking', stored: 'Smoking', slots: ['beef', null, 'cooked_beef'],
    fields: { smokingInputStack: 'beef', smokingReturnStack: 'cooked_beef' },
  },
  {
    type: 'stonecutting', stored: 'Stone cutting', slots: ['stone', 'stone_slab'],
    fields: { stoneCuttingInputStack: 'stone', stoneCuttingReturnStack: 'stone_slab' },
  },
  {
    type: 'campfire', stored: 'Campfire cooking', slots: ['potato', null, 'baked_potato'],
    fields: { campfireCookingInputStack: 'potato', campfireCookingReturnStack: 'baked_potato' },
  },
  {
    type: 'smithing', stored: 'Smithing', slots: ['diamond_sword', 'netherite_ingot', 'netherite_sword'],
    fields: { smithingInputStack: 'diamond_sword', smithingInputAdditionStack: 'netherite_ingot', smithingReturnStack: 'netherite_sword' },
  },
];

describe('recipe round trip over every type', () => {
  test('the table covers all eight types', () => {
    assert.deepEqual(ROUND_TRIPS.map((row) => row.type), RECIPE_TYPES.map((type) => type.key));
  });

  for (const row of ROUND_TRIPS) {
    test(row.type, () => {
      const recipeData = JSON.stringify({ type: row.type, shapeless: true, slots: row.slots.map((s) => (s ? item(s) : null)) });
      const saved = expandRecipeFields({ name: 'R', namespace: 'mod', recipeData });
      assert.deepEqual(saved, {
        name: 'R',
        namespace: 'mod',
        recipeType: row.stored,
        recipeShapeless: row.type === 'crafting',
        ...row.fields,
      });
      // The engine may hand stacks back as objects; reading accepts both.
      const returned = Object.fromEntries(Object.entries(saved).map(([k, v]) => [k, RECIPE_STACK_FIELDS.includes(k) ? { value: v } : v]));
      const back = row.back ?? row.slots;
      assert.deepEqual(recipeFieldsToData(returned), {
        type: row.type,
        shapeless: row.type === 'crafting',
        slots: back.map((s) => (s ? { value: s } : null)),
      });
    });
  }
});

describe('expandRecipeFields edges', () => {
  const cases = [
    ['not an object passes through', 'text', 'text'],
    ['fields without a recipe are untouched', { name: 'x', hardness: '1.0' }, { name: 'x', hardness: '1.0' }],
    ['an untouched new recipe is an empty crafting grid',
      { recipeData: { type: 'crafting', shapeless: false, slots: Array(10).fill(null) } },
      { recipeType: 'Crafting', recipeShapeless: false, recipeSlots: Array(9).fill(''), recipeReturnStack: '' }],
    ['unparsable recipeData is dropped', { name: 'x', recipeData: '{oops' }, { name: 'x' }],
    ['stacks read back as objects go back as names (no recipeData)',
      { recipeType: 'Smelting', smeltingInputStack: { value: 'a' }, recipeSlots: [null, { value: 'b' }, { label: 'x' }, 3] },
      { recipeType: 'Smelting', smeltingInputStack: 'a', recipeSlots: ['', 'b', '', '3'] }],
    ['another type\'s stale fields do not travel',
      { smeltingInputStack: 'old', recipeData: { type: 'stonecutting', slots: [{ value: 's' }, null] } },
      { recipeType: 'Stone cutting', recipeShapeless: false, stoneCuttingInputStack: 's', stoneCuttingReturnStack: '' }],
    ['an unknown type key is stored as crafting', { recipeData: { type: 'weaving', slots: [] } },
      { recipeType: 'Crafting', recipeShapeless: false, recipeSlots: Array(9).fill(''), recipeReturnStack: '' }],
  ];
  for (const [name, input, expected] of cases) test(name, () => assert.deepEqual(expandRecipeFields(input), expected));

  test('the input object is not changed', () => {
    const input = { recipeData: { type: 'smelting', slots: [{ value: 'a' }, null, null] } };
    const copy = structuredClone(input);
    expandRecipeFields(input);
    assert.deepEqual(input, copy);
  });
});

describe('recipeFieldsToData edges', () => {
  const cases = [
    ['an unknown stored type reads as crafting', { recipeType: 'Loom' }, 'crafting', 10],
    ['no fields at all read as crafting', null, 'crafting', 10],
    ['a short recipeSlots array pads with empty slots', { recipeType: 'Crafting', recipeSlots: ['a'] }, 'crafting', 10],
  ];
  for (const [name, stored, type, count] of cases) {
    test(name, () => {
      const value = recipeFieldsToData(stored);
      assert.equal(value.type, type);
      assert.equal(value.slots.length, count);
    });
  }
});
