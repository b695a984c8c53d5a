// The element tools' pure parts: effective fields and requirements, schema
// fitting, the companion recipe, review tokens with a fake clock and random
// source, and loot tables from drops.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  buildEffectiveCreateFields,
  buildEffectiveUpdateFields,
  fitElementSchema,
  isMissingElementValue,
  materializePromptDefaults,
  requiredWhenMatches,
  validateElementRequirements,
} from '../../src/assistant/ai-element-validation.js';
import { buildHostRecipePayload, isRecipeHostType, uniqueRecipeName } from '../../src/assistant/ai-recipe-split.js';
import { aiReviewToken, createDeleteReviewStore, createResourceReviewStore } from '../../src/assistant/ai-review-tokens.js';
import { aiBuildLootTable, aiNamespaceItem, lootRegistryName } from '../../src/assistant/ai-loot-table.js';

describe('effective fields and requirements', () => {
  const inputs = [
    { id: 'name', type: 'textbox', required: true },
    { id: 'texture', type: 'texture', required: true, default: '' },
    { id: 'stack', type: 'integer', default: 64, prompt_default: 16 },
    { id: 'glow', type: 'checkbox', default: null },
    { id: 'sound', type: 'sound', required_when: { hasSound: true } },
    { id: 'triggers', type: 'procedure_list', required: true },
    { type: 'textbox', default: 'no id' },
  ];

  test('defaults, stored values and the patch lay over each other', () => {
    assert.deepEqual(materializePromptDefaults(inputs), { texture: '', stack: 16, glow: null });
    assert.deepEqual(buildEffectiveCreateFields(inputs, { stack: '8' }), { texture: '', stack: '8', glow: null });
    assert.deepEqual(buildEffectiveCreateFields(inputs, ['x']), { texture: '', stack: 16, glow: null });
    assert.deepEqual(buildEffectiveUpdateFields(inputs, { stack: '32', other: 1 }, { glow: true }), { texture: '', stack: '32', glow: true, other: 1 });
  });

  test('required_when and missing values', () => {
    assert.equal(requiredWhenMatches({ hasSound: true }, { hasSound: true }), true);
    assert.equal(requiredWhenMatches({ hasSound: true }, { hasSound: 'true' }), false);
    assert.equal(requiredWhenMatches([], {}), false);
    for (const [fields, missing] of [[{}, true], [{ a: null }, true], [{ a: '  ' }, true], [{ a: 0 }, false], [{ a: false }, false]]) {
      assert.equal(isMissingElementValue(fields, 'a'), missing, JSON.stringify(fields));
    }
  });

  test('missing and invalid fields, with the settable test and the texture check', async () => {
    const isSettable = (input) => input.type !== 'procedure_list';
    const validateTexture = async (input, name) => (name === 'ruby' ? { value: name } : { error: 'that texture is not in the project' });
    assert.deepEqual(await validateElementRequirements(inputs, { name: 'X', hasSound: true }, { isSettable, validateTexture }),
      { missing: ['texture', 'sound'], invalid: [] });
    assert.deepEqual(await validateElementRequirements(inputs, { name: 'X', texture: ' gone ' }, { isSettable, validateTexture }),
      { missing: [], invalid: [{ id: 'texture', error: 'that texture is not in the project' }] });
    assert.deepEqual((await validateElementRequirements(inputs, {})).missing, ['name', 'texture', 'triggers']);
  });

  test('a texture per face: each face is checked, a field the change leaves alone is not', async () => {
    const checked = [];
    const validateTexture = async (input, name) => {
      checked.push(name);
      return name === 'gone' ? { error: 'that texture is not in the project' } : { value: name };
    };
    const faces = (top, side) => ({ top, left: side, front: side, right: side, back: side, bottom: '' });
    const run = (fields, checkTextures) => validateElementRequirements(inputs, { name: 'X', ...fields }, { isSettable: () => true, validateTexture, checkTextures });
    assert.deepEqual(await run({ texture: faces('ruby', 'ruby_side') }), { missing: ['triggers'], invalid: [] });
    assert.deepEqual(checked, ['ruby', 'ruby_side']);
    assert.deepEqual((await run({ texture: faces('ruby', 'gone') })).invalid, [{ id: 'texture', error: 'that texture is not in the project' }]);
    assert.deepEqual((await run({ texture: faces('', '') })).missing, ['texture', 'triggers'], 'no face named is no texture');
    checked.length = 0;
    assert.deepEqual((await run({ texture: faces('gone', 'gone') }, ['name'])).invalid, [], 'a stored texture the change leaves alone');
    assert.deepEqual(checked, []);
  });
});

describe('schema fitting', () => {
  const field = (i, description, example) => ({ id: `f${i}`, type: 'textbox', description, example });
  test('a schema that fits comes back unchanged', () => {
    const schema = { element_type: 'item', fields: [field(1, 'short', 'e')] };
    assert.deepEqual(fitElementSchema(schema, 22528), schema);
  });
  test('examples go first, then descriptions shrink step by step', () => {
    const schema = { element_type: 'item', fields: Array.from({ length: 40 }, (_, i) => field(i, 'd'.repeat(300), 'e'.repeat(200))) };
    const size = (s) => JSON.stringify(s).length;
    const noExamples = fitElementSchema(schema, size(schema) - 1);
    assert.ok(noExamples.fields.every((f) => !('example' in f) && f.description.length === 300));
    const sizeAt = (limit) => size({ ...schema, fields: schema.fields.map(({ example, ...f }) => ({ ...f, description: f.description.slice(0, limit) })) });
    const cut = fitElementSchema(schema, sizeAt(160));
    assert.ok(cut.fields.every((f) => f.description.length === 160));
    const tight = fitElementSchema(schema, sizeAt(60));
    assert.ok(tight.fields.every((f) => f.description.length === 60));
    assert.ok(fitElementSchema(schema, sizeAt(60) - 1).fields.every((f) => !('description' in f)));
    const none = fitElementSchema(schema, 100);
    assert.ok(none.fields.every((f) => !('description' in f)));
    assert.equal(schema.fields[0].example.length, 200, 'the original is not changed');
  });
});

describe('companion recipes', () => {
  test('host types', () => {
    for (const [type, host] of [['item', true], [' Ranged-Item ', true], ['music disc', true], ['biome', false], [null, false]]) {
      assert.equal(isRecipeHostType(type), host, String(type));
    }
  });
  test('payload', () => {
    assert.deepEqual(buildHostRecipePayload('{"type":"crafting","grid":[["ruby"]]}', 'Ruby'), { value: { type: 'crafting', grid: [['ruby']], output: 'CUSTOM:Ruby' } });
    assert.deepEqual(buildHostRecipePayload({ type: 'smithing', result: 'x' }, 'Ruby'), { value: { type: 'smithing', result: 'x' } });
    assert.deepEqual(buildHostRecipePayload({ output: '' }, 'Ruby'), { value: { output: 'CUSTOM:Ruby' } });
    assert.deepEqual(buildHostRecipePayload('  ', 'Ruby'), { error: 'recipe_json is empty' });
    assert.deepEqual(buildHostRecipePayload('[1]', 'Ruby'), { error: 'recipe_json must be a JSON object describing the recipe' });
    assert.deepEqual(buildHostRecipePayload('{x', 'Ruby'), { error: 'recipe_json must be a JSON object describing the recipe' });
  });
  test('names', () => {
    assert.equal(uniqueRecipeName('Ruby', ['Sapphire']), 'RubyRecipe');
    assert.equal(uniqueRecipeName('Ruby', ['rubyrecipe', 'RubyRecipe2']), 'RubyRecipe3');
    const all = ['RubyRecipe', ...Array.from({ length: 998 }, (_, i) => `RubyRecipe${i + 2}`)];
    assert.equal(uniqueRecipeName('Ruby', all), 'RubyRecipe');
  });
});

describe('review tokens', () => {
  const fixture = () => {
    let clock = 1_000_000;
    let counter = 0;
    const randomBytes = (n) => Uint8Array.from({ length: n }, (_, i) => (i === n - 1 ? counter++ : i * 17) & 0xff);
    const options = { now: () => clock, randomBytes };
    return { options, tick: (ms) => { clock += ms; } };
  };
  const project = { modid: 'ruby', folder: '/w/ruby' };

  test('tokens are 32 lower-case hex digits', () => {
    assert.equal(aiReviewToken(() => Uint8Array.from([0, 1, 255, 16, ...Array(12).fill(171)])), `0001ff10${'ab'.repeat(12)}`);
  });

  test('spent once, bound to the element and project, two minutes, eight kept', () => {
    const { options, tick } = fixture();
    const store = createDeleteReviewStore(options);
    const token = store.issue(project, { name: 'RubySword' });
    assert.equal(store.spend(` ${token} `, project, { name: 'rubysword' }), '');
    assert.match(store.spend(token, project, { name: 'RubySword' }), /^That confirm_token is unknown, already used or expired, so nothing was deleted\./);

    const other = store.issue(project, { name: 'A' });
    assert.equal(store.spend(other, project, { name: 'B' }), 'That confirm_token was issued for a different element, so B was not deleted. Review B itself before confirming it.');
    assert.match(store.spend(other, project, { name: 'A' }), /unknown, already used or expired/, 'a refused token is spent too');

    const moved = store.issue(project, { name: 'A' });
    assert.match(store.spend(moved, { modid: 'ruby', folder: '/w/other' }, { name: 'A' }), /different element/);

    const late = store.issue(project, { name: 'A' });
    tick(120_000);
    assert.match(store.spend(late, project, { name: 'A' }), /unknown/);

    const first = store.issue(project, { name: 'A' });
    const rest = Array.from({ length: 8 }, () => store.issue(project, { name: 'A' }));
    assert.equal(store.size, 8);
    assert.match(store.spend(first, project, { name: 'A' }), /unknown/);
    assert.equal(store.spend(rest[0], project, { name: 'A' }), '');
    assert.equal(store.spend(rest[0].toUpperCase(), project, { name: 'A' }).length > 0, true, 'tokens compare exactly');
  });

  test('resource reviews bind the kind and texture type, and the stores never share tokens', () => {
    const { options } = fixture();
    const elements = createDeleteReviewStore(options);
    const resources = createResourceReviewStore(options);
    const token = resources.issue(project, { name: 'ruby', kind: 'texture', textureType: 'item' });
    assert.match(elements.spend(token, project, { name: 'ruby' }), /nothing was deleted/);
    const again = resources.issue(project, { name: 'ruby', kind: 'texture', textureType: 'item' });
    assert.equal(resources.spend(again, project, { name: 'ruby', kind: 'texture', textureType: 'block' }),
      'That confirm_token was issued for a different resource, so ruby was not removed. Review ruby itself before confirming it.');
    const third = resources.issue(project, { name: 'ruby', kind: 'texture', textureType: 'item' });
    resources.clear();
    assert.match(resources.spend(third, project, { name: 'ruby', kind: 'texture', textureType: 'item' }), /nothing was removed/);
  });
});

describe('loot tables', () => {
  const entries = (drops) => JSON.parse(aiBuildLootTable(drops, 'chest').value).pools[0].entries;
  test('counts, weights and chances', () => {
    assert.deepEqual(entries([{ item: 'Diamond Block', min: 3 }]), [{ type: 'minecraft:item', name: 'minecraft:diamond_block', functions: [{ function: 'minecraft:set_count', count: 3 }] }]);
    assert.deepEqual(entries([{ item: 'x', min: 2, max: '1' }])[0].functions, [{ function: 'minecraft:set_count', count: { type: 'minecraft:uniform', min: 1, max: 2 } }]);
    assert.deepEqual(entries([{ item: 'x', min: 1, max: 1, chance: 1, weight: 1 }]), [{ type: 'minecraft:item', name: 'minecraft:x' }]);
    assert.deepEqual(entries([{ item: 'CUSTOM:Ruby', weight: 2.6, chance: 0.5 }]), [{ type: 'minecraft:item', name: 'CUSTOM:Ruby', weight: 3, conditions: [{ condition: 'minecraft:random_chance', chance: 0.5 }] }]);
    assert.deepEqual(aiBuildLootTable([{ item: ' ' }], 'chest'), { error: 'every drop needs an item.' });
    assert.deepEqual(aiBuildLootTable(['x'], 'chest'), { error: 'every drop needs an item.' });
  });
  test('the table text is compact JSON; names', () => {
    assert.equal(aiBuildLootTable([{ item: 'stone' }], 'block').value, '{"type":"minecraft:block","pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:stone"}]}]}');
    assert.equal(lootRegistryName('DiamondChestLoot'), 'diamond_chest_loot');
    assert.equal(aiNamespaceItem('mymod:gem'), 'mymod:gem');
  });
});

describe('the workspace listing', () => {
  test('a listing too large for one result loses entries from the end and says how many', async () => {
    const { fitWorkspaceListing } = await import('../../src/assistant/ai-workspace-tools.js');
    const element = (i) => ({ name: `Element${i}_${'x'.repeat(120)}`, type: 'item', registry_name: `element_${i}` });
    const listing = { modid: 'm', generator: 'g', elements: Array.from({ length: 150 }, (_, i) => element(i)), textures: [{ name: 't', type: 'item' }], elements_total: 200, textures_total: 1 };
    const fitted = fitWorkspaceListing(listing, 8000);
    assert.ok(new TextEncoder().encode(JSON.stringify(fitted)).length <= 8000);
    assert.equal(fitted.elements[0].name, listing.elements[0].name, 'the front of the list stays');
    assert.equal(fitted.truncated, true);
    assert.equal(fitted.elements_left_out, 200 - fitted.elements.length);
    assert.equal(fitted.textures_left_out, 0);
    const small = fitWorkspaceListing({ ...listing, elements: listing.elements.slice(0, 2), elements_total: 2 });
    assert.deepEqual([small.truncated, small.elements.length, 'elements_left_out' in small], [false, 2, false]);
  });
});
