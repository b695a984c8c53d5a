// The resources view, the game launch with its console and the cloud backups
// row, in Chromium through the pagehost against the stand-in engine and the
// stand-in service: a single-target project for the resources, a two-target
// project for the launch, and the backups of the open project.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { installEngine, startStack, SOURCE_MODULES_ONLY } from './harness.mjs';
import { recordCommands, signIn } from './session.mjs';

// A real 4x4 RGBA PNG, a red and green checkerboard, so the thumbnail decodes.
function checkerPng() {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(4, 0);
  header.writeUInt32BE(4, 4);
  header[8] = 8;
  header[9] = 6;
  const rows = [];
  for (let y = 0; y < 4; y += 1) {
    rows.push(Buffer.from([0]));
    for (let x = 0; x < 4; x += 1) rows.push(Buffer.from((x + y) % 2 ? [200, 40, 40, 255] : [90, 180, 80, 255]));
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

describe('resources, game console and cloud backups', () => {
  let stack;
  let root;
  // The script dialogs the page opens, and how the test answers them in turn.
  const dialogs = [];
  const answers = [];
  const answer = (...planned) => answers.push(...planned);

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    root = installEngine(stack.folders.appData);
    stack.page.on('dialog', async (dialog) => {
      dialogs.push({ type: dialog.type(), message: dialog.message(), defaultValue: dialog.defaultValue() });
      const planned = answers.shift();
      if (planned === false || planned === null) await dialog.dismiss();
      else await dialog.accept(typeof planned === 'string' ? planned : undefined);
    });
    await stack.page.addInitScript(recordCommands);
    await stack.open('/index.html?skip_setup=1');
    for (const [modid, targets] of [['res_mod', ['neoforge-1.21.1']], ['duo_mod', ['neoforge-1.21.1', 'fabric-1.21.1']]]) {
      const args = { modid, name: modid, generator: 'neoforge-1.21.1' };
      if (targets.length > 1) Object.assign(args, { targets, primary_generator: 'neoforge-1.21.1' });
      const created = await stack.invoke('create_project', { args });
      assert.equal(created.ok, true, JSON.stringify(created));
    }
    const element = await stack.invoke('create_element', {
      args: { modid: 'duo_mod', folder: path.join(root, 'duo_mod'), type: 'item', name: 'RubyGem', fields: { stack: '64' } },
    });
    assert.equal(element.ok, true, JSON.stringify(element));
    await signIn(stack);
    await stack.page.locator('#btn-game-minecraft').click();
    await stack.page.locator('.project-item[data-modid="duo_mod"]').waitFor({ timeout: 60000 });
  });
  after(async () => { await stack?.close(); });

  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);
  async function openProject(modid) {
    const { page } = stack;
    if (await page.locator('#editor-view.active').count()) await page.locator('#btn-editor-back').click();
    await page.locator(`.project-item[data-modid="${modid}"]`).click();
    await page.locator('#editor-view.active').waitFor();
    await page.locator('#editor-main .vm-loading-overlay').waitFor({ state: 'detached' });
  }
  async function bothSizes(name, shown) {
    await stack.screenshot(`${name}-1280x800`);
    await stack.page.setViewportSize({ width: 720, height: 560 });
    await stack.page.waitForTimeout(150);
    if (shown) await shown.scrollIntoViewIfNeeded();
    await stack.screenshot(`${name}-720x560`);
    await stack.page.setViewportSize({ width: 1280, height: 800 });
  }

  test('the resources view imports a texture and a sound, shows the thumbnail and deletes again', SOURCE_MODULES_ONLY, async () => {
    const { page } = stack;
    await openProject('res_mod');
    const folder = path.join(root, 'res_mod');
    const assets = path.join(folder, 'src', 'main', 'resources', 'assets', 'res_mod');
    const grid = page.locator('#resources-grid');

    await page.locator('#btn-editor-resources').click();
    await page.locator('#resources-modal.active').waitFor();
    await grid.getByText('No resources yet. Click Import to add some.').waitFor();

    // A texture: the kind choice, the category choice, then the open dialog.
    const png = path.join(stack.folders.root, 'Ruby_Gem.PNG');
    fs.writeFileSync(png, checkerPng());
    await stack.queueDialogAnswer(png);
    await page.locator('#btn-import-resource').click();
    await page.locator('#import-type-modal.active .import-kind[data-kind="texture"]').click();
    await page.locator('#texture-subtype-modal.active .texture-category[data-category="item"]').click();
    const thumb = grid.locator('.resource-texture img.resource-thumb');
    await thumb.waitFor();
    assert.equal(await grid.locator('.resource-texture .resource-name').textContent(), 'Ruby_Gem');
    assert.match(await thumb.getAttribute('src'), /^data:image\/png;base64,iVBORw0KGgo/);
    assert.equal(await thumb.evaluate((img) => img.naturalWidth), 4, 'the thumbnail decoded');
    assert.equal(await thumb.evaluate((img) => getComputedStyle(img).imageRendering), 'pixelated');
    assert.ok(fs.existsSync(path.join(assets, 'textures', 'item', 'Ruby_Gem.png')));
    const sentTexture = (await calls('import_texture')).at(-1).args;
    assert.deepEqual(sentTexture, { modid: 'res_mod', folder, type: 'item', name: 'Ruby_Gem', sourcePath: png });

    // A sound from the Sounds tab, with both prompts answered.
    const ogg = path.join(stack.folders.root, 'chime.ogg');
    fs.writeFileSync(ogg, 'OggS stand-in sound');
    await page.locator('.resources-tab[data-type="sound"]').click();
    await grid.getByText('No resources yet. Click Import to add some.').waitFor();
    await stack.queueDialogAnswer(ogg);
    answer('block.res_mod.chime_loud', 'block');
    await page.locator('#btn-import-resource').click();
    await grid.locator('.resource-sound .resource-name', { hasText: 'block.res_mod.chime_loud' }).waitFor();
    assert.deepEqual(dialogs.slice(-2).map((d) => [d.type, d.defaultValue]), [['prompt', 'block.res_mod.chime'], ['prompt', 'neutral']]);
    const listed = await stack.invoke('list_sounds', { modid: 'res_mod', folder });
    assert.deepEqual(listed.value.sounds.map((s) => [s.name, s.category]), [['block.res_mod.chime_loud', 'block']]);

    await page.locator('.resources-tab[data-type="all"]').click();
    await grid.locator('.resource-card').nth(1).waitFor();
    assert.deepEqual(await grid.locator('.resource-badge').allTextContents(), ['texture', 'sound']);
    await thumb.waitFor();
    await bothSizes('resources-view');

    // Declining the question deletes nothing; accepting deletes the sound.
    answer(false);
    await grid.locator('.resource-sound .resource-delete').click({ force: true });
    assert.equal(dialogs.at(-1).message, 'Delete block.res_mod.chime_loud?');
    assert.equal((await calls('delete_sound')).length, 0);
    answer(true);
    await grid.locator('.resource-sound .resource-delete').click({ force: true });
    await grid.locator('.resource-sound').waitFor({ state: 'detached' });
    assert.deepEqual((await calls('delete_sound')).at(-1).args, { modid: 'res_mod', folder, name: 'block.res_mod.chime_loud' });
    assert.equal(await grid.locator('.resource-texture').count(), 1, 'the texture stays');
    assert.equal((await stack.invoke('list_sounds', { modid: 'res_mod', folder })).value.sounds.length, 0);

    // Closing with Escape hides the view at once.
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#resources-modal.active').count(), 0);

    // A form's texture field asks for a block texture and the user closes
    // the view: nothing is handed over, and the toolbar's view lists every
    // category again.
    const pick = (category) => page.evaluate(async (c) => {
      const { openTextureSelector } = await import('/forms/texture-inputs.js');
      window.__picked = null;
      openTextureSelector(c, (name, texturePath) => { window.__picked = [name, texturePath]; });
    }, category);
    await pick('block');
    await page.locator('#resources-modal.active .resources-tab.active[data-type="texture"]').waitFor();
    await grid.getByText('No resources yet. Click Import to add some.').waitFor();
    await page.keyboard.press('Escape');
    await page.locator('#btn-editor-resources').click();
    await grid.locator('.resource-texture').waitFor();
    await page.locator('#btn-close-resources').click();
    assert.equal(await page.evaluate(() => window.__picked), null);

    // Asked for an item texture, a click on its card hands it over and closes the view.
    await pick('item');
    await grid.locator('.resource-texture').click();
    const [pickedName, pickedPath] = await page.evaluate(() => window.__picked);
    assert.equal(pickedName, 'Ruby_Gem');
    assert.match(pickedPath, /textures\/item\/Ruby_Gem\.png$/);
    assert.equal(await page.locator('#resources-modal.active').count(), 0);
    assert.deepEqual(stack.pageErrors, []);
  });

  test('a two-target project asks for the version, prepares it and streams the game into the console', async () => {
    const { page } = stack;
    await openProject('duo_mod');
    const folder = path.join(root, 'duo_mod');
    const target = path.join(folder, '.targets', 'fabric-1.21.1');
    const log = page.locator('.console-window .console-output');
    const status = page.locator('.console-window .console-status-text');

    // Dismissed with Escape: nothing opens, nothing is sent.
    await page.locator('#btn-game-launch').click();
    await page.locator('.launch-picker').waitFor();
    assert.equal(await page.locator('.launch-picker-title').textContent(), 'Which version do you want to test?');
    await page.keyboard.press('Escape');
    await page.locator('.launch-picker-overlay').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.console-window').count(), 0);
    assert.equal((await calls('ensure_target')).length, 0);

    await page.locator('#btn-game-launch').click();
    assert.deepEqual(await page.locator('.launch-picker-option').evaluateAll((o) => o.map((x) => x.dataset.generator)),
      ['fabric-1.21.1', 'neoforge-1.21.1']);
    assert.equal(await page.locator('.launch-picker-recent').count(), 0);
    await page.locator('.launch-picker-option[data-generator="fabric-1.21.1"]').click();
    await log.getByText('└─ Game exited with code 0').waitFor({ timeout: 20000 });
    assert.equal(await page.locator('.console-window .subwindow-title').textContent(), 'Console — duo_mod');
    assert.equal(await page.locator('.console-taskbar-item .taskbar-item-title').textContent(), 'Console — duo_mod');
    const lines = await log.locator('.console-line').evaluateAll((l) => l.map((x) => [x.classList[1], x.textContent]));
    assert.deepEqual(lines.slice(0, 2), [['system', '▸ Launching game for: duo_mod'], ['system', '▸ Generator: fabric-1.21.1']]);
    // The game's own "system" lines look like its standard output.
    assert.deepEqual(lines.filter(([kind]) => kind !== 'system'), [
      ['stdout', 'Launching Minecraft for duo_mod'],
      ['stdout', 'Loading mod duo_mod'],
      ['stderr', '[WARN] running in the stand-in'],
      ['stdout', 'Done'],
    ]);
    assert.deepEqual(lines.at(-1), ['system', '└─ Game exited with code 0']);
    assert.equal(await status.textContent(), 'Exited');
    assert.deepEqual((await calls('ensure_target')).at(-1).args, { args: { folder, modid: 'duo_mod', generator: 'fabric-1.21.1' } });
    assert.deepEqual((await calls('launch_game')).at(-1).args, { modid: 'duo_mod', projectFolder: target });

    // The second launch lists the first choice on top, marked recent; this
    // game runs until it is stopped.
    fs.writeFileSync(path.join(target, 'standin-game.json'), JSON.stringify({
      lines: [{ stream: 'system', text: 'Preparing spawn area: 97%' }, { stream: 'stdout', text: '[Render thread/INFO]: Loaded 7 mods' },
        { stream: 'stdout', text: '<b>not markup</b>' }], hold: true,
    }));
    await page.locator('#btn-game-launch').click();
    assert.deepEqual(await page.locator('.launch-picker-option.recent').evaluateAll((o) => o.map((x) => x.dataset.generator)), ['fabric-1.21.1']);
    assert.equal(await page.locator('.launch-picker-option').first().getAttribute('data-generator'), 'fabric-1.21.1');
    await page.locator('.launch-picker-option.recent').click();
    await log.getByText('<b>not markup</b>').waitFor({ timeout: 20000 });
    assert.equal(await log.locator('b').count(), 0);
    assert.equal(await status.textContent(), 'Running');
    // Another click while the game runs does nothing.
    await page.locator('#btn-game-launch').click();
    assert.equal(await page.locator('.launch-picker').count(), 0);

    // A failed editor action reports itself here.
    await stack.queueDialogAnswer(path.join(stack.folders.root, 'missing.png'));
    await page.locator('#btn-editor-resources').click();
    await page.locator('#btn-import-resource').click();
    await page.locator('#import-type-modal.active .import-kind[data-kind="texture"]').click();
    await page.locator('#texture-subtype-modal.active .texture-category[data-category="block"]').click();
    await log.locator('.console-line.stderr', { hasText: '✖ Failed to import texture: ' }).waitFor();
    await page.keyboard.press('Escape');
    await bothSizes('console-running-game');

    assert.equal((await stack.invoke('stop_game')).value, 'Game stopped');
    await log.getByText('└─ Process terminated by user').waitFor();
    assert.equal(await status.textContent(), 'Stopped');

    // The log keeps its newest lines only (written through the console's
    // module, which only the page as written exposes).
    if (!SOURCE_MODULES_ONLY.skip) {
      const kept = await page.evaluate(async () => {
        const { appendConsoleMessage, consoleWindowId, CONSOLE_MAX_LINES } = await import('/console/console.js');
        for (let i = 0; i < CONSOLE_MAX_LINES + 20; i += 1) appendConsoleMessage(consoleWindowId, `line ${i}`, 'stdout');
        const lines = document.querySelectorAll(`#console-log-${consoleWindowId} .console-line`);
        return [CONSOLE_MAX_LINES, lines.length, lines[0].textContent, lines[lines.length - 1].textContent];
      });
      assert.deepEqual(kept, [5000, 5000, 'line 20', 'line 5019']);
    }
    await page.locator('.console-window .subwindow-btn.close').click();
    assert.equal(await page.locator('.console-window').count(), 0);
    assert.deepEqual(stack.pageErrors, []);
  });

  test('"Back up now" stores the open project, and a backup is restored and deleted through their questions', async () => {
    const { page } = stack;
    const folder = path.join(root, 'duo_mod');
    const statusLine = page.locator('#cloud-backup-status');
    const items = page.locator('#cloud-backup-list .cloud-backup-item');
    await openProject('duo_mod');

    await page.locator('#btn-open-settings').click();
    await page.locator('#settings-modal.active').waitFor();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'cloud_backup_list' && c.done));
    assert.equal(await items.count(), 0);

    await page.locator('#btn-cloud-backup-now').click();
    await items.first().waitFor();
    assert.match(await statusLine.textContent(), /^Backed up \d+ files \(\d+ KB\)\.$/);
    assert.equal(await page.locator('#btn-cloud-backup-now').textContent(), 'Back up now');
    assert.equal(await items.locator('.cloud-backup-name').textContent(), 'duo_mod');
    assert.match(await items.locator('.cloud-backup-meta').textContent(), /^\d+ KB · [A-Z][a-z]{2} \d{1,2}$/);
    assert.deepEqual((await calls('cloud_backup_create')).at(-1).args, { folder });
    await page.locator('.settings-label', { hasText: 'Cloud backups' }).scrollIntoViewIfNeeded();
    await bothSizes('backups-row', items.first());

    // Restore over the open project, after its question.
    fs.rmSync(path.join(folder, 'elements'), { recursive: true, force: true });
    answer(true);
    await items.locator('[data-action="restore"]').click();
    assert.equal(dialogs.at(-1).message, 'Restore this backup over the open project? Local elements and art will be replaced.');
    await page.waitForFunction(() => /^Restored /.test(document.getElementById('cloud-backup-status').textContent));
    assert.match(await statusLine.textContent(), /^Restored \d+ files\. Reopen the project to pick up every change\.$/);
    assert.ok(fs.existsSync(path.join(folder, 'elements', 'RubyGem.json')), 'the restore brought the element back');

    // Declining the delete question sends nothing; accepting removes it.
    answer(false);
    await items.locator('[data-action="delete"]').click();
    assert.equal(dialogs.at(-1).message, 'Delete this cloud backup? This cannot be undone.');
    assert.equal((await calls('cloud_backup_delete')).length, 0);
    answer(true);
    await items.locator('[data-action="delete"]').click();
    await items.first().waitFor({ state: 'detached' });
    const listed = await stack.invoke('cloud_backup_list');
    assert.deepEqual(listed.value.backups, []);
    assert.deepEqual(stack.pageErrors, []);
  });

  test('the backups row says what happened: a project without elements, a slow backup, failures, and an empty list', async () => {
    const { page } = stack;
    const statusLine = page.locator('#cloud-backup-status');
    const items = page.locator('#cloud-backup-list .cloud-backup-item');
    const emptyLine = page.locator('#cloud-backup-empty');
    const look = () => statusLine.evaluate((node) => [node.textContent, getComputedStyle(node).color]);
    const FAILED = 'rgb(255, 107, 107)';
    const openSettings = async () => {
      await page.locator('#btn-open-settings').click();
      await page.locator('#settings-modal.active').waitFor();
      await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'cloud_backup_list').every((c) => c.done));
    };
    const closeSettings = () => page.locator('#settings-modal.active #btn-close-settings').click();
    let held = null;
    await page.route('**/__ipc/invoke', (route) => {
      if (JSON.parse(route.request().postData() ?? '{}').cmd === 'cloud_backup_create' && held) held.push(route);
      else route.fallback();
    });
    try {
      if (await page.locator('#settings-modal.active').count()) await closeSettings();
      for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
        const at = `${size.width}x${size.height}`;
        await page.setViewportSize(size);
        // A project the app just made holds no element: the back end refuses
        // to pack it, and the row says what is missing, as a failure.
        await openProject('res_mod');
        await openSettings();
        assert.equal(await emptyLine.textContent(), 'No cloud backups yet.');
        await page.locator('#btn-cloud-backup-now').click();
        await page.waitForFunction(() => document.getElementById('cloud-backup-status').textContent !== '');
        assert.deepEqual(await look(), ['A project needs at least one element before it can be backed up. Add an element, then back it up.', FAILED], at);
        await closeSettings();

        // A slow backup: the earlier failure does not stand beside "Backing up…".
        await openProject('duo_mod');
        await openSettings();
        held = [];
        await page.locator('#btn-cloud-backup-now').click();
        for (let i = 0; i < 200 && held.length === 0; i += 1) await page.waitForTimeout(25);
        assert.equal(await page.locator('#btn-cloud-backup-now').textContent(), 'Backing up…');
        assert.equal(await statusLine.textContent(), '', `${at} the earlier failure is gone`);
        await held[0].fallback();
        held = null;
        await items.first().waitFor();
        assert.equal(await emptyLine.isHidden(), true);
        const [done, colour] = await look();
        assert.match(done, /^Backed up \d+ files/);
        assert.notEqual(colour, FAILED, 'a message that is no failure is not drawn as one');

        // Restore, then Delete: the restore's message does not outlive the
        // delete, and the emptied list says so.
        answer(true, true);
        await items.locator('[data-action="restore"]').click();
        await page.waitForFunction(() => /^Restored /.test(document.getElementById('cloud-backup-status').textContent));
        await items.locator('[data-action="delete"]').click();
        await items.first().waitFor({ state: 'detached' });
        await emptyLine.waitFor();
        assert.equal(await statusLine.textContent(), '', at);
        await page.locator('.settings-label', { hasText: 'Cloud backups' }).scrollIntoViewIfNeeded();
        await stack.screenshot(`backups-after-delete-${at}`);
        await closeSettings();
      }
      assert.deepEqual(stack.pageErrors, []);
    } finally {
      await page.unroute('**/__ipc/invoke');
      await page.setViewportSize({ width: 1280, height: 800 });
    }
    await openSettings();
  });

  test('leaving the page stops a game that still runs', async () => {
    const { page } = stack;
    await page.locator('#settings-modal.active #btn-close-settings').click();
    await openProject('duo_mod');
    await page.locator('#btn-game-launch').click();
    await page.locator('.launch-picker-option.recent').click();
    await page.locator('.console-window .console-output').getByText('<b>not markup</b>').waitFor({ timeout: 20000 });
    assert.equal((await stack.invoke('is_game_running')).value, true);
    await page.reload();
    let running = true;
    for (let i = 0; i < 200 && running; i += 1) {
      running = (await stack.invoke('is_game_running')).value;
      if (running) await page.waitForTimeout(25);
    }
    assert.equal(running, false, 'the game was stopped as the page went');
  });
});
