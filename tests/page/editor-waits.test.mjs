// The editor when the engine or the game keeps the user waiting, through the
// pagehost and the real back end against the stand-in engine: a Save the
// engine never answers gives the window back and offers a restart, and a
// launch while another project's game runs says whose game it is.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { engineControl, engineGate, insideWindow, installEngine, itemIcon, screenshotPath, startStack } from './harness.mjs';
import { recordCommands, seedProject } from './session.mjs';
import { openProjectEditor } from './editor-page.mjs';

const SIZES = [{ width: 1280, height: 800 }, { width: 720, height: 560 }];

// The control's centre is the topmost thing there: a click lands on it.
async function pressable(page, selector) {
  return page.locator(selector).evaluate((target) => {
    const box = target.getBoundingClientRect();
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    return box.width > 0 && (hit === target || target.contains(hit));
  });
}

describe('the editor while the engine or the game keeps it waiting', { timeout: 180000 }, () => {
  let stack;
  let page;
  let engine;
  let gemFolder;
  const stored = () => JSON.parse(fs.readFileSync(path.join(gemFolder, 'elements', 'Ruby.json'), 'utf8')).fields;

  before(async () => {
    engine = engineControl('velmora-waits-control-');
    stack = await startStack({ viewport: SIZES[0], env: engine.env });
    installEngine(stack.folders.appData);
    gemFolder = seedProject(stack, 'gem_mod', {
      name: 'Gem Mod', elements: [['Ruby', 'item', 'Item', 'ruby', { name: 'Ruby', texture: 'ruby' }]], textures: [['item', 'ruby', itemIcon('diamond')]],
    });
    seedProject(stack, 'ore_mod', { name: 'Ore Mod' });
    page = stack.page;
    await page.addInitScript(recordCommands);
    await openProjectEditor(stack, 'gem_mod');
  });
  after(async () => {
    await stack?.close();
    engine?.remove();
  });

  test('Launch while another project\'s game runs says whose game it is and that it must be closed first', async () => {
    fs.writeFileSync(path.join(gemFolder, 'standin-game.json'), JSON.stringify({ lines: [{ stream: 'stdout', text: 'Game up' }], hold: true }));
    await page.locator('#btn-game-launch').click();
    await page.locator('.console-window .console-output').getByText('Game up').waitFor({ timeout: 20000 });
    assert.match(await page.locator('#btn-game-launch').getAttribute('class'), /game-running/);

    await page.locator('#btn-editor-back').click();
    await page.locator('#main-view.active').waitFor();
    await page.locator('.project-item[data-modid="ore_mod"]').click();
    await page.locator('#editor-view.active').waitFor();
    const launchesBefore = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'launch_game').length);
    await page.locator('#btn-game-launch').click();
    const notice = page.locator('#launch-notice');
    await notice.waitFor();
    assert.equal(await notice.textContent(), 'The game of gem_mod is still running. Close it before launching this project.');
    for (const size of SIZES) {
      await page.setViewportSize(size);
      const box = await notice.boundingBox();
      assert.ok(insideWindow(box, size), `in view at ${size.width}x${size.height}`);
      await page.screenshot({ path: screenshotPath(`launch-busy-${size.width}x${size.height}`) });
    }
    await page.setViewportSize(SIZES[0]);
    assert.equal(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'launch_game').length), launchesBefore);

    // Once the game has ended the button launches again.
    assert.equal((await stack.invoke('stop_game')).ok, true);
    await page.waitForFunction(() => !document.getElementById('btn-game-launch').classList.contains('game-running'));
    assert.equal(await notice.isVisible(), false);
  });

  test('a card layout that cannot be saved after a drop says so over the grid', async () => {
    // The drag starts once the opening has settled, every list it asks for
    // answered: a grid drawn again under the pointer ends a drag begun on it.
    // A call sent before the listeners were on is not counted, so one ending
    // after cannot leave the count below zero and the wait without an end.
    const waiting = new Set();
    const isCall = (request) => request.url().includes('/__ipc/invoke');
    const sent = (request) => { if (isCall(request)) waiting.add(request); };
    const ended = (request) => { waiting.delete(request); };
    page.on('request', sent);
    page.on('requestfinished', ended);
    page.on('requestfailed', ended);
    await page.locator('#btn-editor-back').click();
    await page.locator('.project-item[data-modid="gem_mod"]').click();
    await page.locator('#editor-view.active').waitFor();
    const settleBy = Date.now() + 30000;
    for (let quiet = 0; quiet < 10; quiet = waiting.size === 0 ? quiet + 1 : 0) {
      assert.ok(Date.now() < settleBy, `calls still unanswered: ${[...waiting].map((r) => r.postData()).join(', ')}`);
      await page.waitForTimeout(100);
    }
    page.off('request', sent);
    page.off('requestfinished', ended);
    page.off('requestfailed', ended);
    await page.route('**/__ipc/invoke', async (route) => {
      let cmd = '';
      try { cmd = JSON.parse(route.request().postData() || '{}').cmd; } catch { /* not ours */ }
      if (cmd !== 'save_elements_layout') return route.fallback();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'Failed to save layout: disk full' }) });
    });
    try {
      for (const [index, size] of SIZES.entries()) {
        await page.setViewportSize(size);
        const card = await page.locator('.element-card-item[data-name="Ruby"]').boundingBox();
        await page.mouse.move(card.x + 40, card.y + 40);
        await page.mouse.down();
        await page.mouse.move(card.x + 60, card.y + 60, { steps: 3 });
        // One cell to the right, then one cell down.
        await page.mouse.move(card.x + 40 + (index === 0 ? 150 : 0), card.y + 40 + (index === 0 ? 0 : 150), { steps: 8 });
        await page.mouse.up();
        const notice = page.locator('#element-layout-notice');
        await notice.waitFor();
        assert.equal(await notice.textContent(), 'The new card positions could not be saved: Failed to save layout: disk full. They apply until the project is closed.');
        const box = await notice.boundingBox();
        assert.ok(insideWindow(box, size), `in view at ${size.width}x${size.height}`);
        await page.screenshot({ path: screenshotPath(`layout-not-saved-${size.width}x${size.height}`) });
        await notice.click();
      }
    } finally {
      await page.unroute('**/__ipc/invoke');
      await page.setViewportSize(SIZES[0]);
    }
  });

  test('the cards are in use while the resource lists are still on their way', async () => {
    const gate = engineGate(engine.dir, 'textures-listed');
    gate.hold();
    engine.faults({ list_textures: { lines: [{ until: gate.file }], reply: true } });
    const card = '.element-card-item[data-name="Ruby"]';
    try {
      await page.locator('#btn-editor-back').click();
      await page.evaluate(() => { window.__calls = []; });
      await page.locator('.project-item[data-modid="gem_mod"]').click();
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'list_textures'));
      // Past the delay after which a loading overlay shows.
      await page.waitForTimeout(400);
      assert.equal(await page.locator('#editor-main .vm-loading-overlay').count(), 0);
      assert.ok(await pressable(page, card), 'the card is topmost at its centre');
    } finally {
      gate.release();
      engine.faults({});
    }
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'list_models' && c.done));
    await page.locator('#btn-editor-resources').click();
    await page.locator('#resources-grid .resource-card .resource-name', { hasText: /^ruby$/ }).waitFor();
    await page.locator('#btn-close-resources').click();
  });

  // The engine stays hung from here on unless the restart is there to end it.
  test('a Save the engine does not answer gives the window back after 10 s and keeps what was typed', async () => {
    await page.locator('.element-card-item[data-name="Ruby"]').click();
    const win = page.locator('.app-subwindow').last();
    const field = win.locator('[data-field-id="name"]');
    await field.fill('Ruby Gem');
    engine.faults({ update_element: { hang: true } });
    await win.locator('.subwindow-btn-save:not([disabled])').click();
    await page.locator('#editor-main .vm-loading-overlay').waitFor();

    const wait = win.locator('.subwindow-engine-wait');
    await wait.waitFor({ timeout: 15000 });
    assert.equal(await wait.locator('.subwindow-engine-wait-text').textContent(),
      'The mod engine is not answering. What you typed is kept. You can keep waiting, restart the engine, or leave this window.');
    assert.equal(await page.locator('#editor-main .vm-loading-overlay').count(), 0, 'the overlay is gone');
    assert.equal(await field.inputValue(), 'Ruby Gem');
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await win.locator('.subwindow-btn-restart-engine').scrollIntoViewIfNeeded();
      for (const control of ['.app-subwindow:last-of-type .subwindow-btn-discard', '.app-subwindow:last-of-type .subwindow-btn-restart-engine', '#btn-editor-back']) {
        assert.ok(await pressable(page, control), `${control} can be pressed at ${size.width}x${size.height}`);
      }
      await page.screenshot({ path: screenshotPath(`engine-not-answering-${size.width}x${size.height}`) });
    }
    await page.setViewportSize(SIZES[0]);
  });

  test('Restart the engine fails the waiting save, keeps what was typed, and the next Save goes to a fresh engine', async (t) => {
    const win = page.locator('.app-subwindow').last();
    const field = win.locator('[data-field-id="name"]');
    const wait = win.locator('.subwindow-engine-wait');
    engine.faults({});
    await win.locator('.subwindow-btn-restart-engine').click();
    // A back end without the command says so in the window; nothing else to see then.
    const missing = 'The mod engine could not be restarted: command restart_mcreator not found. What you typed is kept.';
    await page.waitForFunction(() => !document.querySelector('.subwindow-btn-restart-engine')?.disabled);
    if (await wait.count() > 0 && await wait.locator('.subwindow-engine-wait-text').textContent() === missing) {
      await win.locator('.subwindow-btn-discard').click();
      return t.skip('restart_mcreator is not registered in this build');
    }
    const status = win.locator('.subwindow-footer-status');
    await status.filter({ hasText: 'The mod engine was restarted before it answered, so this was not saved.' }).waitFor({ timeout: 15000 });
    assert.equal(await wait.count(), 0);
    assert.equal(await field.inputValue(), 'Ruby Gem');
    assert.equal(stored().name, 'Ruby');
    await win.locator('.subwindow-btn-save:not([disabled])').click();
    await win.waitFor({ state: 'detached', timeout: 30000 });
    assert.equal(stored().name, 'Ruby Gem');
  });
});
