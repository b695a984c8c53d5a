// The element editor in Chromium through the pagehost, against the stand-in
// engine: a seeded project with a stored card layout, dragging and resizing
// the grid, the add-element modals, the floating windows and their taskbar,
// Save and Delete through the real element commands.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { MOD_ELEMENTS } from '../../src/base/element-types.js';
import { installEngine, startStack, SOURCE_MODULES_ONLY } from './harness.mjs';
import { openProjectEditor } from './editor-page.mjs';
import { recordCommands } from './session.mjs';

const MODID = 'gem_mod';
const HOSTILE = '<img src=x onerror="window.__owned=1">';

function seedProject(root) {
  const folder = path.join(root, MODID);
  fs.mkdirSync(path.join(folder, 'elements'), { recursive: true });
  fs.writeFileSync(path.join(folder, `${MODID}.mcreator`), JSON.stringify({
    workspaceSettings: { modid: MODID, modName: 'Gem Mod', currentGenerator: 'neoforge-1.21.1', targets: ['neoforge-1.21.1'] },
  }));
  const elements = [
    ['Ruby', 'item', 'Item'],
    ['RubyOre', 'block', 'Block'],
    ['Disc', 'item', 'Music disc'],
    ['Wand', 'tool', HOSTILE],
  ];
  for (const [name, type, subtype] of elements) {
    fs.writeFileSync(path.join(folder, 'elements', `${name}.json`),
      JSON.stringify({ name, type, subtype, registry_name: name.toLowerCase(), fields: {} }));
  }
  // Disc's column parses as Infinity: it is placed as a new element would be.
  fs.writeFileSync(path.join(folder, 'elements-layout.json'),
    '{"Ruby":{"col":2,"row":0},"RubyOre":{"col":0,"row":1},"Wand":{"col":5,"row":0},"Disc":{"col":1e400,"row":0},"Gone":{"col":1,"row":0}}');
  return folder;
}

// A project built for two versions; the second one knows no tools.
function seedTwoTargetProject(root) {
  const folder = path.join(root, 'duo_mod');
  fs.mkdirSync(path.join(folder, 'elements'), { recursive: true });
  fs.writeFileSync(path.join(folder, 'duo_mod.mcreator'), JSON.stringify({
    workspaceSettings: {
      modid: 'duo_mod', modName: 'Duo Mod', currentGenerator: 'neoforge-1.21.1',
      targets: ['neoforge-1.21.1', 'fabric-1.21.1'], primaryGenerator: 'neoforge-1.21.1',
    },
  }));
  for (const [name, type, subtype] of [['Pick', 'tool', 'Tool'], ['Shard', 'item', 'Item']]) {
    fs.writeFileSync(path.join(folder, 'elements', `${name}.json`),
      JSON.stringify({ name, type, subtype, registry_name: name.toLowerCase(), fields: {} }));
  }
  return folder;
}

const cellLeft = (col) => 80 + col * 142;
const cellTop = (row) => 16 + row * 162;

describe('element editor', () => {
  let stack;
  let folder;
  let duoFolder;
  const layoutFile = () => path.join(folder, 'elements-layout.json');

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    const root = installEngine(stack.folders.appData);
    folder = seedProject(root);
    duoFolder = seedTwoTargetProject(root);
    const { page } = stack;
    await page.addInitScript(recordCommands);
    await openProjectEditor(stack, MODID);
    await page.locator('.element-card-item[data-name="Wand"]').waitFor({ timeout: 20000 });
  });
  after(async () => { await stack?.close(); });

  const cardCell = (name) => stack.page.locator(`.element-card-item[data-name="${name}"]`)
    .evaluate((card) => [parseInt(card.style.left, 10), parseInt(card.style.top, 10)]);
  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);
  async function waitFor(check, what) {
    for (let i = 0; i < 400; i += 1) {
      const value = await check();
      if (value) return value;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
    throw new Error(`timed out waiting for ${what}`);
  }

  test('cards stand at their stored cells; a bad cell and a missing one take the first free cells', async () => {
    const { page } = stack;
    assert.deepEqual(await cardCell('Ruby'), [cellLeft(2), cellTop(0)]);
    assert.deepEqual(await cardCell('RubyOre'), [cellLeft(0), cellTop(1)]);
    assert.deepEqual(await cardCell('Wand'), [cellLeft(5), cellTop(0)]);
    // Disc had no usable cell; the stale "Gone" entry no longer holds (1, 0).
    assert.deepEqual(await cardCell('Disc'), [cellLeft(0), cellTop(0)]);
    assert.equal(await page.locator('.element-card-item').count(), 4);
    const labels = await page.locator('.element-card-item .element-card-type').allTextContents();
    assert.ok(labels.includes(HOSTILE), 'a listed subtype is shown as text');
    assert.ok(labels.includes('Music disc'));
    assert.equal(await page.locator('.element-card-item img').count(), 4, 'one icon per card, nothing injected');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    assert.equal(await page.locator('#editor-empty-state').isVisible(), false);
    assert.equal((await calls('save_elements_layout')).length, 0, 'drawing writes nothing');
  });

  test('dropping a card on another swaps them and writes the layout; a resize reflows without writing', async () => {
    const { page } = stack;
    const from = await page.locator('.element-card-item[data-name="Ruby"]').boundingBox();
    const to = await page.locator('.element-card-item[data-name="RubyOre"]').boundingBox();
    await page.mouse.move(from.x + 40, from.y + 40);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + 60, { steps: 3 });
    assert.equal(await page.locator('.element-ghost').count(), 1);
    assert.equal(await page.locator('.element-card-item.dragging').count(), 1);
    await page.mouse.move(to.x + 40, to.y + 40, { steps: 8 });
    assert.equal(await page.locator('.element-card-item.drag-over').getAttribute('data-name'), 'RubyOre');
    await stack.screenshot('editor-card-drag');
    await page.mouse.up();
    assert.equal(await page.locator('.element-ghost').count(), 0);
    assert.equal(await page.locator('.app-subwindow').count(), 0, 'the release after a drag opens no window');
    assert.deepEqual(await cardCell('Ruby'), [cellLeft(0), cellTop(1)]);
    assert.deepEqual(await cardCell('RubyOre'), [cellLeft(2), cellTop(0)]);

    const saved = await waitFor(() => {
      const layout = JSON.parse(fs.readFileSync(layoutFile(), 'utf8'));
      return layout.Ruby?.row === 1 ? layout : null;
    }, 'the layout write');
    assert.deepEqual(saved, {
      Ruby: { col: 0, row: 1 }, RubyOre: { col: 2, row: 0 }, Wand: { col: 5, row: 0 }, Disc: { col: 0, row: 0 },
    });
    const written = fs.readFileSync(layoutFile(), 'utf8');
    assert.equal(written.includes(' '), false, 'written compactly');

    // 900 px leaves the grid room for three columns: Wand's column 5 wraps.
    const writes = (await calls('save_elements_layout')).length;
    await page.setViewportSize({ width: 900, height: 700 });
    await waitFor(async () => (await cardCell('Wand'))[1] !== cellTop(0), 'the reflow');
    assert.deepEqual(await cardCell('Wand'), [cellLeft(2), cellTop(1)]);
    await page.setViewportSize({ width: 1280, height: 800 });
    await waitFor(async () => (await cardCell('Wand'))[1] === cellTop(0), 'the reflow back');
    assert.deepEqual(await cardCell('Wand'), [cellLeft(5), cellTop(0)]);
    assert.equal((await calls('save_elements_layout')).length, writes, 'resizing writes nothing');
    assert.equal(fs.readFileSync(layoutFile(), 'utf8'), written);
  });

  test('Add Manually opens "Add Block"; a second window cascades and both sit in the taskbar', async () => {
    const { page } = stack;
    await page.locator('#btn-editor-add').click();
    await page.locator('#add-element-modal.active').waitFor();
    assert.equal(await page.locator('#add-element-list .element-card').count(), MOD_ELEMENTS.length);
    await page.locator('#add-element-search').fill('bLoCk');
    assert.deepEqual(await page.locator('#add-element-list .element-card-title').allTextContents(), ['Block', 'Fluid']);
    await page.locator('#add-element-list .element-card', { hasText: 'Block' }).first().click();
    await page.locator('#element-action-modal.active').waitFor();
    assert.equal(await page.locator('#add-element-modal.active').count(), 0);
    assert.equal(await page.locator('.element-action-choice--disabled').getAttribute('aria-disabled'), 'true');
    await page.locator('.element-action-choice--disabled').click();
    assert.equal(await page.locator('#element-action-modal.active').count(), 1, 'Generate with AI reacts to nothing');
    await page.locator('#btn-add-manually').click();
    const first = page.locator('.app-subwindow').first();
    await first.waitFor();
    assert.equal(await first.locator('.subwindow-title').textContent(), 'Add Block');
    assert.equal(await first.locator('.element-name-input').getAttribute('placeholder'), 'Enter Block name...');
    assert.equal(await first.locator('.element-name-input.is-invalid').count(), 1, 'a new window opens with its name marked');
    assert.equal(await first.locator('#inputs-grid-' + await first.getAttribute('data-window-id')).count(), 1);

    // The first window covers the cards: minimised, it lets the grid be reached.
    await first.locator('.subwindow-btn.minimize').click();
    assert.equal(await first.evaluate((el) => el.classList.contains('is-minimized')), true);
    await page.locator('.element-card-item[data-name="Disc"]').click();
    const second = page.locator('.app-subwindow').nth(1);
    await second.waitFor();
    assert.equal(await second.locator('.subwindow-title').textContent(), 'Edit Music disc: Disc');
    const [a, b] = await Promise.all([first, second].map((w) => w.evaluate((el) => [el.offsetLeft, el.offsetTop, Number(el.style.zIndex)])));
    assert.deepEqual([b[0] - a[0], b[1] - a[1]], [24, 24]);
    assert.ok(b[2] > a[2] && a[2] > 100, `stacking ${a[2]} ${b[2]}`);
    assert.deepEqual(await page.locator('.taskbar-item .taskbar-item-title').allTextContents(), ['Block', 'Music disc']);
    assert.equal(await page.locator('.taskbar-item.active .taskbar-item-title').textContent(), 'Music disc');
    assert.equal(await page.locator('#workspace-taskbar.hidden').count(), 0);
    await page.locator('.taskbar-item', { hasText: 'Block' }).click();
    assert.equal(await first.evaluate((el) => el.classList.contains('is-focused') && !el.classList.contains('is-minimized')), true);

    // Maximise and back by the header's double click; a header drag moves the window.
    const rect = () => first.evaluate((el) => [el.offsetLeft, el.offsetTop, el.offsetWidth]);
    const before = await rect();
    await first.locator('.subwindow-btn.maximize').click();
    assert.equal(await first.locator('.subwindow-btn.maximize').getAttribute('title'), 'Restore');
    assert.deepEqual((await rect()).slice(0, 2), [0, 0]);
    await first.locator('.subwindow-title').dblclick();
    assert.equal(await first.locator('.subwindow-btn.maximize').getAttribute('title'), 'Maximize');
    assert.deepEqual(await rect(), before);
    const title = await first.locator('.subwindow-title').boundingBox();
    await page.mouse.move(title.x + 10, title.y + 10);
    await page.mouse.down();
    await page.mouse.move(title.x + 60, title.y + 30, { steps: 4 });
    await page.mouse.up();
    assert.deepEqual((await rect()).slice(0, 2), [before[0] + 50, before[1] + 20]);
    await page.waitForTimeout(300);
    await stack.screenshot('editor-two-windows-1280x800');

    // A taskbar item focuses its window, minimises it when focused, and restores it.
    const discItem = page.locator('.taskbar-item', { hasText: 'Music disc' });
    await discItem.click();
    assert.equal(await second.evaluate((el) => el.classList.contains('is-focused')), true);
    await discItem.click();
    assert.equal(await second.evaluate((el) => el.classList.contains('is-minimized')), true);
    assert.equal(await page.locator('.app-subwindow.is-focused').count(), 0);
    await discItem.click();
    assert.equal(await second.evaluate((el) => el.classList.contains('is-focused') && !el.classList.contains('is-minimized')), true);
  });

  test('Escape closes the delete confirmation, then the action modal, then the add modal; windows stay', async () => {
    const { page } = stack;
    const second = page.locator('.app-subwindow').nth(1);
    await second.locator('.subwindow-btn-delete').click();
    await page.locator('#confirm-delete-modal.active').waitFor();
    await page.evaluate(() => {
      for (const id of ['element-action-modal', 'add-element-modal']) {
        document.getElementById(id).classList.remove('hidden');
        document.getElementById(id).classList.add('active');
      }
    });
    const open = () => page.evaluate(() => ['confirm-delete-modal', 'element-action-modal', 'add-element-modal']
      .filter((id) => document.getElementById(id).classList.contains('active')));
    for (const expected of [['element-action-modal', 'add-element-modal'], ['add-element-modal'], []]) {
      await page.keyboard.press('Escape');
      assert.deepEqual(await open(), expected);
    }
    assert.equal(await page.locator('.app-subwindow').count(), 2);
    // The confirmation closed by Escape forgot its element: Delete now does nothing.
    await page.evaluate(() => document.getElementById('btn-confirm-delete').click());
    assert.equal((await calls('delete_element')).length, 0);
  });

  test('Save refuses a rename, creates a new element, and closing focuses the last open window', async () => {
    const { page } = stack;
    const [blockWin, discWin] = [page.locator('.app-subwindow').nth(0), page.locator('.app-subwindow').nth(1)];
    await discWin.locator('.element-name-input').fill('Disc2');
    await discWin.locator('.subwindow-btn-save').click();
    await page.waitForTimeout(50);
    assert.equal((await calls('update_element')).length, 0, 'a rename is refused before anything is sent');
    assert.equal(await discWin.isVisible(), true);
    await discWin.locator('.subwindow-btn-discard').click();
    assert.equal(await page.locator('.app-subwindow').count(), 1);
    assert.equal(await blockWin.evaluate((el) => el.classList.contains('is-focused')), true);

    // Save with an empty name sends nothing and shakes the name section.
    // The shake lasts half a second: an observer sees it however slow the run.
    await blockWin.evaluate((win) => {
      const section = win.querySelector('.element-name-section');
      window.__shaken = false;
      new MutationObserver(() => { if (section.classList.contains('shake-invalid')) window.__shaken = true; })
        .observe(section, { attributes: true, attributeFilter: ['class'] });
    });
    await blockWin.locator('.subwindow-btn-save').click();
    await page.waitForFunction(() => window.__shaken === true);
    assert.equal((await calls('create_element')).length, 0);
    await blockWin.locator('.element-name-input').fill('Topaz');
    assert.equal(await blockWin.locator('.element-name-input.is-invalid').count(), 0);

    // Controls that follow the form's value contract, as the form renderer
    // builds them, in place of the Block form's own cards.
    await blockWin.locator('.inputs-grid[data-form-state="ready"]').waitFor();
    await blockWin.evaluate((win) => {
      const form = win.querySelector(`#inputs-grid-${win.dataset.windowId}`);
      form.replaceChildren();
      const add = (html) => form.insertAdjacentHTML('beforeend', html);
      add('<div class="input-card"><input class="decimal-input" data-field-id="hardness" value=" "></div>');
      add('<input type="checkbox" data-field-id="glow" checked>');
      add('<input data-field-id="title" value="Shiny">');
      add('<div data-field-id="stack" data-field-value="10"></div>');
      add('<div data-field-id="flag" data-field-value="true"></div>');
      add('<input data-field-id="rarity" value="from the text box">');
      add('<div data-field-id="rarity" data-field-value="COMMON"></div>');
      add('<div class="input-card"><div id="tex" data-field-id="texture" data-required="true"></div></div>');
    });
    await blockWin.locator('.subwindow-btn-save').click();
    assert.equal(await blockWin.locator('#tex.is-invalid').count(), 1, 'an unfilled required control blocks the save');
    assert.equal(await blockWin.locator('.input-card.has-required-invalid').count(), 1);
    await blockWin.evaluate((win) => win.querySelector('#tex').setAttribute('data-field-value', 'gem'));
    await blockWin.locator('.subwindow-btn-save').click();
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.fieldId), 'hardness', 'an empty number field takes the focus');
    await blockWin.locator('.decimal-input').fill('1e999');
    await blockWin.locator('.subwindow-btn-save').click();
    assert.equal(await page.evaluate(() => document.activeElement?.dataset.fieldId), 'hardness', 'a number that is not finite too');
    assert.equal((await calls('create_element')).length, 0);
    await blockWin.locator('.decimal-input').fill('2.5');
    await blockWin.locator('.subwindow-btn-save').click();
    await page.locator('.element-card-item[data-name="Topaz"]').waitFor();
    assert.equal(await page.locator('.app-subwindow').count(), 0);
    assert.equal(await page.locator('#workspace-taskbar.hidden').count(), 1);
    const sent = (await calls('create_element'))[0].args.args;
    const fields = { hardness: '2.5', glow: true, title: 'Shiny', rarity: 'COMMON', stack: 10, flag: true, texture: 'gem' };
    assert.deepEqual(sent, { modid: MODID, folder, type: 'block', subtype: 'Block', name: 'Topaz', fields });
    const stored = JSON.parse(fs.readFileSync(path.join(folder, 'elements', 'Topaz.json'), 'utf8'));
    assert.deepEqual([stored.type, stored.subtype, stored.fields], ['block', 'Block', fields]);
    // The new element takes the first free cell on screen; the file is not written.
    assert.deepEqual(await cardCell('Topaz'), [cellLeft(1), cellTop(0)]);
    assert.equal(JSON.parse(fs.readFileSync(layoutFile(), 'utf8')).Topaz, undefined);
  });

  test('of two windows on one element, deleting it closes the first', async () => {
    const { page } = stack;
    await page.locator('.element-card-item[data-name="Topaz"]').click();
    await page.locator('.app-subwindow .subwindow-btn.minimize').click();
    await page.locator('.element-card-item[data-name="Topaz"]').click();
    const [older, newer] = await page.locator('.app-subwindow').evaluateAll((wins) => wins.map((w) => w.dataset.windowId));
    await page.locator(`.app-subwindow[data-window-id="${newer}"] .subwindow-btn-delete`).click();
    await page.locator('#btn-confirm-delete').click();
    await page.locator('.element-card-item[data-name="Topaz"]').waitFor({ state: 'detached' });
    assert.deepEqual(await page.locator('.app-subwindow').evaluateAll((wins) => wins.map((w) => w.dataset.windowId)), [newer]);
    assert.notEqual(older, newer);
    await page.locator('.app-subwindow .subwindow-btn.close').click();
    assert.equal(fs.existsSync(path.join(folder, 'elements', 'Topaz.json')), false);
  });

  test('of two element reloads, only the later one is applied, even when the earlier answer arrives last', SOURCE_MODULES_ONLY, async () => {
    const { page } = stack;
    let fetched;
    let release;
    const firstFetched = new Promise((resolve) => { fetched = resolve; });
    const held = new Promise((resolve) => { release = resolve; });
    let seen = 0;
    await page.route('**/__ipc/invoke', async (route) => {
      if (JSON.parse(route.request().postData() || '{}').cmd !== 'list_elements' || (seen += 1) > 1) return route.fallback();
      const response = await route.fetch();
      fetched();
      await held;
      await route.fulfill({ response });
    });
    const reload = (key) => page.evaluate(async (k) => {
      const [{ projectSessions }, registries] = await Promise.all([import('/base/project-session.js'), import('/base/registries.js')]);
      window[k] = registries.loadElementsForProject(projectSessions.current());
      return window[k];
    }, key);
    const earlier = reload('__earlier');
    await firstFetched;
    fs.writeFileSync(path.join(folder, 'elements', 'Late.json'),
      JSON.stringify({ name: 'Late', type: 'item', subtype: 'Item', registry_name: 'late', fields: {} }));
    assert.equal(await reload('__later'), true);
    await page.locator('.element-card-item[data-name="Late"]').waitFor();
    release();
    assert.equal(await earlier, false);
    assert.equal(await page.locator('.element-card-item[data-name="Late"]').count(), 1);
    await page.unroute('**/__ipc/invoke');
  });

  test('deleting through the confirmation removes the card, the window and the engine element', async () => {
    const { page } = stack;
    await page.locator('.element-card-item[data-name="RubyOre"]').click();
    const win = page.locator('.app-subwindow').first();
    assert.equal(await win.locator('.subwindow-title').textContent(), 'Edit Block: RubyOre');
    await win.locator('.subwindow-btn-delete').click();
    await page.locator('#confirm-delete-modal.active').waitFor();
    assert.equal(await page.locator('#confirm-delete-body strong').textContent(), 'RubyOre');
    assert.equal(await page.locator('#confirm-delete-body p').first().textContent(), 'Are you sure you want to delete element RubyOre?');
    await page.locator('#btn-confirm-delete').click();
    await page.locator('.element-card-item[data-name="RubyOre"]').waitFor({ state: 'detached' });
    assert.equal(await page.locator('.app-subwindow').count(), 0);
    assert.equal(fs.existsSync(path.join(folder, 'elements', 'RubyOre.json')), false);
    assert.deepEqual((await calls('delete_element')).at(-1).args, { modid: MODID, folder, name: 'RubyOre' });
    // Screenshots once the cards and the taskbar have finished gliding.
    await page.waitForTimeout(400);
    await stack.screenshot('editor-cards-1280x800');
    await page.setViewportSize({ width: 720, height: 560 });
    await page.waitForTimeout(600);
    await stack.screenshot('editor-cards-720x560');

    // In a workspace this small, windows open at the corner and fit inside it.
    await page.locator('#btn-editor-add').click();
    await page.locator('#add-element-list .element-card', { hasText: 'Armor' }).click();
    await page.locator('#btn-add-manually').click();
    await page.locator('.app-subwindow .subwindow-btn.minimize').click();
    await page.locator('.element-card-item[data-name="Ruby"]').click();
    await page.locator('.taskbar-item', { hasText: 'Armor' }).click();
    const boxes = await page.locator('.app-subwindow').evaluateAll((wins) => wins.map((w) => [w.offsetLeft, w.offsetTop]));
    assert.deepEqual(boxes, [[10, 10], [10, 10]]);
    const workspace = await page.locator('#window-workspace').boundingBox();
    const top = await page.locator('.app-subwindow').nth(1).boundingBox();
    assert.ok(top.x + top.width <= workspace.x + workspace.width, 'the window fits the workspace');
    await page.waitForTimeout(300);
    await stack.screenshot('editor-two-windows-720x560');
    assert.deepEqual(stack.pageErrors, []);
  });

  test('another project replaces the cards and closes the windows; kinds missing on a version are marked', async () => {
    const { page } = stack;
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.equal(await page.locator('.app-subwindow').count(), 2);
    await page.evaluate(() => document.getElementById('btn-editor-back').click());
    await page.locator('#main-view.active').waitFor();
    await page.locator('.project-item[data-modid="duo_mod"]').click();
    await page.locator('.element-card-item[data-name="Pick"]').waitFor();
    assert.equal(await page.locator('.app-subwindow').count(), 0);
    assert.equal(await page.locator('#workspace-taskbar.hidden').count(), 1);
    assert.deepEqual(await page.locator('.element-card-item').evaluateAll((cards) => cards.map((c) => c.dataset.name)), ['Pick', 'Shard']);

    const pickBadge = page.locator('.element-card-item[data-name="Pick"] .element-compat-badge');
    assert.equal(await pickBadge.getAttribute('title'), 'not available on Fabric 1.21.1');
    assert.equal(await page.locator('.element-card-item[data-name="Shard"] .element-compat-badge').count(), 0);
    await page.locator('#btn-editor-add').click();
    await page.locator('#add-element-search').fill('tool');
    assert.equal(await page.locator('#add-element-list .element-card .element-compat-badge').count(), 1);
    await page.locator('#add-element-list .element-card', { hasText: 'Tool' }).click();
    assert.equal(await page.locator('.element-action-warning').textContent(),
      'this element is not available on Fabric 1.21.1 and will be skipped there');
    await page.locator('#btn-add-manually').click();
    const win = page.locator('.app-subwindow');
    await win.locator('.element-name-input').fill('Axe');
    await win.locator('.subwindow-btn-save').click();
    await page.locator('.element-card-item[data-name="Axe"]').waitFor();
    // An element change marks the project's other versions for a refresh.
    const order = await page.evaluate(() => window.__calls.map((c) => c.cmd).filter((c) => ['create_element', 'mark_targets_dirty', 'list_elements'].includes(c)).slice(-3));
    assert.deepEqual(order, ['create_element', 'mark_targets_dirty', 'list_elements']);
    const dirty = (await calls('mark_targets_dirty')).at(-1).args;
    assert.deepEqual(dirty, { args: { folder: duoFolder, modid: 'duo_mod' } });
    assert.deepEqual(stack.pageErrors, []);
  });
});
