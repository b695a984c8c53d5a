// The assistant's field coercion: every input type's accepted forms and
// refusal texts, the box and recipe readers, and the near-miss suggestions,
// against small fixed vocabularies.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  aiFindValue,
  aiSuggestValues,
  aiTextureCategory,
  aiValueKey,
  createAiFieldCoercion,
} from '../../src/assistant/ai-field-coercion.js';

const ITEMS = [
  { value: 'CUSTOM:RubyIngot', label: 'RubyIngot', type: 'item' },
  { value: 'oak_log', label: 'Oak Log', type: 'block' },
  { value: 'oak_planks', label: 'Oak Planks', type: 'block' },
  { value: 'iron_ore', label: 'Iron Ore', type: 'block' },
  { value: 'iron_ingot', label: 'Iron Ingot', type: 'item' },
  { value: 'coal', label: 'Coal', type: 'item' },
  { value: 'stick', label: 'Stick', type: 'item' },
];
const SOUNDS = [{ value: 'block.glass.break', label: 'block.glass.break' }, { value: 'entity.pig.ambient', label: 'entity.pig.ambient' }];
const TEXTURES = [{ value: 'ruby_block', type: 'block' }, { value: 'ruby_ingot', type: 'item' }, { value: 'ruby_ore', type: 'block' }];

function coercion({ customElements = [], textures = TEXTURES, sound = () => SOUNDS, items = ITEMS } = {}) {
  return createAiFieldCoercion({
    item: async () => items,
    sound: async () => sound(),
    customElements: async () => customElements,
    textures: async () => textures,
    fieldOptions: async () => [],
  });
}

describe('loose keys, lookups and suggestions', () => {
  test('loose keys', () => {
    for (const [input, key] of [['minecraft:Oak Log', 'oak_log'], ['oak-log', 'oak_log'], ['oak.log', 'oak_log'], [null, ''], ['  A  B ', 'a_b']]) {
      assert.equal(aiValueKey(input), key, String(input));
    }
  });

  test('exact lookup: value, then loose value, then loose label', () => {
    assert.equal(aiFindValue(ITEMS, ' oak_log ')?.value, 'oak_log');
    assert.equal(aiFindValue(ITEMS, 'minecraft:Oak Log')?.value, 'oak_log');
    assert.equal(aiFindValue(ITEMS, 'Iron Ingot')?.value, 'iron_ingot');
    assert.equal(aiFindValue(ITEMS, 'CUSTOM:RubyIngot')?.value, 'CUSTOM:RubyIngot');
    assert.equal(aiFindValue(ITEMS, 'diamond'), null);
  });

  test('near misses rank by shared words, a prefix, then shortness', () => {
    assert.deepEqual(aiSuggestValues(ITEMS, 'iron').map((e) => e.value), ['iron_ore', 'iron_ingot']);
    assert.deepEqual(aiSuggestValues(ITEMS, 'oak wood').map((e) => e.value), ['oak_log', 'oak_planks']);
    assert.deepEqual(aiSuggestValues(ITEMS, 'oak', 1).map((e) => e.value), ['oak_log']);
    assert.deepEqual(aiSuggestValues(ITEMS, '  '), []);
    assert.deepEqual(aiSuggestValues([{ value: '', label: 'none' }, { value: 'none_x', label: '' }], 'none').map((e) => e.value), ['none_x']);
  });

  test('texture categories', () => {
    assert.equal(aiTextureCategory({ type: 'block_texture' }), 'block');
    assert.equal(aiTextureCategory({ type: 'texture', textureType: 'item' }), 'item');
    assert.equal(aiTextureCategory({ type: 'texture' }), '');
  });
});

describe('coercion by input type', () => {
  const dropdown = (count) => ({
    id: 'mode',
    type: 'dropdown',
    options: count === 3
      ? [{ value: '', label: 'None' }, { value: 'HARD', label: 'Hard mode' }, { value: 'soft', label: 'Soft' }]
      : Array.from({ length: count }, (_, i) => ({ value: `opt_${i}`, label: `Option ${i}` })),
  });
  const cases = [
    // [name, input, value, expected {value} or {error}, options]
    ['checkbox true', { type: 'checkbox' }, true, { value: true }],
    ['checkbox "false"', { type: 'checkbox' }, 'false', { value: false }],
    ['checkbox "yes"', { type: 'checkbox' }, 'yes', { error: 'expected true or false' }],
    ['integer 64.4 within max 64', { type: 'integer', max: 64 }, '64.4', { value: '64' }],
    ['integer 64.5 rounds up past the max', { type: 'integer', max: 64 }, '64.5', { error: 'above the maximum 64' }],
    ['integer below the minimum', { type: 'integer', min: 1 }, 0, { error: 'below the minimum 1' }],
    ['integer empty text is 0', { type: 'integer' }, '', { value: '0' }],
    ['integer of words', { type: 'integer' }, 'ten', { error: 'expected a number' }],
    ['decimal keeps its digits', { type: 'decimal', min: 0, max: 1 }, '0.98', { value: '0.98' }],
    ['decimal true is not a number', { type: 'decimal' }, true, { error: 'expected a number' }],
    ['dropdown label in another case', dropdown(3), 'hard MODE', { value: 'HARD' }],
    ['dropdown near miss', dropdown(3), 'hardest', { error: 'not one of the allowed options. Did you mean HARD?' }],
    ['dropdown small list named', dropdown(3), 'xyz', { error: 'not one of the allowed options, which are an empty string for none, HARD, soft' }],
    ['dropdown large list sends to the search', dropdown(30), 'xyz', { error: 'not one of the 30 allowed options. Call search_field_values with kind field_options and field mode to see them.' }],
    ['color without a hash, stored lower case', { type: 'color' }, 'C81E1E', { value: '#c81e1e' }],
    ['color short', { type: 'color' }, '#c81e1', { error: 'expected a 6 digit hex color' }],
    ['textbox untrimmed', { type: 'textbox' }, '  hi ', { value: '  hi ' }],
    ['textarea too long', { type: 'textarea' }, 'x'.repeat(2001), { error: 'too long' }],
    ['texture by name', { type: 'texture', textureType: 'item' }, ' ruby_ingot ', { value: 'ruby_ingot' }],
    ['texture of the wrong category', { type: 'texture', textureType: 'item' }, 'ruby_block', { error: 'that texture is not a item texture' }],
    ['texture near miss', { type: 'texture', textureType: 'block' }, 'ruby', { error: 'that texture is not in the project. Did you mean ruby_ore, ruby_block?' }],
    ['texture not there, no near miss', { type: 'texture' }, 'zzz', { error: 'that texture is not in the project. Call search_field_values with kind texture to see the ones that are.' }],
    ['texture empty', { type: 'texture' }, '  ', { error: 'expected a texture name' }],
    ['block texture from one name on many faces', { type: 'block_texture' }, { top: 'ruby_block', side: ' ruby_block ', bottom: '' }, { value: 'ruby_block' }],
    ['block texture with two names', { type: 'block_texture' }, { top: 'ruby_block', side: 'ruby_ore' }, { error: 'a block_texture takes one texture name, per-face textures are not settable here' }],
    ['item picker loose name', { type: 'item_selector' }, 'minecraft:Oak Log', { value: 'oak_log' }],
    ['item picker None clears', { type: 'item_selector' }, 'None', { value: '' }],
    ['item picker custom name kept', { type: 'item_selector' }, 'CUSTOM:RubyIngot', { value: 'CUSTOM:RubyIngot' }],
    ['item picker miss with suggestions', { type: 'item_selector' }, 'iron', { error: 'iron is not a known item or block. Did you mean iron_ore, iron_ingot?' }],
    ['item picker miss without', { type: 'item_selector' }, 'zzz', { error: 'zzz is not a known item or block. Call search_field_values with kind item to find the right name.' }],
    ['sound picker', { type: 'sound' }, 'minecraft:block.glass.break', { value: 'block.glass.break' }],
    ['custom element picker with none in the project', { type: 'custom_element_selector' }, 'Boom', { error: 'this project has no procedure or code elements yet, so there is nothing to call here' }],
    ['an unknown type', { type: 'bogus' }, 'x', { error: 'unsupported field type' }],
  ];
  for (const [name, input, value, expected] of cases) {
    test(name, async () => assert.deepEqual(await coercion().aiCoerceField({ id: 'f', ...input }, value), expected));
  }

  test('an empty texture pool names its category', async () => {
    assert.deepEqual(await coercion({ textures: [] }).aiCoerceField({ type: 'texture', textureType: 'item' }, 'x'),
      { error: 'this project has no item textures yet, so this field has to stay empty' });
  });

  test('an empty item list and a failing sound list', async () => {
    assert.deepEqual(await coercion({ items: [] }).aiCoerceField({ type: 'item_selector' }, 'stick'), { error: 'the item or block list could not be read, so nothing was set' });
    const failing = coercion({ sound: () => { throw new Error('The sound list could not be read.'); } });
    await assert.rejects(failing.aiCoerceField({ type: 'sound' }, 'x'), /The sound list could not be read\./);
  });
});

describe('bounding boxes', () => {
  const box = (value) => coercion().aiCoerceBoundingBox(value);
  test('one object with long keys becomes a list of one short box', () => {
    assert.deepEqual(box('{"minX":0,"minY":0,"minZ":0,"maxX":16,"maxY":8,"maxZ":16}'),
      { value: [{ mx: 0, my: 0, mz: 0, Mx: 16, My: 8, Mz: 16, subtract: false }] });
    assert.deepEqual(box([{ x1: 0.04, y1: '1', z1: 0, x2: 8, y2: 2, z2: 8, subtract: 'true' }]),
      { value: [{ mx: 0, my: 1, mz: 0, Mx: 8, My: 2, Mz: 8, subtract: true }] });
  });
  const refusals = [
    ['', { value: '' }],
    [null, { value: '' }],
    ['{not json', { error: 'expected a JSON array of boxes, for example [{"mx":0,"my":0,"mz":0,"Mx":16,"My":8,"Mz":16}]' }],
    [5, { error: 'expected a JSON array of boxes' }],
    [[], { error: 'a block needs at least one box. the whole block is mx my mz 0 and Mx My Mz 16' }],
    [Array(9).fill({ mx: 0, my: 0, mz: 0, Mx: 1, My: 1, Mz: 1 }), { error: 'at most 8 boxes' }],
    [[7], { error: 'box 1 is not an object' }],
    [[{ mx: 0, my: 0, mz: 0, Mx: 16, My: 16 }], { error: 'box 1 is missing Mz' }],
    [[{ mx: 'a', my: 0, mz: 0, Mx: 16, My: 16, Mz: 16 }], { error: 'box 1 has a mx that is not a number' }],
    [[{ mx: 0, my: 0, mz: 0, Mx: 33, My: 16, Mz: 16 }], { error: 'box 1 has Mx outside -16 to 32, and one block is 0 to 16' }],
    [[{ mx: 0, my: 8, mz: 0, Mx: 16, My: 8, Mz: 16 }], { error: 'box 1 has min Y at or past max Y, so it has no volume' }],
  ];
  for (const [value, expected] of refusals) test(`box ${JSON.stringify(value).slice(0, 40)}`, () => assert.deepEqual(box(value), expected));
});

describe('recipes', () => {
  const recipe = (value) => coercion().aiCoerceRecipe(value);
  const slot = (value, label) => ({ value, label });

  test('smelting fills input and output and leaves the fuel empty', async () => {
    assert.deepEqual(await recipe('{"type":"smelting","input":"iron_ore","output":"iron_ingot"}'),
      { value: { type: 'smelting', shapeless: false, slots: [slot('iron_ore', 'Iron Ore'), null, slot('iron_ingot', 'Iron Ingot')] } });
  });

  test('a named key wins over slots and grid', async () => {
    const result = await recipe({ type: 'Crafting', slots: ['stick'], grid: [['coal'], 'oak_log'], 5: 'iron_ore', result: 'stick', shapeless: 'true' });
    assert.deepEqual(result.value.slots.map((s) => s?.value ?? null), ['coal', null, null, 'oak_log', 'iron_ore', null, null, null, null, 'stick']);
    assert.equal(result.value.shapeless, true);
  });

  test('smithing reads output for result', async () => {
    const result = await recipe({ type: 'smithing', item1: 'iron_ingot', output: 'stick' });
    assert.deepEqual(result.value.slots.map((s) => s?.value ?? null), ['iron_ingot', null, 'stick']);
  });

  const refusals = [
    ['[1]', 'expected a JSON object describing the recipe'],
    [{ type: 'baking' }, 'type must be one of crafting, smelting, blasting, smoking, campfire, brewing, stonecutting, smithing'],
    [{ type: 'smelting', slots: 'x' }, 'slots must be an array'],
    [{ type: 'stonecutting', slots: [1, 2, 3] }, 'a stonecutting recipe has 2 slots, in this order: input, output'],
    [{ grid: [[], [], [], []] }, 'grid must be an array of up to 3 rows'],
    [{ grid: [['a', 'b', 'c', 'd']] }, 'grid row 1 has more than 3 columns'],
    [{ type: 'smelting', input: 'iron_ore', fuel: 'coal', output: 'iron_ingot' }, 'the fuel slot of a smelting recipe is not set on the recipe itself, leave it empty'],
    [{ type: 'smelting', input: 'iron_ore' }, 'a smelting recipe needs its output slot filled'],
    [{ type: 'smelting', input: 'air', output: 'iron_ingot' }, 'a smelting recipe needs at least one input slot filled'],
    [{ input: 'diamond', type: 'stonecutting', output: 'stick' }, 'slot input: diamond is not a known item. Call search_field_values with kind item to find the right name.'],
    [{ type: 'stonecutting', input: { item: 'iron' }, output: 'stick' }, 'slot input: iron is not a known item. Did you mean iron_ore, iron_ingot?'],
  ];
  for (const [value, error] of refusals) test(error, async () => assert.deepEqual(await recipe(value), { error }));
});

describe('sanitising fields_json', () => {
  const inputs = [
    { id: 'hardness', type: 'decimal', min: 0, max: 50 },
    { id: 'glows', type: 'checkbox' },
    { id: 'triggers', type: 'procedure_list' },
  ];

  test('accepted, rejected, unknown and locked fields', async () => {
    const result = await coercion().aiSanitizeFields(inputs, '{"hardness":"2.5","glows":"yes","triggers":"x","colour":"red"}');
    assert.deepEqual(result, {
      fields: { hardness: '2.5' },
      rejected: ['glows: expected true or false', 'triggers: this field cannot be set by the assistant', 'colour: unknown field'],
    });
  });

  test('malformed arguments throw', async () => {
    const { aiSanitizeFields } = coercion();
    assert.deepEqual(await aiSanitizeFields(inputs, ''), { fields: {}, rejected: [] });
    assert.deepEqual(await aiSanitizeFields(inputs, null), { fields: {}, rejected: [] });
    await assert.rejects(aiSanitizeFields(inputs, '[]'), { message: 'fields_json must be a JSON object.' });
    await assert.rejects(aiSanitizeFields(inputs, '{oops'), { message: 'fields_json must be a JSON object.' });
    const many = Object.fromEntries(Array.from({ length: 121 }, (_, i) => [`f${i}`, 1]));
    await assert.rejects(aiSanitizeFields(inputs, JSON.stringify(many)), { message: 'fields_json holds more than 120 fields.' });
  });
});
