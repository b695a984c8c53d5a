// The assistant's texture and model tools in Chromium through the pagehost,
// against the stand-in service and engine, the test playing the model: a
// sample found, its palettes read and recoloured into a new texture; original
// textures and every generation error; a texture recoloured in place, also
// with the engine's import failing; a model imported with its textures.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { engineControl, screenshotPath, startStack } from './harness.mjs';
import { callTool, chatModel, say } from './chat-model.mjs';
import { openProjectSignedIn, recordCommands, runtimeRoot } from './session.mjs';
import { GENERATION_ERRORS } from '../../src/assistant/ai-generate-texture.js';
import { aiStepFailureText } from '../../src/assistant/ai-tool-labels.js';

const MODID = 'tex_mod';
const SAMPLE_UNSEEN = 'That sample_path was not returned by find_texture_sample or find_mod_model. Call find_texture_sample first and pass back one of the paths it returned, exactly as it came.';
const MODEL_UNSEEN = 'That model_name was not returned by find_mod_model. Call find_mod_model first and pass back one of the model names it returned, exactly as it came.';

describe('assistant texture and model tools', () => {
  let stack;
  let model;
  let folder;
  const engine = engineControl('velmora-tex-');
  const assets = () => path.join(folder, 'src', 'main', 'resources', 'assets', MODID);
  const texturePath = (category, name) => path.join(assets(), 'textures', category, `${name}.png`);
  const recordsFile = () => path.join(folder, 'ai-texture-records.json');
  const records = () => JSON.parse(fs.readFileSync(recordsFile(), 'utf8'));
  const licences = () => path.join(folder, '.velmora-licenses');
  const staged = () => (fs.existsSync(licences()) ? fs.readdirSync(licences()).filter((f) => f.endsWith('-LICENSE.txt')).sort() : []);
  const listedTextures = async () => (await stack.invoke('list_textures', { modid: MODID, folder })).value.textures.map((t) => t.name);
  // A texture the engine holds that the page has not heard of.
  async function placeBehindThePage(category, name) {
    const source = path.join(engine.dir, `${name}.png`);
    execFileSync('convert', ['-size', '16x16', 'xc:#3080f0', `png32:${source}`]);
    const placed = await stack.invoke('import_texture', { modid: MODID, type: category, name, sourcePath: source, folder });
    assert.equal(placed.ok, true, JSON.stringify(placed));
    return fs.readFileSync(texturePath(category, name));
  }
  // The next model read answers with these texture pairs; each path that
  // is not missing on purpose serves a sample.
  async function scriptModel(textures) {
    const png = fs.readFileSync(texturePath('item', 'blue_ruby')).toString('base64');
    for (const { texture_path: sample } of textures) if (!sample.includes('missing')) await post('/__texture/samples', { path: sample, png_base64: png });
    await post('/__texture/script', {
      path: '/v1/models/sample', replies: [{ json: { model_json: JSON.stringify({ textures: {}, elements: [] }), textures } }],
    });
  }
  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);
  const lastTurn = () => stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last();

  async function post(endpoint, body) {
    const response = await fetch(stack.service.url + endpoint, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    assert.equal(response.status, 200, endpoint);
  }

  // One turn: the user's words, then each tool call in its own round; gives
  // the tool results in order.
  async function playTurn(text, toolCalls) {
    const { page } = stack;
    await page.locator('#ai-chat-input:not([disabled])').waitFor();
    await page.locator('#ai-chat-input').fill(text);
    await page.locator('#ai-chat-input').press('Enter');
    let request = await model.next();
    const results = [];
    for (const [i, makeCall] of toolCalls.entries()) {
      const [name, args] = typeof makeCall === 'function' ? makeCall(results) : makeCall;
      await model.answer(request.id, [callTool(name, args, { id: `t${i}` })]);
      request = await model.next({ timeoutMs: 20000 });
      const part = request.body.messages.at(-1).parts[0].functionResponse;
      assert.equal(part.name, name);
      results.push(part.response);
    }
    await model.answer(request.id, [say('Done.')]);
    await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
    return results;
  }

  function enlarge(file, name) {
    const out = screenshotPath(name);
    execFileSync('convert', [file, '-filter', 'point', '-resize', '1600%', out]);
    return out;
  }

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 }, env: engine.env });
    model = chatModel(stack.service.url);
    await model.play();
    await stack.page.addInitScript(recordCommands);
    await openProjectSignedIn(stack, { modid: MODID });
    folder = path.join(runtimeRoot(stack), MODID);
  });
  after(async () => {
    await stack?.close();
    engine.remove();
  });

  test('a found sample, its palettes, and its recolouring become a project texture with its record and licence', async () => {
    const [unseen, found, palette, made] = await playTurn('Make a blue ruby', [
      ['texture_palette', { sample_path: 'vanilla/item/ruby.png' }],
      ['find_texture_sample', { category: 'Item Textures', query: 'ruby' }],
      (r) => ['texture_palette', { sample_path: r[1].results[0].path }],
      (r) => ['recolor_texture', {
        category: 'item', name: 'Blue_Ruby', sample_path: r[1].results[0].path, palette_token: r[2].palette_token,
        colors: [{ group: r[2].groups[0].id, to: '#2050c8' }],
      }],
    ]);
    // A path the model made up before any search reaches nothing.
    assert.deepEqual(unseen, { error: SAMPLE_UNSEEN });
    assert.equal(found.source, 'vanilla');
    assert.equal(found.category, 'item');
    assert.equal(found.count, 1);
    assert.equal(found.results[0].path, 'vanilla/item/ruby.png');
    assert.ok(Array.isArray(palette.groups) && palette.groups.length > 0);
    assert.equal((await calls('texture_palette')).length, 1, 'only the searched path was read');
    assert.deepEqual((await calls('texture_search'))[0].args, { category: 'item', source: 'vanilla', query: 'ruby' });
    assert.equal(made.imported, true);
    assert.equal(made.name, 'blue_ruby');
    assert.equal(made.mutated_domain, 'resources');

    assert.ok(fs.existsSync(texturePath('item', 'blue_ruby')));
    const listed = await stack.invoke('list_textures', { modid: MODID, folder });
    assert.ok(listed.value.textures.some((t) => t.name === 'blue_ruby' && t.type === 'item'));
    assert.deepEqual(records().blue_ruby, { sample_path: 'vanilla/item/ruby.png', applied: made.applied });
    assert.equal(made.applied[0].to.toLowerCase(), '#2050c8');
    assert.ok(fs.statSync(path.join(folder, '.velmora-licenses', 'vanilla-LICENSE.txt')).size > 0);
    const chip = lastTurn().locator('.chat-change-chip');
    assert.equal(await chip.locator('.chat-change-label').textContent(), '+1 Texture');
    await chip.click();
    assert.deepEqual(await lastTurn().locator('.chat-change-details dd').allTextContents(), ['blue_ruby', 'item', '16x16']);
    await stack.screenshot('ai-texture-recolour-1280');
    await stack.page.setViewportSize({ width: 720, height: 560 });
    await stack.screenshot('ai-texture-recolour-720');
    await stack.page.setViewportSize({ width: 1280, height: 800 });
  });

  test('generate_texture takes a detection within the tolerance, refuses one beyond it, and shows each error code its own text', async () => {
    await post('/__texture/script', { path: '/v1/textures/generate', replies: [{ image: { width: 20, height: 16 } }, { image: { width: 21, height: 16 } }] });
    const codes = Object.keys(GENERATION_ERRORS);
    const replies = codes.flatMap((code) => (code === 'texture_authentication_required' ? [{ error: code }, { error: code }] : [{ error: code }]));
    const size = { requested_width: 16, requested_height: 16 };
    const [near, far] = await playTurn('Draw two gems', [
      ['generate_texture', { category: 'item', name: 'near_gem', description: 'a green gem', operation_id: 'op-near-0000000001', ...size }],
      ['generate_texture', { category: 'item', name: 'far_gem', description: 'a green gem', operation_id: 'op-far-00000000001', ...size }],
    ]);
    assert.deepEqual(near, { imported: true, category: 'item', name: 'near_gem', width: 20, height: 16, method: 'original_generation', operation_id: 'op-near-0000000001', mutated_domain: 'resources' });
    assert.deepEqual(records().near_gem, { method: 'original_generation', requested_width: 16, requested_height: 16, detected_width: 20, detected_height: 16 });
    assert.equal(far.code, 'texture_conversion_failed');
    assert.equal(far.error, GENERATION_ERRORS.texture_conversion_failed.message);
    assert.ok(fs.existsSync(texturePath('item', 'near_gem')));
    assert.ok(!fs.existsSync(texturePath('item', 'far_gem')));

    await post('/__texture/script', { path: '/v1/textures/generate', replies });
    const results = await playTurn('Draw them all', codes.map((code, i) => [
      'generate_texture', { category: 'other', name: `err_${i}`, description: 'a spark', operation_id: `op-error-case-${String(i).padStart(4, '0')}` },
    ]));
    const steps = await lastTurn().locator('.chat-reasoning-step').allTextContents();
    for (const [i, code] of codes.entries()) {
      const { state, message } = GENERATION_ERRORS[code];
      assert.deepEqual([results[i].code, results[i].operation_state, results[i].error, results[i].imported], [code, state, message, false], code);
      // The step speaks to the user; the model's own text stays in the result.
      assert.equal(steps.filter((line) => line.endsWith(aiStepFailureText({ code, error: message }))).length, 1, code);
    }
    assert.ok(!steps.some((line) => line.includes('the stand-in says so')), "the back end's own text never shows");
  });

  test('edit_texture_palette with the import failing leaves the texture byte for byte; once it works the colours change in place', async () => {
    const file = texturePath('item', 'blue_ruby');
    const original = fs.readFileSync(file);
    engine.faults({ import_texture: { lines: ['{"type":"error","message":"disk full"}'] } });
    const deletesBefore = (await calls('delete_texture')).length;
    const [view, failed] = await playTurn('Make it green', [
      ['view_texture_palette', { name: 'blue_ruby' }],
      (r) => ['edit_texture_palette', { name: 'blue_ruby', palette_token: r[0].palette_token, colors: [{ group: r[0].groups[0].id, to: '#20a040' }] }],
    ]);
    engine.faults({});
    assert.equal(view.name, 'blue_ruby');
    assert.equal(view.base_sample, 'vanilla/item/ruby.png');
    assert.ok(Array.isArray(view.overlaid));
    assert.deepEqual(failed, { error: 'Backend error: disk full' });
    assert.ok(original.equals(fs.readFileSync(file)), 'the texture is unchanged');
    assert.equal((await calls('delete_texture')).length, deletesBefore, 'nothing was deleted');

    const [again, edited] = await playTurn('Make it green again', [
      ['view_texture_palette', { name: 'blue_ruby' }],
      (r) => ['edit_texture_palette', { name: 'blue_ruby', palette_token: r[0].palette_token, colors: [{ group: r[0].groups[0].id, to: '#20a040' }] }],
    ]);
    assert.equal(edited.updated, true, JSON.stringify(edited));
    assert.ok(!original.equals(fs.readFileSync(file)), 'the texture took its new colours');
    const listed = await stack.invoke('list_textures', { modid: MODID, folder });
    assert.deepEqual(listed.value.textures.filter((t) => t.name.startsWith('blue_ruby')).map((t) => t.name), ['blue_ruby'], 'no staged copy is left');
    assert.equal(records().blue_ruby.sample_path, 'vanilla/item/ruby.png');
    assert.equal(records().blue_ruby.applied.find((a) => a.id === again.groups[0].id).to.toLowerCase(), '#20a040');
    assert.equal(await lastTurn().locator('.chat-change-label').textContent(), 'Texture Colours');
    const before = path.join(engine.dir, 'before.png');
    fs.writeFileSync(before, original);
    enlarge(before, 'ai-texture-recolour-before');
    enlarge(file, 'ai-texture-recolour-after');
  });

  test('import_mod_model places the model with textures "{name}" and "{name}_{key}" and stages the licence of what it placed', async () => {
    const png = fs.readFileSync(texturePath('item', 'near_gem')).toString('base64');
    for (const sample of ['alexsmobs/textures/item/banana_peel.png', 'alexsmobs/textures/item/banana_eye.png']) {
      await post('/__texture/samples', { path: sample, png_base64: png });
    }
    const modelJson = JSON.stringify({ textures: { 0: 'alexsmobs:item/banana_peel', eye: 'alexsmobs:item/banana_eye', particle: 'keep' }, elements: [] });
    await post('/__texture/script', {
      path: '/v1/models/sample',
      replies: [{ json: { model_json: modelJson, textures: [
        { key: 'skin', texture_path: 'spartanweaponry/item/skipped.png' },
        { key: '0', texture_path: 'alexsmobs/textures/item/banana_peel.png' },
        { key: 'eye', texture_path: 'alexsmobs/textures/item/banana_eye.png' },
      ] } }],
    });
    const [unseen, found, imported] = await playTurn('Add a banana', [
      ['import_mod_model', { source: 'alexsmobs', model_name: 'crocodile', name: 'croc' }],
      ['find_mod_model', { source: 'alexsmobs', query: 'banana' }],
      (r) => ['import_mod_model', { source: 'alexsmobs', model_name: r[1].results[0].name, name: 'banana' }],
    ]);
    assert.deepEqual(unseen, { error: MODEL_UNSEEN });
    assert.equal(found.count, 1);
    assert.deepEqual(imported, {
      imported: true, model: 'banana.json', name: 'banana', recolored: false, mutated_domain: 'resources',
      textures: [{ name: 'banana', category: 'item' }, { name: 'banana_eye', category: 'item' }],
    });
    assert.ok(fs.existsSync(texturePath('item', 'banana')));
    assert.ok(fs.existsSync(texturePath('item', 'banana_eye')));
    const listedModels = await stack.invoke('list_models', { modid: MODID, folder });
    const entry = listedModels.value.models.find((m) => m.name === 'banana.json');
    assert.ok(entry, JSON.stringify(listedModels));
    const read = await stack.invoke('read_resource_file', { modid: MODID, folder, path: entry.path });
    const written = JSON.parse(Buffer.from(read.value.data, 'base64').toString('utf8'));
    assert.deepEqual(written.textures, { 0: `${MODID}:item/banana`, eye: `${MODID}:item/banana_eye`, particle: 'keep' });
    assert.deepEqual(records().banana_eye, { sample_path: 'alexsmobs/textures/item/banana_eye.png', model: 'banana.json' });
    // The skipped pair's source is not what was placed.
    assert.ok(fs.existsSync(path.join(folder, '.velmora-licenses', 'alexsmobs-LICENSE.txt')));
    assert.ok(!fs.existsSync(path.join(folder, '.velmora-licenses', 'spartanweaponry-LICENSE.txt')));
    assert.equal(await lastTurn().locator('.chat-change-label').textContent(), '+1 Model');
    assert.deepEqual(stack.pageErrors, []);
  });

  test('a model from the unscripted library imports, and its texture path from find_mod_model chooses its colours', async () => {
    const [found, plain, palette, blue] = await playTurn('Add a katana and a blue one', [
      ['find_mod_model', { source: 'spartanweaponry', query: 'katana' }],
      (r) => ['import_mod_model', { source: 'spartanweaponry', model_name: r[0].results[0].name, name: 'katana' }],
      (r) => ['texture_palette', { sample_path: r[0].results[0].textures[0] }],
      (r) => ['import_mod_model', {
        source: 'spartanweaponry', model_name: r[0].results[0].name, name: 'blue_katana',
        colors: [{ group: r[2].groups?.[0]?.id, to: '#2050c8' }],
      }],
    ]);
    assert.deepEqual(found.results[0].textures, ['spartanweaponry/textures/item/katana_iron.png']);
    assert.deepEqual(plain, {
      imported: true, model: 'katana.json', name: 'katana', recolored: false, mutated_domain: 'resources',
      textures: [{ name: 'katana', category: 'item' }],
    });
    assert.ok(Array.isArray(palette.groups), JSON.stringify(palette));
    assert.equal(blue.imported, true, JSON.stringify(blue));
    assert.equal(blue.recolored, true);
    assert.ok(!fs.readFileSync(texturePath('item', 'blue_katana')).equals(fs.readFileSync(texturePath('item', 'katana'))));
  });

  test('import_mod_model stages the licence of the model\'s source and of every source its placed textures came from', async () => {
    fs.rmSync(licences(), { recursive: true, force: true });
    await scriptModel([
      { key: '0', texture_path: 'vanilla/textures/item/iron_sword.png' },
      { key: 'grip', texture_path: 'alexsmobs/textures/item/banana_peel.png' },
    ]);
    const [, imported] = await playTurn('Add a katana', [
      ['find_mod_model', { source: 'spartanweaponry', query: 'katana' }],
      ['import_mod_model', { source: 'spartanweaponry', model_name: 'katana', name: 'mixed_katana' }],
    ]);
    assert.equal(imported.imported, true, JSON.stringify(imported));
    assert.deepEqual(staged(), ['alexsmobs-LICENSE.txt', 'spartanweaponry-LICENSE.txt', 'vanilla-LICENSE.txt']);
  });

  test('import_mod_model checks every texture name before it places one, and takes back what it placed when it fails part-way', async () => {
    const theirs = await placeBehindThePage('item', 'croc_eye');
    await scriptModel([
      { key: '0', texture_path: 'alexsmobs/textures/entity/crocodile.png' },
      { key: 'eye', texture_path: 'alexsmobs/textures/item/banana_peel.png' },
    ]);
    const importsBefore = (await calls('import_texture')).length;
    const [, taken] = await playTurn('Add a crocodile', [
      ['find_mod_model', { source: 'alexsmobs', query: 'croc' }],
      ['import_mod_model', { source: 'alexsmobs', model_name: 'crocodile', name: 'croc' }],
    ]);
    assert.match(taken.error, /^A texture named croc_eye already exists in this project\./);
    assert.equal((await calls('import_texture')).length, importsBefore, 'nothing was placed');
    assert.ok(!(await listedTextures()).includes('croc'));
    assert.ok(theirs.equals(fs.readFileSync(texturePath('item', 'croc_eye'))));

    await scriptModel([
      { key: '0', texture_path: 'alexsmobs/textures/item/banana_peel.png' },
      { key: 'seed', texture_path: 'alexsmobs/textures/item/missing_seed.png' },
    ]);
    const [, partWay] = await playTurn('Add a peel', [
      ['find_mod_model', { source: 'alexsmobs', query: 'banana' }],
      ['import_mod_model', { source: 'alexsmobs', model_name: 'banana_peel', name: 'peel' }],
    ]);
    assert.match(partWay.error, /^The model could not be imported \(.+\)\. The textures it had placed were removed again\.$/);
    assert.equal(partWay.mutated_domain, 'resources');
    const left = await listedTextures();
    assert.ok(!left.includes('peel') && !left.includes('peel_seed'), left.join(', '));
    assert.ok(!fs.existsSync(texturePath('item', 'peel')));
    const models = (await stack.invoke('list_models', { modid: MODID, folder })).value.models.map((m) => m.name);
    assert.ok(!models.includes('peel.json'));
  });

  test('after a good import, a failed reload and an unreadable record file are warnings: the texture, its licence and the file stand', async () => {
    fs.rmSync(licences(), { recursive: true, force: true });
    engine.faults({ list_sounds: { lines: ['{"type":"error","message":"sounds folder unreadable"}'] } });
    const size = { requested_width: 16, requested_height: 16 };
    let results;
    try {
      results = await playTurn('Make a red ruby and a gem', [
        ['find_texture_sample', { category: 'item', query: 'ruby' }],
        (r) => ['texture_palette', { sample_path: r[0].results[0].path }],
        (r) => ['recolor_texture', {
          category: 'item', name: 'red_ruby', sample_path: r[0].results[0].path, palette_token: r[1].palette_token,
          colors: [{ group: r[1].groups[0].id, to: '#c82020' }],
        }],
        ['generate_texture', { category: 'item', name: 'reload_gem', description: 'a red gem', operation_id: 'op-reload-000000001', ...size }],
      ]);
    } finally {
      engine.faults({});
    }
    const [, , recoloured, generated] = results;
    for (const [made, name] of [[recoloured, 'red_ruby'], [generated, 'reload_gem']]) {
      assert.equal(made.imported, true, JSON.stringify(made));
      assert.equal(made.mutated_domain, 'resources');
      assert.match(made.warning, /could not be reloaded \(Backend error: sounds folder unreadable\)\. Do not make it again\.$/);
      assert.ok(fs.existsSync(texturePath('item', name)));
      assert.ok(records()[name], `${name} has its record`);
    }
    assert.deepEqual(staged(), ['vanilla-LICENSE.txt']);

    // A record file that cannot be read is left as it is, never replaced by
    // the new record alone.
    const unreadable = '{"blue_ruby": {"sample_path": "vanilla/item/ruby.png", "applied": [';
    fs.writeFileSync(recordsFile(), unreadable);
    const [, , kept] = await playTurn('Make a green ruby', [
      ['find_texture_sample', { category: 'item', query: 'ruby' }],
      (r) => ['texture_palette', { sample_path: r[0].results[0].path }],
      (r) => ['recolor_texture', {
        category: 'item', name: 'green_ruby', sample_path: r[0].results[0].path, palette_token: r[1].palette_token,
        colors: [{ group: r[1].groups[0].id, to: '#20c820' }],
      }],
    ]);
    assert.equal(kept.imported, true, JSON.stringify(kept));
    assert.equal(kept.warning, "The texture's record was not written: ai-texture-records.json cannot be read (it is not valid JSON), so it was left as it is.");
    assert.equal(fs.readFileSync(recordsFile(), 'utf8'), unreadable);
    assert.ok(stack.consoleLines.some((line) => line.includes('ai-texture-records.json was left as it is')));
    fs.writeFileSync(recordsFile(), '{}');
  });

  test('edit_texture_palette names its side copy past every texture the engine holds, so it never takes one of the user\'s', async () => {
    const theirs = await placeBehindThePage('item', 'blue_ruby_recolour');
    let failedOnce = false;
    await stack.page.route('**/__ipc/invoke', async (route) => {
      const { cmd, args } = JSON.parse(route.request().postData() || '{}');
      if (cmd !== 'import_texture' || args?.name !== 'blue_ruby' || failedOnce) return route.fallback();
      failedOnce = true;
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'the file is in use' }) });
    });
    let edited;
    try {
      [, edited] = await playTurn('Make it purple', [
        ['view_texture_palette', { name: 'blue_ruby' }],
        (r) => ['edit_texture_palette', { name: 'blue_ruby', palette_token: r[0].palette_token, colors: [{ group: r[0].groups[0].id, to: '#8020c0' }] }],
      ]);
    } finally {
      await stack.page.unroute('**/__ipc/invoke');
    }
    assert.equal(failedOnce, true);
    assert.equal(edited.updated, true, JSON.stringify(edited));
    assert.ok(theirs.equals(fs.readFileSync(texturePath('item', 'blue_ruby_recolour'))), 'the user\'s texture is untouched');
    const left = (await listedTextures()).filter((n) => n.startsWith('blue_ruby'));
    assert.deepEqual(left.sort(), ['blue_ruby', 'blue_ruby_recolour']);
    assert.deepEqual(stack.pageErrors, []);
  });
});
