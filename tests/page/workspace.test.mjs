// The workspace commands from the page, through the pagehost and the real
// back end, against the stand-in engine (started on demand through the
// stand-in Java launcher): one scripted run from a new project to a stopped
// game, with the events the page receives and the requests the engine saw.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { installEngine, startStack } from './harness.mjs';

const PNG = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('stand-in pixels')]);

describe('workspace commands from the page', () => {
  let stack;
  let runtimeRoot;
  let requestLog;
  let logDir;

  before(async () => {
    logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-engine-log-'));
    requestLog = path.join(logDir, 'requests.log');
    // Inherited by the pagehost and from there by the engine it starts.
    process.env.VELMORA_ENGINE_STANDIN_LOG = requestLog;
    stack = await startStack();
    delete process.env.VELMORA_ENGINE_STANDIN_LOG;
    runtimeRoot = installEngine(stack.folders.appData);
    await stack.open('/');
    await stack.page.evaluate(async () => {
      window.__workspaceEvents = [];
      for (const name of ['mcreator-progress', 'game-log', 'game-exited']) {
        await window.__VELMORA__.event.listen(name, (e) => window.__workspaceEvents.push({ event: e.event, payload: e.payload }));
      }
    });
  });

  after(async () => {
    await stack?.close();
    fs.rmSync(logDir, { recursive: true, force: true });
  });

  const events = (name) => stack.page.evaluate((n) => window.__workspaceEvents.filter((e) => e.event === n).map((e) => e.payload), name);
  async function ok(cmd, args = {}) {
    const reply = await stack.invoke(cmd, args);
    assert.equal(reply.ok, true, `${cmd}: ${JSON.stringify(reply)}`);
    return reply.value;
  }
  async function waitFor(check, what) {
    const deadline = Date.now() + 20000;
    for (;;) {
      const value = await check();
      if (value) return value;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }

  test('a scripted run from a new project to a stopped game', async () => {
    const created = await ok('create_project', {
      args: { modid: 'page_mod', name: 'Page Mod', generator: 'neoforge-1.21.1', targets: ['neoforge-1.21.1', 'fabric-1.21.1'], primary_generator: 'neoforge-1.21.1' },
    });
    const folder = path.join(runtimeRoot, 'page_mod');
    assert.deepEqual([created.modid, created.folder], ['page_mod', folder]);
    assert.deepEqual((await events('mcreator-progress')).map((p) => p.percent), [10, 60, 100]);
    assert.ok(fs.existsSync(path.join(folder, 'page_mod.mcreator')));

    const listed = await ok('list_projects');
    assert.deepEqual(listed.projects.map((p) => [p.modid, p.folder]), [['page_mod', folder]]);
    assert.ok((await ok('list_generators')).generators.some((g) => g.id === 'fabric-1.21.1'));

    const element = await ok('create_element', { args: { modid: 'page_mod', folder, type: 'item', name: 'RubyGem', fields: { stack: '64' } } });
    assert.equal(element.registry_name, 'ruby_gem');
    assert.equal((await events('mcreator-progress')).length, 5);
    assert.equal((await ok('list_elements', { modid: 'page_mod', folder })).elements[0].name, 'RubyGem');
    await ok('update_element', { modid: 'page_mod', name: 'RubyGem', fields: { stack: '16' }, folder });
    assert.deepEqual((await ok('get_element', { modid: 'page_mod', name: 'RubyGem', folder })).fields, { stack: '16' });

    const target = await ok('ensure_target', { args: { folder, modid: 'page_mod', generator: 'fabric-1.21.1' } });
    assert.equal(target.folder, path.join(folder, '.targets', 'fabric-1.21.1'));
    assert.equal((await ok('mark_targets_dirty', { args: { folder, modid: 'page_mod' } })).marked, 1);
    await ok('delete_element', { modid: 'page_mod', name: 'RubyGem', folder });

    // A staged texture leaves the staging folder once imported.
    const staging = path.join(stack.folders.env.XDG_DATA_HOME, 'com.velmoraai.app', 'generated-textures');
    fs.mkdirSync(staging, { recursive: true });
    const staged = path.join(staging, 'texture-1700000000000.png');
    fs.writeFileSync(staged, PNG);
    const imported = await ok('import_texture', { modid: 'page_mod', type: 'item', name: 'ruby', sourcePath: staged, folder });
    assert.equal(fs.existsSync(staged), false);
    assert.deepEqual((await ok('list_textures', { modid: 'page_mod', folder })).textures.map((t) => t.path), [imported.path]);
    const file = await ok('read_resource_file', { modid: 'page_mod', path: imported.path, folder });
    assert.equal(file.mime, 'image/png');
    assert.deepEqual(Buffer.from(file.data, 'base64'), PNG);
    await ok('delete_texture', { modid: 'page_mod', type: 'item', name: 'ruby', folder });

    const sound = path.join(stack.folders.root, 'chime.ogg');
    fs.writeFileSync(sound, 'OggS stand-in sound');
    await ok('import_sound', { modid: 'page_mod', name: 'chime', sourcePath: sound, folder });
    assert.deepEqual((await ok('list_sounds', { modid: 'page_mod', folder })).sounds.map((s) => [s.name, s.category]), [['chime', 'neutral']]);
    await ok('delete_sound', { modid: 'page_mod', name: 'chime', folder });
    const model = JSON.stringify({ parent: 'item/generated' });
    await ok('import_model', { modid: 'page_mod', name: 'gem.json', dataBase64: Buffer.from(model).toString('base64'), folder });
    const models = (await ok('list_models', { modid: 'page_mod', folder })).models;
    assert.equal(fs.readFileSync(path.join(folder, models[0].path), 'utf8'), model);
    await ok('delete_model', { modid: 'page_mod', name: 'gem.json', folder });

    // The game: its lines in order, then its end.
    fs.writeFileSync(path.join(folder, 'standin-game.json'), JSON.stringify({
      lines: [{ stream: 'system', text: 'Starting' }, { stream: 'stdout', text: 'world loaded' }, { stream: 'stderr', text: 'a warning' }],
      exit_code: 7,
    }));
    assert.equal(await ok('launch_game', { modid: 'page_mod', projectFolder: folder }), 'Game launched for modid=page_mod');
    const exited = await waitFor(async () => (await events('game-exited')).length === 1 && events('game-exited'), 'game-exited');
    assert.deepEqual(exited, [{ status: 7 }]);
    assert.deepEqual(await events('game-log'), [
      { stream: 'system', line: 'Starting' },
      { stream: 'stdout', line: 'world loaded' },
      { stream: 'stderr', line: 'a warning' },
    ]);
    assert.equal(await ok('is_game_running'), false);

    fs.writeFileSync(path.join(folder, 'standin-game.json'), JSON.stringify({ lines: [{ stream: 'stdout', text: 'running' }], hold: true }));
    await ok('launch_game', { modid: 'page_mod', projectFolder: folder });
    assert.equal(await ok('is_game_running'), true);
    await waitFor(async () => (await events('game-log')).length === 4, 'the second game\'s line');
    assert.equal(await ok('stop_game'), 'Game stopped');
    assert.deepEqual((await events('game-exited')).at(-1), { killed: true, status: -1 });
    assert.equal(await ok('is_game_running'), false);
    assert.equal(await ok('stop_game'), 'Game is not running');

    // What the engine received, in order (the page may add requests of its
    // own in between).
    const received = fs.readFileSync(requestLog, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
    const expected = [
      { cmd: 'create_project', args: { folder, generator: 'neoforge-1.21.1', modid: 'page_mod', name: 'Page Mod', primary_generator: 'neoforge-1.21.1', targets: ['neoforge-1.21.1', 'fabric-1.21.1'] } },
      { cmd: 'list_projects' },
      { cmd: 'import_texture', args: { folder, modid: 'page_mod', name: 'ruby', source_path: staged, type: 'item' } },
      { cmd: 'import_sound', args: { category: 'neutral', folder, modid: 'page_mod', name: 'chime', source_path: sound, subtitle: null } },
      { cmd: 'import_model', args: { data_base64: Buffer.from(model).toString('base64'), folder, modid: 'page_mod', name: 'gem.json' } },
      { cmd: 'run_game', args: { folder, modid: 'page_mod' } },
      { cmd: 'stop_game' },
    ];
    let at = 0;
    for (const request of received) if (at < expected.length && isDeepStrictEqual(request, expected[at])) at += 1;
    assert.equal(at, expected.length, `missing in order: ${JSON.stringify(expected[at])}`);
  });
});
