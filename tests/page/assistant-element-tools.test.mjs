// The assistant's element tools off their main paths, in Chromium through the
// pagehost against the stand-in engine, the test playing the model: blocks
// the editor made, loot tables, brewing recipes, large delete reviews, creates
// the engine fails, creative tabs, the planner and the vanilla lookup.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { engineControl, startStack } from './harness.mjs';
import { chatModel, chatTurns } from './chat-model.mjs';
import { openProjectSignedIn, recordCommands, seedProject } from './session.mjs';

const MODID = 'element_mod';
// A 1x1 PNG: the stand-in engine lists a texture by its file.
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082', 'hex');
const SIX_FACES = { top: 'ruby_block', left: 'ruby_block', front: 'ruby_front', right: 'ruby_block', back: 'ruby_block', bottom: '' };

function seed(stack) {
  const block = JSON.parse(fs.readFileSync(path.join(process.cwd(), 'src', 'element-configs', 'block.json'), 'utf8'));
  return seedProject(stack, MODID, {
    textures: [['block', 'ruby_block', PNG], ['block', 'ruby_front', PNG], ['item', 'ruby_gem', PNG]],
    elements: [
      // As the block form saves it: one texture per face.
      ['Pedestal', 'block', 'Block', 'pedestal', { name: 'Pedestal', texture: SIX_FACES, hardness: '2' }],
      ['Sapphire', 'item', 'Item', 'sapphire', { name: 'Sapphire', texture: 'ruby_gem' }],
      ['RubyPick', 'tool', 'Tool', 'rubypick', { name: 'Ruby Pick', creativeTab: 'TOOLS' }],
      // Every field of the form holds a long text: its review is far over one result.
      ['Crate', 'block', 'Block', 'crate', Object.fromEntries(block.inputs.map((input) => [input.id, `${input.id} `.repeat(80)]))],
    ],
  });
}

describe('assistant element tools off the main path', () => {
  let stack;
  let model;
  let chat;
  let folder;
  let engine;
  const stored = (name) => {
    const file = path.join(folder, 'elements', `${name}.json`);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
  };
  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((x) => x.cmd === c).length, cmd);

  before(async () => {
    engine = engineControl('velmora-element-tools-');
    stack = await startStack({ viewport: { width: 1280, height: 800 }, env: engine.env });
    model = chatModel(stack.service.url);
    chat = chatTurns(stack, model);
    await model.play({ waitMs: 60000 });
    await stack.page.addInitScript(recordCommands);
    folder = seed(stack);
    await openProjectSignedIn(stack, { modid: MODID });
    await stack.page.locator('.element-card-item[data-name="Crate"]').waitFor({ timeout: 20000 });
  });
  beforeEach(() => chat.reset());
  after(async () => {
    await stack?.close();
    engine?.remove();
  });

  test('a block the editor made, with a texture per face, takes a change; a new texture is still checked', async () => {
    await chat.send('Make the pedestal harder.');
    let { next, results } = await chat.round(await model.next(), [
      ['update_mod_element', { name: 'Pedestal', fields_json: { hardness: 4 } }],
      ['update_mod_element', { name: 'Pedestal', fields_json: { texture: 'no_such_texture' } }],
    ]);
    const [harder, wrong] = results;
    assert.deepEqual([harder.updated, harder.applied_fields], [true, ['hardness']], JSON.stringify(harder));
    assert.deepEqual(stored('Pedestal').fields.texture, SIX_FACES, 'the faces stay as the editor saved them');
    assert.equal(stored('Pedestal').fields.hardness, '4');
    assert.equal(wrong.updated, undefined);
    assert.ok(wrong.rejected_fields.some((reason) => reason.startsWith('texture: that texture is not in the project')), JSON.stringify(wrong));
    await chat.end(next);
  });

  test('a loot table of four weighted drops is written whole; one that cannot fit is refused, never made empty', async () => {
    const drops = [
      { item: 'diamond', min: 1, max: 3, weight: 2, chance: 0.5 },
      { item: 'Gold Ingot', min: 2, max: 5, weight: 5, chance: 0.75 },
      { item: 'emerald', min: 1, max: 2, weight: 3, chance: 0.25 },
      { item: 'CUSTOM:Sapphire', min: 1, max: 4, weight: 4, chance: 0.9 },
    ];
    await chat.send('Add a treasure chest loot table.');
    let { next, results } = await chat.round(await model.next(), [
      ['loot_table_author', { name: 'TreasureLoot', loot_type: 'Chest', drops }],
      ['loot_table_author', { name: 'HugeLoot', drops: JSON.stringify(Array.from({ length: 30 }, (_, i) => ({ item: `item_number_${i}`, min: 1, max: 64, weight: 10, chance: 0.5 }))) }],
    ]);
    const [made, huge] = results;
    assert.deepEqual([made.created, made.loot_type, made.rejected_fields], [true, 'chest', []], JSON.stringify(made));
    const table = stored('TreasureLoot');
    assert.deepEqual([table.type, table.fields.name, table.fields.type], ['loottable', 'treasure_loot', 'chest']);
    // Read back as the editor reads an element.
    const back = await stack.invoke('get_element', { modid: MODID, folder, name: 'TreasureLoot' });
    assert.equal(back.ok, true, JSON.stringify(back));
    const entries = JSON.parse(back.value.fields.jsonCode).pools[0].entries;
    assert.deepEqual(entries.map((entry) => [entry.name, entry.weight, entry.functions[0].count.max, entry.conditions[0].chance]), [
      ['minecraft:diamond', 2, 3, 0.5], ['minecraft:gold_ingot', 5, 5, 0.75], ['minecraft:emerald', 3, 2, 0.25], ['CUSTOM:Sapphire', 4, 4, 0.9],
    ]);
    assert.equal(back.value.fields.jsonCode, table.fields.jsonCode);
    assert.equal(huge.created, undefined);
    assert.match(huge.error, /^This loot table is \d+ characters of JSON, and a loot table holds at most 2000\. /);
    assert.equal(stored('HugeLoot'), null, 'nothing was created');
    await chat.end(next);
  });

  test('brewing: a potion given as potion2 or potion3 is the recipe\'s potion; two different potions are refused', async () => {
    const brew = (potions) => ({ name: 'brew', recipeData: { type: 'brewing', ...potions, ingredient: 'nether_wart', output: 'CUSTOM:Sapphire' } });
    await chat.send('Brew sapphires.');
    let { next, results } = await chat.round(await model.next(), [
      ['create_mod_element', { element_type: 'recipe', name: 'BrewTwo', fields_json: brew({ potion2: 'potion' }) }],
      ['create_mod_element', { element_type: 'recipe', name: 'BrewThree', fields_json: brew({ potion3: 'splash_potion', potion1: null }) }],
      ['create_mod_element', { element_type: 'recipe', name: 'BrewMixed', fields_json: brew({ potion1: 'potion', potion2: 'splash_potion' }) }],
    ]);
    const [two, three, mixed] = results;
    assert.equal(two.created, true, JSON.stringify(two));
    assert.equal(three.created, true, JSON.stringify(three));
    for (const [name, potion] of [['BrewTwo', 'potion'], ['BrewThree', 'splash_potion']]) {
      const { fields } = stored(name);
      assert.deepEqual([fields.recipeType, fields.brewingInputStack, fields.brewingIngredientStack, fields.brewingReturnStack],
        ['Brewing', potion, 'nether_wart', 'CUSTOM:Sapphire'], name);
    }
    assert.ok(mixed.rejected_fields.some((reason) => /^recipeData: a brewing recipe brews its three potions from one potion/.test(reason)), JSON.stringify(mixed));
    await chat.end(next);
  });

  test('a delete review too large for one result keeps its token and the element; the delete then goes through', async () => {
    await chat.send('Delete the crate.');
    let { next, results } = await chat.round(await model.next(), [['delete_mod_element', { name: 'Crate' }]]);
    const [review] = results;
    assert.ok(Buffer.byteLength(JSON.stringify(review)) <= 22 * 1024, 'the review fits one result');
    assert.deepEqual([review.deleted, review.confirmation_required, review.name, review.element_type, review.registry_name],
      [false, true, 'Crate', 'block', 'crate'], JSON.stringify(review).slice(0, 400));
    assert.match(review.confirm_token, /^[0-9a-f]{32}$/);
    assert.match(review.instructions, /^Nothing has been deleted\. Check that Crate /);
    assert.ok(Object.keys(review.fields).length > 0, 'some of the values are still shown');
    assert.ok(typeof review.trimmed === 'string' && review.trimmed.includes('fields'), JSON.stringify(review.trimmed));
    ({ next, results } = await chat.round(next, [['delete_mod_element', { name: 'Crate', confirm_token: review.confirm_token }]]));
    assert.equal(results[0].deleted, true, JSON.stringify(results[0]));
    assert.equal(stored('Crate'), null);
    await chat.end(next);
  });

  test('creates and tab changes the engine fails part way still reload the elements when the turn ends', async () => {
    const { page } = stack;
    engine.faults({
      create_element: { lines: ['{"type":"error","message":"disk full"}'] },
      update_element: { lines: ['{"type":"error","message":"disk full"}'] },
    });
    try {
      await chat.send('Add an opal.');
      let request = await model.next();
      // The engine wrote the element before it failed.
      fs.writeFileSync(path.join(folder, 'elements', 'Opal.json'),
        JSON.stringify({ name: 'Opal', type: 'item', subtype: 'Item', registry_name: 'opal', fields: { name: 'Opal', texture: 'ruby_gem' } }));
      let before = await calls('list_elements');
      let { next, results } = await chat.round(request, [
        ['batch_create_elements', { elements: [{ element_type: 'item', name: 'Opal', fields_json: { name: 'Opal', texture: 'ruby_gem' } }] }],
      ]);
      assert.deepEqual([results[0].created_count, results[0].failed_count], [0, 1], JSON.stringify(results[0]));
      assert.match(results[0].results[0].error, /disk full/i);
      assert.equal(await calls('list_elements'), before, 'nothing reloads while the turn runs');
      await chat.end(next);
      await page.locator('.element-card-item[data-name="Opal"]').waitFor({ timeout: 10000 });

      await chat.send('Put the pick in the combat tab.');
      request = await model.next();
      before = await calls('list_elements');
      ({ next, results } = await chat.round(request, [['creative_tab_manager', { action: 'assign', name: 'COMBAT', items: ['RubyPick'] }]]));
      assert.equal(results[0].assigned_count, 0, JSON.stringify(results[0]));
      assert.match(results[0].results[0].error, /disk full/i);
      await chat.end(next);
      await page.waitForFunction((count) => window.__calls.filter((x) => x.cmd === 'list_elements').length > count, before, { timeout: 10000 });
    } finally {
      engine.faults({});
    }
  });

  test('creative tabs: one is made, project and game tabs are assigned, elements without a tab field are named', async () => {
    await chat.send('Make a gems tab and sort things into tabs.');
    let { next, results } = await chat.round(await model.next(), [
      ['creative_tab_manager', { action: 'create', name: 'Gems', display_name: 'Shiny Gems', icon: 'diamond', show_search: 'false' }],
      ['creative_tab_manager', { action: 'assign', name: 'gems', items: '["RubyPick","Sapphire","Nothing"]' }],
      ['creative_tab_manager', { action: 'assign', name: 'TOOLS', items: 'RubyPick' }],
      ['creative_tab_manager', { action: 'rename', name: 'Gems' }],
    ]);
    const [created, toProject, toGame, badAction] = results;
    assert.deepEqual([created.created, created.element_type], [true, 'creative_tab'], JSON.stringify(created));
    assert.deepEqual(stored('Gems').fields, { ...stored('Gems').fields, name: 'Shiny Gems', icon: 'diamond', showSearch: false });
    assert.deepEqual(toProject, {
      tab: 'CUSTOM:Gems',
      assigned_count: 1,
      results: [
        { name: 'RubyPick', assigned: true },
        { name: 'Sapphire', assigned: false, error: 'Item has no creative tab field' },
        { name: 'Nothing', assigned: false, error: 'no element with this name' },
      ],
      mutated_domain: 'elements',
    });
    assert.deepEqual([toGame.tab, toGame.assigned_count], ['TOOLS', 1]);
    assert.equal(stored('RubyPick').fields.creativeTab, 'TOOLS');
    assert.equal(stored('RubyPick').fields.name, 'Ruby Pick', 'the other fields stay');
    assert.equal(badAction.error, 'action must be create or assign.');
    await chat.end(next);
  });

  test('the planner orders a plan and names its problems; the vanilla lookup finds game and project names', async () => {
    await chat.send('Plan a gem mod.');
    let { next, results } = await chat.round(await model.next(), [
      ['mod_blueprint_planner', { elements: JSON.stringify([
        { element_type: 'recipe', name: 'GemRecipe' },
        { element_type: 'item', name: 'Garnet', note: 'a red gem' },
        { element_type: 'creative_tab', name: 'GemTab' },
        { element_type: 'block', name: 'garnet' },
        { element_type: 'spaceship', name: 'Sapphire' },
      ]) }],
      ['vanilla_registry_lookup', { query: 'oak log', kind: 'block', limit: 3 }],
      ['vanilla_registry_lookup', { query: 'sapphire', kind: 'entity' }],
      ['vanilla_registry_lookup', { query: 'anvil land', kind: 'sound' }],
      ['vanilla_registry_lookup', { query: '  ' }],
    ]);
    const [plan, block, project, sound, empty] = results;
    assert.deepEqual(plan.build_order.map((row) => [row.element_type, row.name, row.ok, row.issues ?? []]), [
      ['creative_tab', 'GemTab', true, []],
      ['item', 'Garnet', true, []],
      ['block', 'garnet', false, ['name repeats element 2 in this plan']],
      ['spaceship', 'Sapphire', false, ['element_type spaceship is not a supported type', 'an element with this name already exists in the project']],
      ['recipe', 'GemRecipe', true, []],
    ]);
    assert.deepEqual([plan.planned_count, plan.ok_count, plan.problem_count, plan.textures_needed], [5, 3, 2, 2]);
    assert.equal(plan.build_order[1].note, 'a red gem');
    assert.deepEqual([block.kind, block.resolved, block.is_block, block.matches.length], ['block', 'oak_log', true, 3], JSON.stringify(block));
    assert.ok(block.matches.every((match) => match.is_block));
    assert.deepEqual([project.kind, project.resolved, project.is_block], ['item', 'CUSTOM:Sapphire', false], JSON.stringify(project));
    assert.equal(sound.kind, 'sound');
    assert.ok(sound.matches.some((match) => match.value === 'block.anvil.land'), JSON.stringify(sound));
    assert.equal(empty.error, 'query is required: the thing to look up, in plain words or as an id.');
    assert.equal(stored('Garnet'), null, 'a plan creates nothing');
    await chat.end(next);
  });

  test('a message sent while the project is still opening tells the model its elements', async () => {
    const { page } = stack;
    await page.locator('#btn-editor-back').click();
    engine.faults({ list_elements: { lines: [{ delay_ms: 1500 }], reply: true } });
    try {
      await page.locator(`.project-item[data-modid="${MODID}"]`).click();
      await page.locator('#editor-view.active').waitFor();
      await chat.send('What is in my project?');
      const request = await model.next();
      const files = fs.readdirSync(path.join(folder, 'elements')).filter((name) => name.endsWith('.json'));
      assert.equal(request.body.project.element_count, files.length);
      await chat.end(request);
    } finally {
      engine.faults({});
    }
  });
});
