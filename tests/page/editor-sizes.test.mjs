// The editor at the app's own 720×560 and at 1280×800, in Chromium through the
// pagehost against the stand-in engine: failures shown where the action
// started while the console is closed, the card grid following its own width,
// the code editor's room, the colour field's focus, the game's listeners and
// the texture picker of a field that names no category.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { gridCapacity, reflowLayout } from '../../src/editor/layout.js';
import { installEngine, motionEnded, startStack } from './harness.mjs';
import { recordCommands, seedProject } from './session.mjs';
import { addElementWindow, openProjectEditor } from './editor-page.mjs';

const MODID = 'gem_mod';
const VIEWPORTS = [{ width: 720, height: 560 }, { width: 1280, height: 800 }];
// A 1x1 PNG.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const SAVED_LAYOUT = { Ruby: { col: 0, row: 0 }, Ore: { col: 1, row: 0 }, Wand: { col: 5, row: 0 } };
// Two one-shot projects named by the same prompt, 60 characters at most,
// told apart only by the number the second one's name ends with.
const PROMPT_NAME = 'Crystal Cave mod with glowing crystals, bats and deep ores';
const ONE_SHOT = [['crystal_cave_mod', PROMPT_NAME], ['crystal_cave_mod_2', `${PROMPT_NAME} 2`]];

function seed(stack) {
  installEngine(stack.folders.appData);
  const folder = seedProject(stack, MODID, {
    name: 'Gem Mod',
    elements: [['Ruby', 'item', 'Item', 'ruby'], ['Ore', 'block', 'Block', 'ore'], ['Wand', 'tool', 'Tool', 'wand']],
    textures: [['block', 'ore_face', PNG], ['item', 'ruby_gem', PNG]],
  });
  fs.writeFileSync(path.join(folder, 'elements-layout.json'), JSON.stringify(SAVED_LAYOUT));
  for (const [modid, name] of ONE_SHOT) seedProject(stack, modid, { name, generator: 'fabric-1.21.1' });
  return folder;
}

for (const viewport of VIEWPORTS) {
  const at = `${viewport.width}x${viewport.height}`;

  describe(`the editor at ${at}`, () => {
    let stack;
    let folder;

    before(async () => {
      stack = await startStack({ viewport });
      folder = seed(stack);
      const { page } = stack;
      await page.addInitScript(recordCommands);
      await openProjectEditor(stack, MODID);
      await page.locator('.element-card-item[data-name="Wand"]').waitFor({ timeout: 20000 });
    });
    after(async () => { await stack?.close(); });

    const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);
    async function closeWindows() {
      const discard = stack.page.locator('.app-subwindow .subwindow-btn-discard');
      while (await discard.count() > 0) await discard.first().click();
    }
    // Each test starts from the editor with no window or view open, whatever the last one left.
    beforeEach(async () => {
      const { page } = stack;
      await page.evaluate(() => {
        for (const id of ['resources-modal', 'import-type-modal', 'texture-subtype-modal', 'add-element-modal', 'element-action-modal']) {
          document.getElementById(id)?.classList.replace('active', 'hidden');
        }
      });
      await closeWindows();
      const closeConsole = page.locator('.console-window .subwindow-btn.close');
      if (await closeConsole.count() > 0) await closeConsole.click();
    });
    async function addManually(kind) {
      const win = await addElementWindow(stack.page, kind);
      await win.waitFor();
      return win;
    }
    // The Item form requires a display name and a texture.
    const fillRequired = (win) => win.evaluate((el) => {
      for (const control of el.querySelectorAll('[data-required="true"]:not(.element-name-input)')) {
        if (control instanceof HTMLInputElement) control.value = 'x';
        else control.setAttribute('data-field-value', 'ruby_gem');
      }
    });
    // Drags the assistant panel's grip by dx (negative: the panel widens).
    async function dragChat(dx) {
      const { page } = stack;
      const grip = await page.locator('#ai-chat-resize').boundingBox();
      await page.mouse.move(grip.x + grip.width / 2, grip.y + 200);
      await page.mouse.down();
      await page.mouse.move(grip.x + grip.width / 2 + dx, grip.y + 200, { steps: 5 });
      await page.mouse.up();
    }

    test('a refused Save, a taken name and a failed import say so where they started; the console shows them later', async () => {
      const { page } = stack;
      await page.locator('.element-card-item[data-name="Ruby"]').click();
      const edit = page.locator('.app-subwindow').last();
      const footerStatus = (win) => win.locator('.subwindow-footer-status');
      await edit.locator('.inputs-grid[data-form-state="ready"]').waitFor();
      await fillRequired(edit);
      await edit.locator('.element-name-input').fill('Ruby2');
      await edit.locator('.subwindow-btn-save').click();
      const refusal = 'Element renaming is not supported by the backend; keep the original name.';
      assert.equal(await footerStatus(edit).textContent(), refusal);
      assert.equal(await footerStatus(edit).isVisible(), true);
      await edit.locator('.subwindow-btn-discard').click();

      const add = await addManually('Item');
      await add.locator('.inputs-grid[data-form-state="ready"]').waitFor();
      await add.locator('.element-name-input').fill('Ruby');
      await fillRequired(add);
      await add.locator('.subwindow-btn-save').click();
      const taken = '✖ Failed to save element: backend error: an element named Ruby already exists';
      await footerStatus(add).getByText(taken).waitFor();
      assert.equal(await footerStatus(add).isVisible(), true);
      await page.waitForTimeout(300);
      await stack.screenshot(`failed-save-console-closed-${at}`);
      await add.locator('.subwindow-btn-discard').click();

      await stack.queueDialogAnswer(path.join(folder, 'gem_mod.mcreator'));
      await page.locator('#btn-editor-resources').click();
      await page.locator('#btn-import-resource').click();
      await page.locator('#import-type-modal.active .import-kind[data-kind="texture"]').click();
      await page.locator('#texture-subtype-modal.active .texture-category[data-category="block"]').click();
      const status = page.locator('#resources-status');
      await status.getByText(/^✖ Failed to import texture: .*not a PNG image/).waitFor();
      assert.equal(await status.isVisible(), true);
      await page.waitForTimeout(300);
      await stack.screenshot(`failed-import-console-closed-${at}`);
      await page.locator('#btn-close-resources').click();
      // Opened again, the view starts without the old failure.
      await page.locator('#btn-editor-resources').click();
      assert.equal(await status.isVisible(), false);
      await page.locator('#btn-close-resources').click();

      assert.equal(await page.locator('.console-window').count(), 0, 'all of it with the console closed');
      await page.locator('#btn-game-console').click();
      const lines = await page.locator('.console-window .console-line.stderr').allTextContents();
      assert.deepEqual(lines.map((line) => line.replace(/: .*not a PNG image.*/, '')),
        [refusal, taken, '✖ Failed to import texture']);
      await page.locator('.console-window .subwindow-btn.close').click();
      assert.deepEqual(stack.pageErrors, []);
    });

    // Where each window lies against the editor's own area, and whether its
    // Save and the tool column's buttons take a click.
    const placement = () => stack.page.evaluate(() => {
      const box = (node) => node.getBoundingClientRect();
      const tools = box(document.querySelector('.editor-tools'));
      const chat = box(document.getElementById('ai-chat'));
      const main = box(document.getElementById('editor-main'));
      const taskbar = box(document.getElementById('workspace-taskbar'));
      const hit = (node) => {
        const r = box(node);
        return document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2)?.closest('button') === node;
      };
      const windows = [...document.querySelectorAll('.app-subwindow:not(.is-minimized)')].map((win) => {
        const r = box(win);
        return {
          title: win.querySelector('.subwindow-title').textContent,
          inside: r.left >= tools.right && r.right <= chat.left && r.top >= main.top && r.bottom <= taskbar.top,
          saveInView: win.classList.contains('is-focused') ? hit(win.querySelector('.subwindow-btn-save')) : null,
        };
      });
      const toolsClickable = ['btn-editor-back', 'btn-editor-add', 'btn-editor-resources', 'btn-game-launch', 'btn-game-console']
        .every((id) => hit(document.getElementById(id)));
      return { windows, toolsClickable };
    });

    test('a Block and a Living entity window open inside the editor\'s area and stay there when the assistant panel widens', async () => {
      const { page } = stack;
      const block = await addManually('Block');
      await block.locator('.inputs-grid[data-form-state="ready"]').waitFor();
      await page.waitForTimeout(400);
      await stack.screenshot(`block-window-${at}`);
      const entity = await addManually('Living entity');
      await entity.locator('.inputs-grid[data-form-state="ready"]').waitFor();
      await page.waitForTimeout(400);
      await stack.screenshot(`living-entity-window-${at}`);
      const expectInside = (state, when) => {
        assert.equal(state.toolsClickable, true, `${when}: the tool column takes clicks`);
        for (const w of state.windows) {
          assert.equal(w.inside, true, `${when}: "${w.title}" lies inside the editor's area`);
          assert.notEqual(w.saveInView, false, `${when}: the Save of "${w.title}" takes a click`);
        }
      };
      expectInside(await placement(), 'opened');

      await dragChat(-200);
      await page.waitForTimeout(400);
      await stack.screenshot(`living-entity-window-chat-wider-${at}`);
      expectInside(await placement(), 'the panel widened');
      await page.locator('.taskbar-item', { hasText: 'Block' }).click();
      await page.waitForTimeout(300);
      await stack.screenshot(`block-window-chat-wider-${at}`);
      expectInside(await placement(), 'the Block window in front');

      // Narrowed again, the windows take back the room they were given.
      await dragChat(200);
      await page.waitForFunction(() => [...document.querySelectorAll('.app-subwindow')]
        .every((win) => win.offsetWidth === Math.min(810, win.parentElement.clientWidth - 20)));
      expectInside(await placement(), 'the panel narrowed again');
    });

    test('widening the assistant panel reflows the cards to the grid\'s new width, writing nothing', async () => {
      const { page } = stack;
      const grid = page.locator('#element-cards-grid, .element-cards-grid').first();
      const cells = () => page.locator('.element-card-item').evaluateAll((cards) => Object.fromEntries(cards.map((card) =>
        [card.dataset.name, [(parseInt(card.style.left, 10) - 80) / 142, (parseInt(card.style.top, 10) - 16) / 162]])));
      const expected = (width) => Object.fromEntries([...reflowLayout(new Map(Object.entries(SAVED_LAYOUT)), gridCapacity(width))]
        .map(([name, cell]) => [name, [cell.col, cell.row]]));
      const writes = (await calls('save_elements_layout')).length;
      const before = await cells();
      assert.deepEqual(before, expected(await grid.evaluate((el) => el.clientWidth)));

      await dragChat(-200);
      const width = await grid.evaluate((el) => el.clientWidth);
      assert.notDeepEqual(expected(width), before, 'the narrower grid holds fewer columns');
      await page.waitForFunction((want) => {
        const cards = [...document.querySelectorAll('.element-card-item')];
        return cards.every((card) => JSON.stringify([(parseInt(card.style.left, 10) - 80) / 142, (parseInt(card.style.top, 10) - 16) / 162])
          === JSON.stringify(want[card.dataset.name]));
      }, expected(width), { timeout: 3000 });
      const clipped = await page.locator('.element-card-item').evaluateAll((cards, w) =>
        cards.filter((card) => parseInt(card.style.left, 10) + 130 > w).map((card) => card.dataset.name), width);
      assert.deepEqual(clipped, [], 'every card stays within the grid');

      await dragChat(200);
      await page.waitForFunction((want) => [...document.querySelectorAll('.element-card-item')]
        .every((card) => (parseInt(card.style.left, 10) - 80) / 142 === want[card.dataset.name][0]), before, { timeout: 3000 });
      assert.equal((await calls('save_elements_layout')).length, writes);
    });

    test('the code editor\'s code area gets the room; the outline stays reachable', async () => {
      const { page } = stack;
      const win = await addManually('Custom element');
      const area = win.locator('.ce-textarea');
      await area.waitFor();
      await page.waitForTimeout(300);
      const codeHeight = await area.evaluate((el) => el.clientHeight);
      assert.ok(codeHeight >= 7 * 20, `the code area is ${codeHeight} px tall`);
      await win.locator('.ce-tab[data-tab="methods"]').click();
      assert.equal(await win.locator('.ce-panel[data-panel="methods"].active').isVisible(), true);
      await win.locator('.ce-tab[data-tab="events"]').click();
      await stack.screenshot(`code-editor-${at}`);
      await closeWindows();
    });

    test('Tab past a colour field\'s swatch skips its hidden picker; the window stays in view', async () => {
      const { page } = stack;
      const win = await addManually('Block');
      await win.locator('.inputs-grid[data-form-state="ready"]').waitFor();
      const swatch = win.locator('.color-swatch').first();
      await swatch.scrollIntoViewIfNeeded();
      await swatch.focus();
      const bodyTop = await win.locator('.subwindow-body').evaluate((el) => el.scrollTop);
      await page.keyboard.press('Tab');
      const landed = await page.evaluate(() => {
        const active = document.activeElement;
        const body = active.closest('.subwindow-body');
        const a = active.getBoundingClientRect();
        const b = body?.getBoundingClientRect();
        return { type: active.type ?? '', visible: Boolean(b) && a.bottom > b.top && a.top < b.bottom, scrollTop: body?.scrollTop };
      });
      assert.notEqual(landed.type, 'color', 'focus skips the hidden colour field');
      assert.equal(landed.visible, true, 'the focused control is in view');
      assert.ok(Math.abs(landed.scrollTop - bodyTop) < 400, `the body scrolled from ${bodyTop} to ${landed.scrollTop}`);
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.classList.contains('color-swatch')), true);
      await closeWindows();
    });

    test('Launch waits for the game\'s listeners; one that cannot be registered fails the launch, and Launch works again', async () => {
      const { page } = stack;
      fs.writeFileSync(path.join(folder, 'standin-game.json'), JSON.stringify({
        lines: [{ stream: 'stdout', text: '[Render thread/INFO]: Loaded 3 mods' }, { stream: 'stderr', text: '[WARN] stand-in game' }], hold: true,
      }));
      const order = [];
      let refuse = true;
      await page.route('**/__ipc/invoke', async (route) => {
        const request = JSON.parse(route.request().postData() || '{}');
        if (request.cmd === 'launch_game') order.push('launch_game');
        if (request.cmd !== 'event.listen' || request.args?.event !== 'game-exited') return route.fallback();
        if (refuse) {
          return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'the event stream is closed' }) });
        }
        // A slow registration: the launch must still wait for it.
        await new Promise((resolve) => setTimeout(resolve, 400));
        const response = await route.fetch();
        order.push('game-exited listened');
        return route.fulfill({ response });
      });
      const log = page.locator('.console-window .console-output');
      const status = page.locator('.console-window .console-status-text');

      await page.locator('#btn-game-launch').click();
      await log.getByText('✖ Failed: the game\'s end could not be listened for, so the game was not started').waitFor();
      assert.equal(await status.textContent(), 'Failed');
      assert.deepEqual(order, [], 'no launch request went out');

      refuse = false;
      await page.locator('#btn-game-launch').click();
      await log.getByText('[WARN] stand-in game').waitFor({ timeout: 20000 });
      assert.equal(await status.textContent(), 'Running');
      assert.deepEqual(order, ['game-exited listened', 'launch_game']);
      await page.waitForTimeout(300);
      await stack.screenshot(`console-running-game-${at}`);

      assert.equal((await stack.invoke('stop_game')).value, 'Game stopped');
      await log.getByText('└─ Process terminated by user').waitFor();
      assert.equal(await status.textContent(), 'Stopped');
      await page.unroute('**/__ipc/invoke');
      await page.locator('.console-window .subwindow-btn.close').click();
      fs.rmSync(path.join(folder, 'standin-game.json'));
    });

    test('an Item\'s texture field offers the textures of every category', async () => {
      const { page } = stack;
      await page.locator('.element-card-item[data-name="Ruby"]').click();
      const win = page.locator('.app-subwindow').last();
      await win.locator('.inputs-grid[data-form-state="ready"]').waitFor();
      await win.locator('.texture-input-slot[data-field-id="texture"]').click();
      const names = page.locator('#resources-grid .resource-texture .resource-name');
      await names.first().waitFor();
      assert.deepEqual((await names.allTextContents()).sort(), ['ore_face', 'ruby_gem']);
      await page.locator('#resources-grid .resource-texture', { hasText: 'ore_face' }).click();
      assert.equal(await page.locator('#resources-modal.active').count(), 0);
      assert.equal(await win.locator('.texture-input-slot[data-field-id="texture"]').getAttribute('data-field-value'), 'ore_face');
      await closeWindows();
      assert.deepEqual(stack.pageErrors, []);
    });

    test('project names are whole in the list beside the version, on hover and in the open project\'s header', async () => {
      const { page } = stack;
      const cut = (node) => ({ text: node.textContent, cut: node.scrollWidth > node.clientWidth + 1 || node.scrollHeight > node.clientHeight + 1 });
      await page.locator('#btn-editor-back').click();
      await page.locator('#main-view.active').waitFor();
      // The list's view slides in; its rows are read where they come to rest.
      await motionEnded(page);
      for (const [modid, name] of ONE_SHOT) {
        const row = page.locator(`.project-item[data-modid="${modid}"]`);
        assert.deepEqual(await row.locator('.project-name').evaluate(cut), { text: name, cut: false }, modid);
        assert.equal(await row.getAttribute('title'), name);
        const [nameBox, chip] = await Promise.all([row.locator('.project-name').boundingBox(), row.locator('.project-version').boundingBox()]);
        assert.ok(chip.y >= nameBox.y + nameBox.height - 0.5, `${modid}: the version chip stands clear of the name`);
      }
      await stack.screenshot(`home-list-${at}`);

      const [modid, name] = ONE_SHOT[1];
      await page.locator(`.project-item[data-modid="${modid}"]`).click();
      await page.locator('#editor-view.active').waitFor();
      const header = page.locator('#window-project-name');
      assert.deepEqual(await header.evaluate(cut), { text: name, cut: false });
      const [headerBox, controls] = await Promise.all([header.boundingBox(), page.locator('#window-controls').boundingBox()]);
      assert.ok(headerBox.x + headerBox.width <= controls.x, 'the name stays clear of the window buttons');
      await stack.screenshot(`project-header-${at}`);
      await page.locator('#btn-editor-back').click();
      assert.equal(await header.isHidden(), true, 'the list shows no open project');
      await page.locator(`.project-item[data-modid="${MODID}"]`).click();
      await page.locator('.element-card-item[data-name="Wand"]').waitFor();
      assert.deepEqual(stack.pageErrors, []);
    });
  });
}
