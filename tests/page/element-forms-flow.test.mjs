// Element forms end to end: Chromium through the pagehost and the real back
// end against the stand-in engine. A Block saved with one face chosen in the
// resources view and a slab box, read back; a Smelting recipe; a decimal
// that keeps its two places; a stored element that cannot be read is never
// written over.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { ROOT, engineControl, installEngine, itemIcon, screenshotPath, startStack } from './harness.mjs';
import { recordCommands, seedProject } from './session.mjs';
import { addElementWindow, openProjectEditor } from './editor-page.mjs';

const MODID = 'forge_mod';
// Faces are chosen in the resources view; a build without it cannot run those cases.
const RESOURCES_VIEW = fs.readFileSync(path.join(ROOT, 'src', 'editor', 'resources.js'), 'utf8').includes('installResources');
const needsResources = { skip: RESOURCES_VIEW ? false : 'the resources view is not in this build' };
const FACES = ['top', 'left', 'front', 'right', 'back', 'bottom'];

const TEXTURES = [['block', 'ruby_top', itemIcon('diamond_block')], ['block', 'ruby_side', itemIcon('stone_bricks')], ['item', 'ruby_gem', itemIcon('iron_ingot')]];

describe('element forms against the engine', { timeout: 300000 }, () => {
  let stack;
  let page;
  let folder;
  let engine;
  const storedElement = (name) => JSON.parse(fs.readFileSync(path.join(folder, 'elements', `${name}.json`), 'utf8'));

  before(async () => {
    engine = engineControl('velmora-forms-control-');
    stack = await startStack({ viewport: { width: 1280, height: 800 }, env: engine.env });
    installEngine(stack.folders.appData);
    folder = seedProject(stack, MODID, { name: 'Forge Mod', textures: TEXTURES });
    page = stack.page;
    await page.addInitScript(recordCommands);
    await openProjectEditor(stack, MODID);
  });
  after(async () => {
    await stack?.close();
    engine?.remove();
  });

  const calls = (cmd) => page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);
  const card = (win, field) => win.locator(`.input-card:has([data-field-id="${field}"])`);

  async function addElement(kind, name) {
    const win = await addElementWindow(page, kind);
    await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ state: 'attached', timeout: 90000 });
    if (name) await win.locator('.element-name-input').fill(name);
    return win;
  }

  async function openElement(name) {
    await page.locator(`.element-card-item[data-name="${name}"]`).click();
    const win = page.locator('.app-subwindow').last();
    await win.locator('.inputs-grid[data-form-state]:not([data-form-state="loading"])').waitFor();
    return win;
  }

  async function saveAndWait(win, name) {
    await win.locator('.subwindow-btn-save').click();
    await page.locator(`.element-card-item[data-name="${name}"]`).waitFor();
    await win.waitFor({ state: 'detached' });
  }

  const pickerGone = () => page.waitForFunction(() => getComputedStyle(document.getElementById('item-selector-modal')).visibility === 'hidden');

  // A window opened at each of the two sizes, its form scrolled to the top.
  async function screenshots(name, open) {
    for (const [width, height] of [[1280, 800], [720, 560]]) {
      await page.setViewportSize({ width, height });
      const win = await open();
      await win.locator('.subwindow-body').evaluate((body) => { body.scrollTop = 0; });
      await page.waitForTimeout(500);
      await stack.screenshot(`${name}-${width}x${height}`);
      await win.locator('.subwindow-btn-discard').click();
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  }

  test('a Block: Save waits for a face, then stores six faces, a slab box and 0.98', needsResources, async () => {
    const win = await addElement('Block', 'RubyBlock');
    await win.locator('.subwindow-btn-save').click();
    assert.equal((await calls('create_element')).length, 0, 'no face chosen: nothing is sent');
    assert.match(await win.locator('.block-texture-input').getAttribute('class'), /is-invalid/);

    await win.locator('.block-face-slot[data-face="top"]').click();
    await page.locator('#resources-modal.active').waitFor();
    // Selection for block faces lists only block textures.
    await page.locator('#resources-modal .resource-card', { hasText: 'ruby_top' }).waitFor();
    assert.equal(await page.locator('#resources-modal .resource-card', { hasText: 'ruby_gem' }).count(), 0);
    await page.locator('#resources-modal .resource-card', { hasText: 'ruby_top' }).click();
    await page.locator('#resources-modal.active').waitFor({ state: 'detached' });
    await win.locator('.cube-face-top.has-texture').waitFor();

    const maxY = card(win, 'boundingBoxes').locator('.bbox-coordinate', { hasText: 'Max Y' }).locator('input');
    await maxY.fill('8');
    await maxY.press('Tab');
    const slip = card(win, 'slipperiness').locator('input');
    await slip.fill('0.98');
    await slip.press('Tab');
    assert.equal(await slip.inputValue(), '0.98');
    await win.locator('.subwindow-body').evaluate((body) => { body.scrollTop = 0; });
    await page.waitForTimeout(300);
    await win.locator('.cube-preview').screenshot({ path: screenshotPath('forms-cube-preview') });
    await saveAndWait(win, 'RubyBlock');

    const [sent] = (await calls('create_element')).map((c) => c.args.args);
    assert.deepEqual(sent.fields.texture, { top: 'ruby_top', left: '', front: '', right: '', back: '', bottom: '' });
    assert.deepEqual(sent.fields.boundingBoxes, [{ mx: 0, my: 0, mz: 0, Mx: 16, My: 8, Mz: 16, subtract: false }]);
    assert.equal(sent.fields.slipperiness, '0.98');
    assert.deepEqual(storedElement('RubyBlock').fields.texture, sent.fields.texture);
  });

  test('the Block reopens with what was stored and saves it back unchanged', needsResources, async () => {
    const win = await openElement('RubyBlock');
    await win.locator(`.block-face-slot[data-face="top"] img:not([hidden])`).waitFor();
    assert.equal(await card(win, 'slipperiness').locator('input').inputValue(), '0.98');
    assert.equal(await card(win, 'boundingBoxes').locator('.bbox-coordinate', { hasText: 'Max Y' }).locator('input').inputValue(), '8.0');
    await win.locator('.cube-face-top.has-texture').waitFor();
    assert.equal(await win.locator('.block-face.has-item').count(), 1);
    const before = storedElement('RubyBlock').fields;
    await win.locator('.subwindow-btn-save').click();
    await win.waitFor({ state: 'detached' });
    const [update] = (await calls('update_element')).map((c) => c.args);
    assert.deepEqual(update.fields, before);
    // Closing the window ended the previews' frame loops.
    assert.equal(await page.evaluate(async () => (await import('/forms/index.js')).runningPreviewLoops()), 0);
    await screenshots('forms-block', async () => {
      const shown = await openElement('RubyBlock');
      await shown.locator('.cube-face-top.has-texture').waitFor();
      return shown;
    });
  });

  test('a Smelting recipe stores its two stacks only and reopens with icons and labels', async () => {
    const win = await addElement('Recipe', 'IronFromOre');
    const recipe = card(win, 'recipeData');
    await recipe.locator('.dropdown-trigger').click();
    await recipe.locator('.dropdown-option', { hasText: /^Smelting$/ }).click();
    for (const [slot, item] of [[0, 'iron_ore'], [2, 'iron_ingot']]) {
      await recipe.locator(`.recipe-slot[data-slot="${slot}"]`).click();
      await page.locator('#item-selector-modal.active').waitFor();
      await page.locator('.item-selector-search').fill(item);
      await page.locator(`.item-cell[title="${item === 'iron_ore' ? 'Iron Ore' : 'Iron Ingot'}"]`).click();
      await pickerGone();
    }
    await saveAndWait(win, 'IronFromOre');
    const fields = storedElement('IronFromOre').fields;
    assert.deepEqual(fields, {
      name: '', namespace: 'mod', recipeType: 'Smelting', recipeShapeless: false,
      smeltingInputStack: 'iron_ore', smeltingReturnStack: 'iron_ingot',
    });

    const again = await openElement('IronFromOre');
    const slots = card(again, 'recipeData');
    await slots.locator('.recipe-slot.has-item').nth(1).waitFor();
    assert.equal(await slots.locator('.dropdown-trigger-text').textContent(), 'Smelting');
    assert.deepEqual(await slots.locator('.recipe-slot-label').allTextContents(), ['Iron Ore', 'Iron Ingot']);
    assert.deepEqual(await slots.locator('.recipe-slot img').evaluateAll((imgs) => imgs.map((i) => i.getAttribute('src'))),
      ['items/iron_ore.png', 'items/iron_ingot.png']);
    await again.locator('.subwindow-btn-discard').click();
    await screenshots('forms-recipe', async () => {
      const shown = await openElement('IronFromOre');
      await card(shown, 'recipeData').locator('.recipe-slot.has-item').nth(1).waitFor();
      return shown;
    });
    for (const [width, height] of [[1280, 800], [720, 560]]) {
      await page.setViewportSize({ width, height });
      const shown = await openElement('IronFromOre');
      await card(shown, 'recipeData').locator('.recipe-slot[data-slot="0"]').click();
      // Drawn past the bottom of its view.
      await page.waitForFunction(() => {
        const grid = document.querySelector('#item-selector-modal.active .item-selector-grid');
        return Boolean(grid?.querySelector('.item-cell')) && grid.scrollHeight > grid.clientHeight;
      });
      await page.waitForTimeout(500);
      await stack.screenshot(`forms-item-picker-${width}x${height}`);
      await page.locator('.item-selector-close').click();
      await pickerGone();
      await shown.locator('.subwindow-btn-discard').click();
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('a stored element that cannot be read keeps Save off and stays as it was', async () => {
    const before = fs.readFileSync(path.join(folder, 'elements', 'IronFromOre.json'), 'utf8');
    engine.faults({ get_element: { lines: [JSON.stringify({ type: 'error', message: 'element file is damaged' })] } });
    try {
      const updates = (await calls('update_element')).length;
      const win = await openElement('IronFromOre');
      assert.equal(await win.locator('.inputs-grid').getAttribute('data-form-state'), 'failed');
      assert.match(await win.locator('.form-load-failure-error').textContent(), /element file is damaged/);
      assert.equal(await win.locator('.subwindow-btn-save').isDisabled(), true);
      await win.locator('.subwindow-btn-save').click({ force: true });
      await page.waitForTimeout(200);
      assert.equal((await calls('update_element')).length, updates);
      assert.equal(fs.readFileSync(path.join(folder, 'elements', 'IronFromOre.json'), 'utf8'), before);
      await stack.screenshot('forms-read-failure-1280x800');
      await win.locator('.subwindow-btn-discard').click();
    } finally {
      engine.faults({});
    }
  });

  test('the Item and Living entity forms', async () => {
    for (const [kind, file] of [['Item', 'item'], ['Living entity', 'living-entity']]) {
      await screenshots(`forms-${file}`, async () => {
        const win = await addElement(kind);
        assert.ok(await win.locator('.input-card').count() > 30);
        return win;
      });
    }
    assert.deepEqual(stack.pageErrors.map(String), []);
  });
});
