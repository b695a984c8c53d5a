// Element forms in Chromium: each control's value as the save step reads
// it, stored values shown again, the failure of a read, recipes, the item
// picker and the preview clean-up. The forms run in a stand-in window with
// a scripted back end; the whole flow against the engine is in
// element-forms-flow.test.mjs.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { SOURCE_MODULES_ONLY, startStack } from './harness.mjs';
import { installFormBench, serveFormFixtures } from './forms-page.mjs';

describe('element forms', { timeout: 300000, ...SOURCE_MODULES_ONLY }, () => {
  let stack;
  let page;
  let reads;
  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    page = stack.page;
    reads = await serveFormFixtures(page);
    await stack.open('/?skip_setup=1');
    await installFormBench(page);
  });
  after(async () => { await stack?.close(); });

  const mount = (name, element = null) => page.evaluate(([n, e]) => window.__mountForm(n, e), [name, element]);
  const collect = (id) => page.evaluate((i) => window.__collect(i), id);
  const answer = (cmd, value) => page.evaluate(([c, v]) => { window.__answers[c] = v; }, [cmd, value]);
  const card = (id, field) => page.locator(`#inputs-grid-${id} .input-card:has([data-field-id="${field}"])`);
  const grid = (id) => page.locator(`#inputs-grid-${id}`);

  test('a new form starts from the schema and hands over each control by the value contract', async () => {
    const id = await mount('Block');
    assert.equal(await grid(id).getAttribute('data-form-state'), 'ready');
    assert.equal(await page.locator('.bench-window .subwindow-btn-save').isDisabled(), false);
    // Holders without a value (untouched texture, sound, item, blank
    // drop-down, custom element selector) are left out.
    assert.deepEqual(await collect(id), {
      name: '',
      hardness: '1.0',
      slipperiness: '0.6',
      maxStackSize: '64',
      hasGravity: false,
      beaconColorModifier: '#ffffff',
      notes: '',
      renderType: 10,
      creativeTab: 'BUILDING_BLOCKS',
      boundingBoxes: [{ mx: 0, my: 0, mz: 0, Mx: 16, My: 16, Mz: 16, subtract: false }],
    });
    assert.equal(await page.locator(`#inputs-grid-${id} .input-type-unknown`).textContent(), 'Input type: hologram');
    assert.equal(await grid(id).locator('.block-texture-input').getAttribute('data-required'), 'true');
    // A required text box shows as unfilled at once.
    assert.match(await card(id, 'name').getAttribute('class'), /has-required-invalid/);
    assert.equal(await card(id, 'blockBase').locator('.dropdown-trigger-text').textContent(), 'Select...');
  });

  test('an edited element shows its stored values and saves them back unchanged', async () => {
    const stored = {
      texture: { top: 'ruby_top', left: '', front: '', right: '', back: '', bottom: '' },
      renderType: 110,
      creativeTab: 'CUSTOM:Gems',
      name: '<b>Ruby</b>',
      hardness: 0.98,
      slipperiness: 0.01,
      maxStackSize: null,
      hasGravity: true,
      beaconColorModifier: '#ff0000',
      breakSound: 'block.anvil.break',
      customDrop: { value: 'stone' },
      notes: 'line',
      boundingBoxes: [{ minX: 0, minY: 0, minZ: 0, maxX: 16, maxY: 8, maxZ: 16 }],
      onBlockAdded: 'GoneProcedure',
    };
    await answer('get_element', { fields: stored });
    await answer('list_textures', { textures: [] });
    const id = await mount('Block', { name: 'Ruby', type: 'block' });
    await page.waitForFunction((i) => document.querySelector(`#inputs-grid-${i} [data-field-id="customDrop"] img`), id);
    const call = await page.evaluate(() => window.__calls.find((c) => c.cmd === 'get_element'));
    assert.deepEqual(call.args, { modid: 'bench_mod', folder: '/work/bench_mod', name: 'Ruby' });
    assert.deepEqual(await collect(id), {
      ...stored,
      hardness: '0.98',
      slipperiness: '0.01',
      maxStackSize: '64',
      customDrop: 'stone',
      boundingBoxes: [{ mx: 0, my: 0, mz: 0, Mx: 16, My: 8, Mz: 16, subtract: false }],
    });
    const text = (field, inner) => card(id, field).locator(inner).textContent();
    assert.equal(await text('renderType', '.dropdown-trigger-text'), 'Single texture + connected sides');
    assert.equal(await text('creativeTab', '.dropdown-trigger-text'), 'CUSTOM:Gems');
    assert.equal(await text('onBlockAdded', '.dropdown-trigger-text'), 'GoneProcedure');
    assert.equal(await text('customDrop', '.item-selector-label'), 'Stone');
    assert.equal(await card(id, 'name').locator('input').inputValue(), '<b>Ruby</b>');
    assert.equal(await page.locator(`#inputs-grid-${id} b`).count(), 0);
    assert.equal(await text('beaconColorModifier', '.color-value'), '#FF0000');
    // No list has rows before it opens; opened, the stored one is chosen.
    assert.equal(await grid(id).locator('.dropdown-option').count(), 0);
    await card(id, 'breakSound').locator('.dropdown-trigger').click();
    assert.equal(await card(id, 'breakSound').locator('.dropdown-option.selected').textContent(), 'block.anvil.break');
    await card(id, 'renderType').locator('.dropdown-trigger').click();
    assert.equal(await card(id, 'breakSound').locator('.dropdown-option').count(), 0, 'a closed list drops its rows');
    assert.equal(await card(id, 'renderType').locator('.dropdown-option.selected').textContent(), 'Single texture + connected sides');
    await page.mouse.click(1200, 780);
  });

  test('a failed read shows the failure and keeps Save off until the element is read', async () => {
    await answer('get_element', { error: 'backend error: element file is damaged' });
    const id = await mount('Block', { name: 'Ruby', type: 'block' });
    assert.equal(await grid(id).getAttribute('data-form-state'), 'failed');
    assert.equal(await page.locator('.bench-window .subwindow-btn-save').isDisabled(), true);
    assert.equal(await page.locator('.form-load-failure-error').textContent(), 'backend error: element file is damaged');
    assert.equal(await grid(id).locator('.input-card').count(), 0);
    assert.equal(await page.evaluate((i) => window.__forms.formMaySave(i), id), false);
    await stack.screenshot('forms-read-failure-1280');

    await answer('get_element', { fields: { hardness: 2 } });
    await page.click('.form-load-retry');
    await page.waitForFunction((i) => document.getElementById(`inputs-grid-${i}`).dataset.formState === 'ready', id);
    assert.equal(await page.locator('.bench-window .subwindow-btn-save').isDisabled(), false);
    assert.equal(await card(id, 'hardness').locator('input').inputValue(), '2.0');
  });

  test('drop-downs: search, choosing, and closing by a click elsewhere', async () => {
    const id = await mount('Block');
    const base = card(id, 'blockBase');
    await base.locator('.dropdown-trigger').click();
    await page.keyboard.type('zzz');
    assert.equal(await base.locator('.dropdown-empty').textContent(), 'No results found');
    await page.mouse.click(1200, 780);
    assert.equal(await base.locator('.dropdown-select-wrap').getAttribute('class'), 'dropdown-select-wrap searchable');
    await base.locator('.dropdown-trigger').click();
    assert.equal(await base.locator('.dropdown-search').inputValue(), '');
    await base.locator('.dropdown-option', { hasText: 'Slab' }).click();
    const render = card(id, 'renderType');
    await render.locator('.dropdown-trigger').click();
    await render.locator('.dropdown-option', { hasText: 'Single texture + connected sides' }).click();
    const fields = await collect(id);
    assert.equal(fields.blockBase, 'Slab');
    assert.equal(fields.renderType, 110);
    // No creative tabs in the project: the fixed ones alone, no divider.
    await card(id, 'creativeTab').locator('.dropdown-trigger').click();
    assert.equal(await card(id, 'creativeTab').locator('.dropdown-divider').count(), 0);
    assert.equal(await card(id, 'creativeTab').locator('.dropdown-option.selected').textContent(), 'Building Blocks');
  });

  test('steppers keep the stored precision, step and clamp', async () => {
    const id = await mount('Block');
    const slip = card(id, 'slipperiness').locator('input');
    const cases = [
      ['0.98', null, '0.98'],
      ['0.98', 'ArrowUp', '1.08'],
      ['9', null, '5.0'],
      ['abc', null, '0.01'],
      ['0.05', 'ArrowDown', '0.01'],
    ];
    for (const [typed, key, shown] of cases) {
      await slip.fill(typed);
      await slip.dispatchEvent('change');
      if (key) await slip.press(key);
      assert.equal(await slip.inputValue(), shown, `${typed} ${key ?? ''}`);
    }
    const stack64 = card(id, 'maxStackSize').locator('input');
    await stack64.fill('2.7');
    await stack64.blur();
    assert.equal(await stack64.inputValue(), '2');
    await stack64.fill('');
    await stack64.blur();
    assert.equal(await stack64.inputValue(), '1');
    await card(id, 'maxStackSize').locator('.stepper-down').click();
    assert.equal(await stack64.inputValue(), '1');
  });

  test('sound inputs share one read of the sound list', async () => {
    const before = reads.sounds;
    const id = await mount('Block');
    await mount('Block');
    assert.ok(reads.sounds - before <= 1, `sounds.json read ${reads.sounds - before} times`);
    const sound = card(id + 1, 'breakSound');
    await sound.locator('.dropdown-trigger').click();
    await page.keyboard.type('none');
    assert.deepEqual(await sound.locator('.dropdown-option').allTextContents(), ['None']);
    await sound.locator('.dropdown-search').fill('anvil');
    await sound.locator('.dropdown-option', { hasText: 'block.anvil.land' }).click();
    assert.equal((await collect(id + 1)).breakSound, 'block.anvil.land');
  });

  test('block faces: a chosen face stores the six-face object and shows on the cube', async () => {
    await answer('read_resource_file', { data: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==' });
    await page.evaluate(() => { window.__textureChoice = { name: 'ruby_top', path: 'textures/block/ruby_top.png' }; });
    const id = await mount('Block');
    await page.click(`#inputs-grid-${id} .block-face-slot[data-face="top"]`);
    assert.equal(await page.evaluate(() => window.__lastTextureCategory), 'block');
    assert.deepEqual((await collect(id)).texture, { top: 'ruby_top', left: '', front: '', right: '', back: '', bottom: '' });
    await page.waitForSelector(`#cube-${id} .cube-face-top.has-texture`);
    assert.match(await page.getAttribute(`#tex-${id}-top`, 'src'), /^data:image\/png;base64,/);
    // The item texture asks for item textures.
    await page.click(`#inputs-grid-${id} [data-field-id="itemTexture"]`);
    assert.equal(await page.evaluate(() => window.__lastTextureCategory), 'item');
    assert.equal((await collect(id)).itemTexture, 'ruby_top');
    await page.evaluate(() => { window.__textureChoice = null; });
  });

  test('a preview that leaves the page stops its frame loop', async () => {
    await mount('Block');
    await page.waitForFunction(() => window.__forms.runningPreviewLoops() === 2);
    await page.evaluate(() => document.querySelector('.bench-window').remove());
    await page.waitForFunction(() => window.__forms.runningPreviewLoops() === 0);
  });

  test('bounding boxes: a slab, a subtracting box, removing every box', async () => {
    const id = await mount('Block');
    const box = card(id, 'boundingBoxes');
    const maxY = box.locator('.bbox-coordinate', { hasText: 'Max Y' }).locator('input');
    await maxY.fill('8');
    await maxY.dispatchEvent('change');
    assert.equal(await maxY.inputValue(), '8.0');
    assert.deepEqual((await collect(id)).boundingBoxes, [{ mx: 0, my: 0, mz: 0, Mx: 16, My: 8, Mz: 16, subtract: false }]);
    assert.equal(await box.locator('.bbox-piece').count(), 1);
    await box.locator('.bbox-add').click();
    await box.locator('.bbox-entry').nth(1).locator('.toggle-row').click();
    assert.match(await box.locator('.bbox-entry').nth(1).getAttribute('class'), /is-subtract/);
    assert.equal(await box.locator('.bbox-piece').count(), 0);
    await box.locator('.bbox-remove').first().click();
    await box.locator('.bbox-remove').first().click();
    assert.deepEqual((await collect(id)).boundingBoxes, []);
  });

  test('recipes: layouts, locked slots, the picker and the stored fields', async () => {
    const id = await mount('Recipe');
    const recipe = card(id, 'recipeData');
    await recipe.locator('.recipe-shapeless .switch').click();
    await recipe.locator('.dropdown-trigger').click();
    await recipe.locator('.dropdown-option', { hasText: 'Smelting' }).click();
    assert.equal(await recipe.locator('.recipe-shapeless').isHidden(), true);
    await recipe.locator('.recipe-slot[data-slot="1"]').click();
    assert.equal(await page.evaluate(() => window.__forms.isItemSelectorOpen()), false);
    for (const [slot, item] of [[0, 'Iron Ore'], [2, 'Iron Ingot']]) {
      await recipe.locator(`.recipe-slot[data-slot="${slot}"]`).click();
      await page.locator('.item-cell', { hasText: item }).click();
    }
    const fields = await collect(id);
    const saved = await page.evaluate((f) => window.__forms.expandRecipeFields(f), fields);
    assert.deepEqual(saved, {
      name: '', namespace: 'mod', recipeType: 'Smelting', recipeShapeless: false,
      smeltingInputStack: 'iron_ore', smeltingReturnStack: 'iron_ingot',
    });
    await stack.screenshot('forms-recipe-smelting-1280');
    await recipe.locator('.recipe-slot[data-slot="2"]').click({ button: 'right' });
    assert.equal(await recipe.locator('.recipe-slot[data-slot="2"] .recipe-slot-caption').textContent(), 'Output');

    // Brewing: the second and third potions show the first, locked.
    await recipe.locator('.dropdown-trigger').click();
    await recipe.locator('.dropdown-option', { hasText: 'Brewing' }).click();
    assert.equal(await recipe.locator('.recipe-slot.has-item').count(), 0);
    await recipe.locator('.recipe-slot[data-slot="0"]').click();
    await page.locator('.item-cell', { hasText: 'Diamond' }).click();
    assert.deepEqual(await recipe.locator('.recipe-slot .recipe-slot-label').allTextContents(), ['Diamond', 'Diamond', 'Diamond']);
    assert.equal(await recipe.locator('.recipe-slot.is-locked').count(), 2);
    await stack.screenshot('forms-recipe-brewing-1280');
  });

  test('a stored recipe reopens with its type, icons and labels; an unknown item keeps its name', async () => {
    await answer('get_element', { fields: { name: 'r', namespace: 'mod', recipeType: 'Smelting', recipeShapeless: false, smeltingInputStack: { value: 'iron_ore' }, smeltingReturnStack: 'othermod_ingot' } });
    const id = await mount('Recipe', { name: 'r', type: 'recipe' });
    const recipe = card(id, 'recipeData');
    await page.waitForFunction((i) => document.querySelectorAll(`#inputs-grid-${i} .recipe-slot.has-item`).length === 2, id);
    assert.equal(await recipe.locator('.dropdown-trigger-text').textContent(), 'Smelting');
    assert.equal(await recipe.locator('.recipe-slot[data-slot="0"] .recipe-slot-label').textContent(), 'Iron Ore');
    assert.equal(await recipe.locator('.recipe-slot[data-slot="0"] img').getAttribute('src'), 'items/iron_ore.png');
    const saved = await page.evaluate((f) => window.__forms.expandRecipeFields(f), await collect(id));
    assert.equal(saved.smeltingReturnStack, 'othermod_ingot');
  });

  test('the item picker: filters, search, reopening fresh, newest drawing wins', async () => {
    const id = await mount('Block');
    await card(id, 'customDrop').locator('.item-selector-slot').click();
    const labels = () => page.locator('.item-cell:visible .item-cell-label').allTextContents();
    await page.waitForSelector('.item-cell');
    await page.click('.item-filter[data-filter="item"]');
    assert.deepEqual(await labels(), ['Iron Ingot', 'Diamond']);
    await page.fill('.item-selector-search', 'oak_log');
    assert.deepEqual(await labels(), []);
    assert.equal(await page.locator('.item-selector-empty').textContent(), 'No items found');
    await page.click('.item-filter[data-filter="all"]');
    assert.deepEqual(await labels(), ['Oak Log']);
    await page.click('.item-selector-close');
    await card(id, 'customDrop').locator('.item-selector-slot').click();
    assert.equal(await page.inputValue('.item-selector-search'), '');
    assert.equal(await page.getAttribute('.item-filter.active', 'data-filter'), 'all');
    assert.equal((await labels()).length, 5);
    // Typing faster than the list arrives: only the last query fills the grid.
    await page.evaluate(() => {
      const search = document.querySelector('.item-selector-search');
      for (const q of ['s', 'st', 'dia']) { search.value = q; search.dispatchEvent(new Event('input')); }
    });
    await page.waitForFunction(() => document.querySelectorAll('.item-cell').length > 0
      && [...document.querySelector('.item-selector-grid').children].every((c) => c.textContent === 'Diamond'));
    await page.locator('.item-cell', { hasText: 'Diamond' }).click();
    assert.equal((await collect(id)).customDrop, 'diamond');
    await card(id, 'customDrop').locator('.item-selector-slot').click({ button: 'right' });
    assert.equal('customDrop' in (await collect(id)), false);
    // Escape closes the picker; the next opening brings the same one back.
    const isOpen = () => page.evaluate(() => window.__forms.isItemSelectorOpen());
    await card(id, 'customDrop').locator('.item-selector-slot').click();
    await page.keyboard.press('Escape');
    assert.equal(await isOpen(), false);
    await card(id, 'customDrop').locator('.item-selector-slot').click();
    assert.equal(await isOpen(), true);
    assert.equal(await page.locator('.item-selector-modal').count(), 1);
    await page.click('.item-selector-close');
  });

  test('a locked slot shows its "+" as every empty slot does', async () => {
    for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
      await page.setViewportSize(size);
      const recipe = card(await mount('Recipe'), 'recipeData');
      await recipe.locator('.dropdown-trigger').click();
      await recipe.locator('.dropdown-option', { hasText: 'Smelting' }).click();
      const slots = await recipe.locator('.recipe-slot').evaluateAll((all) => all.map((slot) => [
        slot.classList.contains('is-locked'), slot.querySelector('.recipe-slot-plus')?.textContent, slot.querySelector('.recipe-slot-caption')?.textContent,
      ]));
      assert.deepEqual(slots, [[false, '+', 'Input'], [true, '+', 'Fuel'], [false, '+', 'Output']], `${size.width}x${size.height}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('a missing form file and one that does not parse are told apart in the console', async () => {
    const logged = (from) => stack.consoleLines.slice(from).filter((line) => /form|config|inputs/i.test(line));
    // No such file: the page scheme answers with the main page's markup.
    let from = stack.consoleLines.length;
    const missing = await mount('Moon Rock');
    assert.equal(await grid(missing).getAttribute('data-form-state'), 'ready');
    assert.deepEqual(logged(from), ['warning: No config found for Moon Rock (tried element-configs/moon-rock.json)']);

    const broken = (route) => route.fulfill({ status: 200, contentType: 'application/json', body: '{"inputs": [' });
    await page.route('**/element-configs/block.json', broken);
    try {
      from = stack.consoleLines.length;
      const id = await mount('Block');
      assert.equal(await grid(id).locator('.input-card').count(), 0);
      const lines = logged(from);
      assert.equal(lines.length, 1, lines.join('\n'));
      assert.match(lines[0], /^error: Failed to load inputs for Block: Error: element-configs\/block\.json: not JSON/);
    } finally {
      await page.unroute('**/element-configs/block.json', broken);
    }
  });

  test('a kind without a form file opens empty and may be saved, without looking for one', async () => {
    const id = await mount('Advancement');
    assert.equal(await grid(id).locator('.input-card').count(), 0);
    assert.equal(await grid(id).getAttribute('data-form-state'), 'ready');
    assert.ok(!stack.consoleLines.some((line) => /No (form|config) found for Advancement/.test(line)));
  });
});
