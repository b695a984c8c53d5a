// The assistant's project tools in Chromium through the pagehost against the
// stand-in engine, the test playing the model: reading a form, creating
// elements singly and in a batch with a companion recipe, editing one,
// deleting one in two steps, adding custom code from a template and removing
// a texture, all through the same commands as the user's own actions.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { renderCodeTemplate } from '../../src/code/ai-code-template.js';
import { ROOT, startStack } from './harness.mjs';
import { callTool, chatModel, say } from './chat-model.mjs';
import { openProjectSignedIn, recordCommands, seedProject } from './session.mjs';

const MODID = 'tool_mod';
const OTHER = 'other_mod';
// A 16x16 red PNG written here: the textures the project already has.
function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k += 1) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}
function chunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const out = Buffer.alloc(8 + data.length + 4);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
}
const PNG = (() => {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(16, 0);
  header.writeUInt32BE(16, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array(16).fill([200, 30, 30]).flat())]);
  const pixels = zlib.deflateSync(Buffer.concat(Array(16).fill(row)));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', pixels), chunk('IEND', Buffer.alloc(0))]);
})();

function seed(stack) {
  const folder = seedProject(stack, MODID);
  const textures = path.join(folder, 'src', 'main', 'resources', 'assets', MODID, 'textures');
  for (const [type, name] of [['block', 'ruby_block'], ['item', 'ruby_gem'], ['item', 'old_gem']]) {
    fs.mkdirSync(path.join(textures, type), { recursive: true });
    fs.writeFileSync(path.join(textures, type, `${name}.png`), PNG);
  }
  fs.writeFileSync(path.join(folder, 'elements', 'Sapphire.json'), JSON.stringify({
    name: 'Sapphire', type: 'item', subtype: 'Item', registry_name: 'sapphire',
    fields: { name: 'Sapphire', texture: 'ruby_gem', stackSize: '64', rarity: 'COMMON' },
  }));
  seedProject(stack, OTHER);
  return folder;
}

describe('assistant project tools', () => {
  let stack;
  let model;
  let folder;
  const storedElement = (name) => {
    const file = path.join(folder, 'elements', `${name}.json`);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
  };
  const lastTurn = () => stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last();

  async function send(text) {
    const { page } = stack;
    await page.locator('#ai-chat-input:not([disabled])').waitFor();
    await page.locator('#ai-chat-input').fill(text);
    await page.locator('#ai-chat-input').press('Enter');
  }

  // One model round: answer the waiting request with these tool calls and
  // hand back the results the page sends in the next request, by call id.
  async function round(request, calls) {
    await model.answer(request.id, calls.map(([name, args], i) => callTool(name, args, { id: `c${i}` })));
    const next = await model.next({ timeoutMs: 30000 });
    const results = next.body.messages.at(-1).parts.map((part) => part.functionResponse.response);
    return { next, results };
  }

  async function endTurn(request) {
    await model.answer(request.id, [say('Done.')]);
    await lastTurn().locator('.chat-bubble.is-streaming').waitFor({ state: 'detached' }).catch(() => {});
    await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
  }

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    model = chatModel(stack.service.url);
    await model.play({ waitMs: 60000 });
    await stack.page.addInitScript(recordCommands);
    folder = seed(stack);
    await openProjectSignedIn(stack, { modid: MODID });
    await stack.page.locator('.element-card-item[data-name="Sapphire"]').waitFor({ timeout: 20000 });
    // Console lines are written into the console window.
    await stack.page.locator('#btn-game-console').click();
  });
  after(async () => { await stack?.close(); });

  test('a form is read; an Item without fields is refused with what it needs', async () => {
    await send('Make me a ruby item.');
    let request = await model.next();
    let { next, results } = await round(request, [['get_element_schema', { element_type: 'Item' }], ['create_mod_element', { element_type: 'item', name: 'Ruby' }]]);
    const [schema, refused] = results;
    assert.equal(schema.element_type, 'Item');
    const texture = schema.fields.find((field) => field.id === 'texture');
    assert.deepEqual([texture.type, texture.required], ['texture', true]);
    assert.ok(typeof schema.value_types === 'object');
    assert.deepEqual(refused.missing_fields, ['name', 'texture']);
    assert.equal(refused.needs_texture, true);
    assert.match(refused.error, /^These required fields are missing or invalid: name, texture\.$/);
    assert.equal(storedElement('Ruby'), null, 'nothing was created');
    request = next;
    ({ next, results } = await round(request, [['search_field_values', { kind: 'texture', query: 'ruby' }]]));
    assert.deepEqual(results[0].matches.map((m) => m.value).sort(), ['ruby_block', 'ruby_gem']);
    await endTurn(next);
  });

  test('a batch creates a Block and its recipe; edits keep the other fields; an open window refuses the edit', async () => {
    const { page } = stack;
    await send('Add a ruby block with a recipe, and make Sapphire rare.');
    let request = await model.next();
    let { next, results } = await round(request, [['batch_create_elements', {
      elements: [{
        element_type: 'block',
        name: 'RubyBlock',
        fields_json: { name: 'Ruby Block', texture: 'ruby_block', hardness: '5' },
        recipe_json: { type: 'crafting', grid: [['CUSTOM:Sapphire', 'CUSTOM:Sapphire'], ['CUSTOM:Sapphire', 'CUSTOM:Sapphire']] },
      }],
    }]]);
    const [batch] = results;
    assert.deepEqual([batch.created_count, batch.failed_count], [1, 0], JSON.stringify(batch));
    assert.deepEqual([batch.results[0].name, batch.results[0].recipe_created], ['RubyBlock', true]);
    const block = storedElement('RubyBlock');
    assert.equal(block.type, 'block');
    const recipe = storedElement('RubyBlockRecipe');
    assert.equal(recipe.type, 'recipe');
    assert.equal(recipe.fields.recipeType, 'Crafting');
    assert.equal(recipe.fields.recipeReturnStack, 'CUSTOM:RubyBlock');
    assert.deepEqual(recipe.fields.recipeSlots.map((slot) => slot || ''),
      ['CUSTOM:Sapphire', 'CUSTOM:Sapphire', '', 'CUSTOM:Sapphire', 'CUSTOM:Sapphire', '', '', '', '']);

    request = next;
    ({ next, results } = await round(request, [['update_mod_element', { name: 'sapphire', fields_json: '{"rarity":"rare"}' }]]));
    assert.deepEqual([results[0].updated, results[0].applied_fields], [true, ['rarity']], JSON.stringify(results[0]));
    const sapphire = storedElement('Sapphire');
    assert.equal(sapphire.fields.rarity, 'RARE');
    assert.equal(sapphire.fields.texture, 'ruby_gem', 'the other fields travel with the change');
    assert.equal(sapphire.fields.stackSize, '64');

    await page.locator('.element-card-item[data-name="Sapphire"]').click();
    await page.locator('.app-subwindow').first().waitFor();
    request = next;
    ({ next, results } = await round(request, [['update_mod_element', { name: 'Sapphire', fields_json: { rarity: 'EPIC' } }]]));
    assert.equal(results[0].error, 'Sapphire is open in the editor. Ask the user to close that tab, then try again.');
    assert.equal(storedElement('Sapphire').fields.rarity, 'RARE');
    await page.locator('.app-subwindow .subwindow-btn-discard').click();
    await endTurn(next);
  });

  test('a delete needs the review token; a token from before a project switch is refused', async () => {
    const { page } = stack;
    await send('Remove RubyBlockRecipe.');
    let request = await model.next();
    let { next, results } = await round(request, [['delete_mod_element', { name: 'RubyBlockRecipe' }]]);
    const review = results[0];
    assert.deepEqual([review.deleted, review.confirmation_required], [false, true]);
    assert.match(review.confirm_token, /^[0-9a-f]{32}$/);
    assert.match(review.instructions, /^Nothing has been deleted\. Check that RubyBlockRecipe /);
    request = next;
    ({ next, results } = await round(request, [['delete_mod_element', { name: 'RubyBlockRecipe', confirm_token: review.confirm_token }]]));
    assert.equal(results[0].deleted, true);
    assert.equal(storedElement('RubyBlockRecipe'), null);
    await page.locator('.element-card-item[data-name="RubyBlockRecipe"]').waitFor({ state: 'detached' });
    request = next;
    ({ next, results } = await round(request, [['delete_mod_element', { name: 'Sapphire' }]]));
    const stale = results[0].confirm_token;
    await endTurn(next);

    // Another project, then back: the review no longer counts.
    await page.locator('#btn-editor-back').click();
    await page.locator(`.project-item[data-modid="${OTHER}"]`).click();
    await page.locator('#editor-view.active').waitFor();
    await page.locator('#btn-editor-back').click();
    await page.locator(`.project-item[data-modid="${MODID}"]`).click();
    await page.locator('.element-card-item[data-name="Sapphire"]').waitFor({ timeout: 20000 });
    await send('Go ahead and delete Sapphire.');
    request = await model.next();
    ({ next, results } = await round(request, [['delete_mod_element', { name: 'Sapphire', confirm_token: stale }]]));
    assert.equal(results[0].deleted, false);
    assert.match(results[0].error, /^That confirm_token is unknown, already used or expired/);
    assert.ok(storedElement('Sapphire'));
    await endTurn(next);
  });

  test('custom code from a template, a texture removed in two steps, and the turn reloads the view', async () => {
    const { page } = stack;
    await page.locator('#btn-game-console').click();
    await send('Add an igniter and drop the old gem texture.');
    let request = await model.next();
    let { next, results } = await round(request, [
      ['apply_code_template', { template_id: 'flint_and_steel_item', name: 'Igniter', fields_json: { item: 'CUSTOM:Sapphire', durability: 3 } }],
      ['create_mod_element', { element_type: 'item', name: 'Topaz', fields_json: { name: 'Topaz', texture: 'ruby_gem' } }],
      ['update_mod_element', { name: 'Topaz', fields_json: { rarity: 'uncommon' } }],
      ['remove_resource', { name: 'old_gem' }],
    ]);
    const [applied, created, updated, review] = results;
    assert.deepEqual([applied.created, applied.element_type, applied.template_id], [true, 'code', 'flint_and_steel_item'], JSON.stringify(applied));
    const template = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'code-templates', 'flint_and_steel_item.json'), 'utf8'));
    const values = { item: 'CUSTOM:Sapphire', targetBlocks: { mode: 'all', blocks: [] }, durability: '3', sound: 'item.flintandsteel.use' };
    const expected = renderCodeTemplate(template, values, 'Igniter', { modid: MODID, generator: 'neoforge-1.21.1', resolveCustom: () => 'sapphire' });
    const igniter = storedElement('Igniter');
    assert.deepEqual([igniter.type, igniter.fields.code], ['code', expected]);
    assert.equal(created.created, true);
    assert.equal(updated.updated, true);
    assert.deepEqual([review.confirmation_required, review.resource_kind, review.texture_type], [true, 'texture', 'item']);

    request = next;
    ({ next, results } = await round(request, [
      ['remove_resource', { name: 'old_gem', confirm_token: review.confirm_token }],
      ['delete_mod_element', { name: 'Topaz' }],
    ]));
    assert.equal(results[0].removed, true, JSON.stringify(results[0]));
    const gone = path.join(folder, 'src', 'main', 'resources', 'assets', MODID, 'textures', 'item', 'old_gem.png');
    assert.equal(fs.existsSync(gone), false);
    request = next;
    ({ next, results } = await round(request, [['delete_mod_element', { name: 'Topaz', confirm_token: results[1].confirm_token }]]));
    assert.equal(results[0].deleted, true);
    await endTurn(next);

    const chips = await lastTurn().locator('.chat-change-label').allTextContents();
    assert.deepEqual(chips, ['+1 Custom code', '+1 Mod element', '~1 Mod element', '-1 Resource', '-1 Mod element']);
    await page.locator('.element-card-item[data-name="Igniter"]').waitFor();
    assert.equal(await page.locator('.element-card-item[data-name="Topaz"]').count(), 0);
    const lines = await page.locator('[id^="console-log-"]').first().locator(':scope > *').allTextContents();
    for (const line of [
      '✓ AI added custom code "Igniter" from flint_and_steel_item',
      '✓ AI created element "Topaz" (Item)',
      '✓ AI updated element "Topaz" (Item)',
      '✓ AI removed texture "old_gem"',
      '✓ AI deleted element "Topaz" (Item)',
    ]) assert.ok(lines.some((shown) => shown.includes(line)), `console shows ${line}: ${lines.join(' | ')}`);
    await stack.screenshot('assistant-tools-chips');
    await page.locator('#btn-editor-resources').click();
    await page.locator('#resources-modal.active').waitFor();
    await page.locator('#resources-modal .resource-card .resource-name', { hasText: 'ruby_gem' }).waitFor();
    const names = await page.locator('#resources-modal .resource-card .resource-name').allTextContents();
    assert.ok(names.includes('ruby_gem') && !names.includes('old_gem'), names.join(', '));
  });
});
