// The assistant's code-template and resource-removal tools in Chromium
// through the pagehost against the stand-in engine, the test playing the
// model: listing and reading templates, editing custom code, class names
// that cannot compile (refused alike by the assistant and by the code
// editor), required items, and removing sounds, models and textures that
// share a name.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { renderCodeTemplate } from '../../src/code/ai-code-template.js';
import { ROOT, startStack } from './harness.mjs';
import { chatModel, chatTurns } from './chat-model.mjs';
import { openProjectSignedIn, recordCommands, seedProject } from './session.mjs';

const MODID = 'code_mod';
const GENERATOR = 'neoforge-1.21.1';
const PNG = Buffer.from('89504e470d0a1a0a0000000d4948445200000001000000010802000000907753de0000000c4944415408d763f8cfc0000003010100c9fe92ef0000000049454e44ae426082', 'hex');
const template = (id) => JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'code-templates', `${id}.json`), 'utf8'));
const INDEX = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'code-templates', 'index.json'), 'utf8')).templates;

function seed(stack) {
  const player = renderCodeTemplate(template('flint_and_steel_item'), { item: 'CUSTOM:Wand' }, 'Striker', { modid: MODID, generator: GENERATOR });
  const folder = seedProject(stack, MODID, {
    textures: [['item', 'shard', PNG], ['block', 'gem', PNG], ['item', 'gem', PNG]],
    elements: [
      ['Wand', 'item', 'Item', 'wand', { name: 'Wand', texture: 'shard' }],
      ['Striker', 'code', 'Custom element', 'striker', { code: player }],
      ['Player', 'code', 'Custom element', 'player', { code: 'public class Player {}' }],
    ],
  });
  const assets = path.join(folder, 'src', 'main', 'resources', 'assets', MODID);
  fs.mkdirSync(path.join(assets, 'sounds'), { recursive: true });
  fs.writeFileSync(path.join(assets, 'sounds', 'shard.ogg'), 'OggS');
  fs.writeFileSync(path.join(assets, 'sounds.json'), JSON.stringify({ shard: { category: 'block', sounds: [`${MODID}:shard`] } }));
  fs.mkdirSync(path.join(assets, 'models'), { recursive: true });
  fs.writeFileSync(path.join(assets, 'models', 'crystal.json'), '{"elements":[]}');
  return { folder, assets };
}

describe('assistant code-template and resource tools', () => {
  let stack;
  let model;
  let chat;
  let folder;
  let assets;
  const stored = (name) => {
    const file = path.join(folder, 'elements', `${name}.json`);
    return fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null;
  };

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    model = chatModel(stack.service.url);
    chat = chatTurns(stack, model);
    await model.play({ waitMs: 60000 });
    await stack.page.addInitScript(recordCommands);
    ({ folder, assets } = seed(stack));
    await openProjectSignedIn(stack, { modid: MODID });
    await stack.page.locator('.element-card-item[data-name="Striker"]').waitFor({ timeout: 20000 });
  });
  beforeEach(() => chat.reset());
  after(async () => { await stack?.close(); });

  test('templates are listed by category and query, and one template\'s inputs are read', async () => {
    await chat.send('What can I add?');
    const { next, results } = await chat.round(await model.next(), [
      ['list_code_templates', { category: 'Projectile' }],
      ['list_code_templates', { category: 'projectile', query: 'zzqxw' }],
      ['list_code_templates', { query: 'lightning' }],
      ['list_code_templates', { category: 'no_such_category' }],
      ['get_code_template_schema', { template_id: 'flint_and_steel_item' }],
      ['get_code_template_schema', { template_id: '../index' }],
    ]);
    const [projectiles, browse, lightning, none, schema, outside] = results;
    const inCategory = INDEX.filter((t) => t.category === 'projectile').map((t) => t.id);
    assert.equal(inCategory.length, 10);
    assert.deepEqual(projectiles.templates.map((t) => t.id), inCategory);
    assert.deepEqual(Object.keys(projectiles.templates[0]).sort(), ['category', 'id', 'name', 'summary']);
    assert.deepEqual([browse.templates.map((t) => t.id), browse.note], [inCategory, undefined]);
    assert.ok(lightning.templates[0].id.includes('lightning'), JSON.stringify(lightning.templates.slice(0, 3)));
    assert.deepEqual(none, { templates: [], note: 'no templates matched' });
    const flint = template('flint_and_steel_item');
    assert.deepEqual([schema.template_id, schema.returns], ['flint_and_steel_item', flint.returnType || 'void']);
    assert.deepEqual(schema.fields.map((f) => [f.id, f.type, f.required ?? false]), flint.inputs.map((i) => [i.id, i.type, i.required ?? false]));
    assert.deepEqual(schema.fields.find((f) => f.id === 'durability').default, 1);
    assert.deepEqual(Object.keys(schema.value_types).sort(), ['block_list', 'item_selector', 'sound']);
    assert.equal(outside.error, 'That code template does not exist. Call list_code_templates to see the ids.');
    await chat.end(next);
  });

  test('custom code is applied, then edited whole; a regular element is pointed to update_mod_element', async () => {
    await chat.send('Add a lightning wand, then make it reach further.');
    let { next, results } = await chat.round(await model.next(), [
      ['apply_code_template', { template_id: 'lightning_striker_item', name: 'StormCall', fields_json: { item: 'CUSTOM:Wand' } }],
      ['edit_code_template', { template_id: 'lightning_striker_item', name: 'stormcall', fields_json: '{"item":"CUSTOM:Wand","range":64,"bogus":1}' }],
      ['edit_code_template', { template_id: 'lightning_striker_item', name: 'Wand', fields_json: { item: 'CUSTOM:Wand' } }],
      ['edit_code_template', { template_id: 'lightning_striker_item', name: 'Nobody', fields_json: {} }],
    ]);
    const [applied, edited, regular, unknown] = results;
    assert.equal(applied.created, true, JSON.stringify(applied));
    assert.deepEqual([edited.updated, edited.name, edited.template_id, edited.applied_fields, edited.rejected_fields],
      [true, 'StormCall', 'lightning_striker_item', ['item', 'range', 'causeFire', 'damage'], ['bogus: unknown field']], JSON.stringify(edited));
    const expected = renderCodeTemplate(template('lightning_striker_item'), { item: 'CUSTOM:Wand', range: '64', causeFire: true, damage: 6 }, 'StormCall',
      { modid: MODID, generator: GENERATOR, resolveCustom: () => 'wand' });
    assert.equal(stored('StormCall').fields.code, expected);
    assert.equal(regular.error, 'Wand is not a custom code element, so edit_code_template cannot change it. Use update_mod_element for a regular mod element.');
    assert.equal(unknown.error, 'No element named Nobody exists in this project.');
    assert.ok(unknown.existing_elements.includes('StormCall'));
    const chips = await stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last().locator('.chat-change-label').allTextContents();
    assert.deepEqual(chips, ['+1 Custom code', '~1 Custom code']);
    await chat.end(next);
  });

  test('class names that cannot compile and required items given none are refused before anything is written', async () => {
    await chat.send('Add a few wands.');
    const { next, results } = await chat.round(await model.next(), [
      ['apply_code_template', { template_id: 'lightning_striker_item', name: 'class', fields_json: { item: 'CUSTOM:Wand' } }],
      ['apply_code_template', { template_id: 'lightning_striker_item', name: 'LightningBolt', fields_json: { item: 'CUSTOM:Wand' } }],
      ['apply_code_template', { template_id: 'flint_and_steel_item', name: 'Player2', fields_json: { item: 'none' } }],
      ['apply_code_template', { template_id: 'flint_and_steel_item', name: 'Igniter', fields_json: { item: '' } }],
      ['edit_code_template', { template_id: 'flint_and_steel_item', name: 'Player', fields_json: { item: 'CUSTOM:Wand' } }],
    ]);
    const [keyword, imported, none, empty, existing] = results;
    assert.equal(keyword.error, 'class cannot name the class of this template: class is a word of the Java language, so no class can have that name. Choose another name.');
    assert.equal(imported.error, 'LightningBolt cannot name the class of this template: the code imports a type named LightningBolt, so a class of that name would not compile. Choose another name.');
    for (const refused of [none, empty]) {
      assert.deepEqual([refused.missing_fields, refused.rejected_fields], [['item'], ['item: this item is required, so it cannot be none or empty']], JSON.stringify(refused));
    }
    assert.match(existing.error, /^Player cannot name the class of this template: the code imports a type named Player,/);
    for (const name of ['class', 'LightningBolt', 'Player2', 'Igniter']) assert.equal(stored(name), null, name);
    assert.equal(stored('Player').fields.code, 'public class Player {}');
    await chat.end(next);
  });

  test('the code editor refuses the same class names under its Name field, and saves once the name is fixed', async () => {
    const { page } = stack;
    await page.locator('#btn-editor-add').click();
    await page.locator('#add-element-search').fill('custom');
    await page.locator('#add-element-list .element-card', { hasText: 'Custom element' }).click();
    await page.locator('#btn-add-manually').click();
    const win = page.locator('.app-subwindow').last();
    const area = win.locator('.ce-textarea');
    await area.waitFor();
    const problem = win.locator('.element-name-error');
    for (const [name, code, text] of [
      ['class', null, 'This name cannot be used: class is a word of the Java language, so no class can have that name.'],
      ['_', null, 'This name cannot be used: _ is a word of the Java language, so no class can have that name.'],
      ['Snowball', 'package com.velmoraai.mod;\n\nimport net.minecraft.world.entity.projectile.Snowball;\n\npublic class Snowball {\n}\n',
        'This name cannot be used: the code imports a type named Snowball, so a class of that name would not compile.'],
    ]) {
      await win.locator('.element-name-input').fill(name);
      if (code !== null) await area.fill(code);
      await win.locator('.subwindow-btn-save').click();
      await problem.waitFor();
      assert.equal(await problem.textContent(), text);
      assert.equal(stored(name), null, name);
    }
    await stack.screenshot('code-editor-class-name-refused');
    await page.setViewportSize({ width: 720, height: 560 });
    await stack.screenshot('code-editor-class-name-refused-small');
    await page.setViewportSize({ width: 1280, height: 800 });
    await win.locator('.element-name-input').fill('SnowThrower');
    assert.equal(await problem.count(), 0, 'a new name clears the refusal');
    await win.locator('.subwindow-btn-save').click();
    await win.waitFor({ state: 'detached' });
    assert.equal(stored('SnowThrower').type, 'code');
  });

  test('sounds and models are removed in two steps; a texture and a sound of one name are told apart', async () => {
    await chat.send('Remove the shard sound and the crystal model.');
    let { next, results } = await chat.round(await model.next(), [
      ['remove_resource', { name: 'Shard' }],
      ['remove_resource', { name: 'shard', resource_kind: 'sound' }],
      ['remove_resource', { name: 'crystal.json', resource_kind: 'model' }],
      ['remove_resource', { name: 'nothing_here' }],
    ]);
    const [both, sound, modelReview, missing] = results;
    assert.equal(both.error, 'More than one resource is named Shard. Say which one with resource_kind (texture, sound or model) and texture_type for a texture.');
    assert.deepEqual(both.candidates, ['texture shard (item)', 'sound shard']);
    assert.deepEqual([sound.confirmation_required, sound.resource_kind, sound.texture_type], [true, 'sound', undefined]);
    assert.equal(sound.instructions.split('.')[1].trim(), 'Check that the sound shard is the resource the user asked you to remove');
    assert.deepEqual([modelReview.confirmation_required, modelReview.resource_kind], [true, 'model']);
    assert.equal(missing.error, 'No resource named nothing_here exists in this project.');
    assert.ok(missing.existing_resources.textures.includes('gem (block)') && missing.existing_resources.sounds.includes('shard'));

    ({ next, results } = await chat.round(next, [
      ['remove_resource', { name: 'shard', resource_kind: 'sound', confirm_token: sound.confirm_token }],
      ['remove_resource', { name: 'crystal.json', resource_kind: 'model', confirm_token: modelReview.confirm_token }],
      ['remove_resource', { name: 'gem', texture_type: 'block' }],
    ]));
    assert.deepEqual([results[0].removed, results[0].resource_kind, results[0].mutated_domain], [true, 'sound', 'resources'], JSON.stringify(results[0]));
    assert.equal(results[1].removed, true, JSON.stringify(results[1]));
    assert.equal(fs.existsSync(path.join(assets, 'sounds', 'shard.ogg')), false);
    assert.deepEqual(JSON.parse(fs.readFileSync(path.join(assets, 'sounds.json'), 'utf8')), {});
    assert.equal(fs.existsSync(path.join(assets, 'models', 'crystal.json')), false);
    assert.equal(fs.existsSync(path.join(assets, 'textures', 'item', 'shard.png')), true, 'the texture of the same name stays');

    const blockGem = results[2].confirm_token;
    ({ next, results } = await chat.round(next, [
      ['remove_resource', { name: 'gem', texture_type: 'item', confirm_token: blockGem }],
      ['remove_resource', { name: 'gem', texture_type: 'block', confirm_token: blockGem }],
    ]));
    assert.equal(results[0].error, 'That confirm_token was issued for a different resource, so gem was not removed. Review gem itself before confirming it.');
    assert.match(results[1].error, /^That confirm_token is unknown, already used or expired/, 'the token was spent by the wrong attempt');
    for (const type of ['block', 'item']) assert.equal(fs.existsSync(path.join(assets, 'textures', type, 'gem.png')), true, type);
    await chat.end(next);
    const chips = await stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last().locator('.chat-change-label').allTextContents();
    assert.deepEqual(chips, ['-1 Resource', '-1 Resource']);
  });
});
