// The editor on a large project, in Chromium through the pagehost against the
// stand-in engine: 1,000 elements, 1,000 textures and 1,000 sounds. What a
// user does there: open the project, scroll to the last card and open it,
// drag a card across the grid, search the item picker, pick a texture far
// down the resources view. And the card grid's look while a card is dragged,
// and a card saved above row 0.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { GRID, findFreeSlot, gridCapacity, posFor, reflowLayout } from '../../src/editor/layout.js';
import { ROOT, installEngine, startStack, until } from './harness.mjs';
import { recordCommands, seedProject } from './session.mjs';
import { openProjectEditor } from './editor-page.mjs';
import { seedLargeProject } from './large-project.mjs';

const GAME_ITEMS = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'element-configs', 'items.json'), 'utf8').replace(/^\uFEFF/, ''));
const MODID = 'big_mod';
const COUNT = 1000;
// A few saved cells, the rest placed as new elements are.
const SAVED = { E0500: { col: 0, row: 0 }, E0001: { col: 2, row: 3 }, E0999: { col: 1, row: 1 } };

// The cells the grid should show: the saved ones reflowed, then every other
// element on the first free cell in list order, one search each.
function expectedCells(names, capacity) {
  const display = reflowLayout(new Map(Object.entries(SAVED)), capacity);
  for (const name of names) if (!display.has(name)) display.set(name, findFreeSlot(display, null, capacity));
  return display;
}

describe(`a project of ${COUNT} elements and resources`, { timeout: 600000 }, () => {
  let stack;
  let page;
  let folder;
  let names;
  const grid = () => page.locator('#element-cards-grid');
  const cardLocator = (name) => page.locator(`.element-card-item[data-name="${name}"]`);
  const cardCell = (name) => cardLocator(name).evaluate((card) => [parseInt(card.style.left, 10), parseInt(card.style.top, 10)]);
  const calls = (cmd) => page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);
  async function capacity() {
    return gridCapacity(await grid().evaluate((g) => g.clientWidth));
  }
  async function scrollGridTo(top) {
    await grid().evaluate((g, y) => { g.style.scrollBehavior = 'auto'; g.scrollTop = y; g.style.scrollBehavior = ''; }, top);
  }
  async function closeWindows() {
    const discard = page.locator('.app-subwindow .subwindow-btn-discard');
    while (await discard.count() > 0) await discard.first().click();
  }

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    installEngine(stack.folders.appData);
    ({ folder, names } = seedLargeProject(stack, MODID, { elements: COUNT, textures: COUNT, sounds: COUNT, layout: SAVED }));
    page = stack.page;
    await page.addInitScript(recordCommands);
    await openProjectEditor(stack, MODID);
    await cardLocator('E0500').waitFor({ timeout: 60000 });
  });
  after(async () => { await stack?.close(); });
  // Each test starts from the grid with nothing open, whatever the last one left.
  beforeEach(async () => {
    await page.evaluate(() => {
      for (const id of ['resources-modal', 'item-selector-modal']) document.getElementById(id)?.classList.remove('active');
    });
    await closeWindows();
  });

  test('opening shows the cards of the first rows at their cells; only the cards near view are in the page', async () => {
    const cap = await capacity();
    const cells = expectedCells(names, cap);
    const shown = await page.locator('.element-card-item').evaluateAll((cards) => cards.map((c) => c.dataset.name));
    assert.ok(shown.length > 0 && shown.length < 200, `${shown.length} cards in the page`);
    for (const name of shown) {
      const cell = cells.get(name);
      const { left, top } = posFor(cell.col, cell.row);
      assert.deepEqual(await cardCell(name), [left, top], name);
    }
    // Every cell of the first rows holds its card, in list order in the page.
    for (const [name, cell] of cells) if (cell.row < 3) assert.ok(shown.includes(name), `${name} at row ${cell.row}`);
    const order = shown.map((name) => names.indexOf(name));
    assert.deepEqual(order, [...order].sort((a, b) => a - b));
    assert.equal(await cardLocator('E0500').locator('.element-card-name').textContent(), 'E0500');
    const sizer = await page.locator('.element-grid-sizer').evaluate((s) => parseInt(s.style.height, 10));
    const lastRow = Math.max(...[...cells.values()].map((c) => c.row));
    assert.equal(sizer, posFor(0, lastRow).top + 150 + 16, 'the grid scrolls to the last row');
    assert.equal((await calls('save_elements_layout')).length, 0, 'drawing writes nothing');
    for (const size of [[1280, 800], [720, 560]]) {
      await page.setViewportSize({ width: size[0], height: size[1] });
      await page.waitForTimeout(400);
      await stack.screenshot(`editor-1000-cards-${size[0]}x${size[1]}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.waitForTimeout(300);
  });

  test('without a scroll, the two rows under the view are in the page too, so a scroll shows their cards at once', async () => {
    const cells = expectedCells(names, await capacity());
    const { top, height } = await grid().evaluate((g) => ({ top: g.scrollTop, height: g.clientHeight }));
    assert.equal(top, 0);
    const lastInView = Math.floor((height - GRID.OFFSET_Y) / (GRID.CELL_H + GRID.GAP_Y));
    const below = [...cells].filter(([, cell]) => cell.row > lastInView && cell.row <= lastInView + 2).map(([name]) => name);
    assert.ok(below.length > 0);
    const missing = () => page.evaluate((wanted) => wanted.filter((name) => !document.querySelector(`.element-card-item[data-name="${name}"]`)), below);
    assert.deepEqual(await until(missing, (left) => left.length === 0), []);
  });

  test('scrolled to the end, the last card stands at its cell and opens its window', async () => {
    const cap = await capacity();
    const cells = expectedCells(names, cap);
    const last = names.filter((name) => !SAVED[name]).at(-1);
    const cell = cells.get(last);
    await scrollGridTo(posFor(0, cell.row).top - 100);
    await cardLocator(last).waitFor();
    const { left, top } = posFor(cell.col, cell.row);
    assert.deepEqual(await cardCell(last), [left, top]);
    assert.equal(await cardLocator('E0500').count(), 0, 'the first row left the page');
    await cardLocator(last).click();
    const win = page.locator('.app-subwindow').last();
    await win.locator('.subwindow-title', { hasText: `Edit Block: ${last}` }).waitFor();
    assert.equal(await win.locator('.element-name-input').inputValue(), last);
    await closeWindows();
    await scrollGridTo(0);
    await cardLocator('E0500').waitFor();
  });

  test('a card dragged across the grid onto another swaps with it and the layout is written', async () => {
    const cap = await capacity();
    const cells = expectedCells(names, cap);
    const byCell = new Map([...cells].map(([name, c]) => [`${c.col},${c.row}`, name]));
    const from = byCell.get('0,0');
    const to = byCell.get(`${cap - 1},2`);
    const a = await cardLocator(from).boundingBox();
    const b = await cardLocator(to).boundingBox();
    await page.mouse.move(a.x + 30, a.y + 30);
    await page.mouse.down();
    await page.mouse.move(a.x + 60, a.y + 60, { steps: 3 });
    await page.mouse.move(b.x + 40, b.y + 40, { steps: 12 });
    assert.deepEqual(await page.locator('.element-card-item.drag-over').evaluateAll((cs) => cs.map((c) => c.dataset.name)), [to]);
    assert.equal(await page.locator('.element-ghost').count(), 1);
    await page.mouse.up();
    const toCell = posFor(cap - 1, 2);
    const fromCell = posFor(0, 0);
    assert.deepEqual(await cardCell(from), [toCell.left, toCell.top]);
    assert.deepEqual(await cardCell(to), [fromCell.left, fromCell.top]);
    assert.equal(await page.locator('.app-subwindow').count(), 0);
    let saved = null;
    for (let i = 0; i < 200 && !saved; i += 1) {
      const text = fs.existsSync(path.join(folder, 'elements-layout.json')) ? fs.readFileSync(path.join(folder, 'elements-layout.json'), 'utf8') : '';
      const layout = text.includes(from) ? JSON.parse(text) : null;
      if (layout && layout[from]?.col === cap - 1) saved = layout;
      else await new Promise((resolve) => setTimeout(resolve, 25));
    }
    assert.ok(saved, 'the layout was written');
    assert.equal(Object.keys(saved).length, COUNT, 'every element, with the cells it was given');
    assert.deepEqual(saved[to], { col: 0, row: 0 });
    const untouched = byCell.get('1,0');
    assert.deepEqual(saved[untouched], { col: 1, row: 0 });
  });

  test('the item picker finds the project\'s own items among the game\'s, and one far down the list is picked', async () => {
    await cardLocator('E0500').click();
    const win = page.locator('.app-subwindow').last();
    await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ timeout: 60000 });
    const slot = win.locator('.item-selector-slot').first();
    await slot.click();
    await page.locator('#item-selector-modal.active').waitFor();
    const labels = () => page.locator('#item-selector-modal .item-cell .item-cell-label').allTextContents();
    await page.locator('#item-selector-modal .item-cell').first().waitFor();
    const first = await labels();
    assert.equal(first[0], 'E0000', 'the own items come first');
    assert.ok(first.length < 300, `${first.length} cells in the page`);
    await page.locator('.item-selector-search').fill('e099');
    await page.waitForFunction(() => document.querySelectorAll('#item-selector-modal .item-cell').length === 10);
    assert.deepEqual(await labels(), Array.from({ length: 10 }, (_, i) => `E099${i}`));
    await page.locator('.item-selector-search').fill('zzzz');
    await page.locator('.item-selector-empty', { hasText: 'No items found' }).waitFor();
    // The whole list again, scrolled to its end: the game's last item is there to click.
    await page.locator('.item-selector-search').fill('');
    await page.locator('#item-selector-modal .item-cell').first().waitFor();
    await page.locator('.item-selector-grid').evaluate((g) => { g.scrollTop = g.scrollHeight; });
    const lastLabel = GAME_ITEMS.at(-1).label;
    const lastCell = page.locator(`#item-selector-modal .item-cell[title="${lastLabel}"]`);
    await lastCell.waitFor();
    assert.equal(await page.locator('#item-selector-modal .item-cell').last().getAttribute('title'), lastLabel);
    await lastCell.click();
    assert.equal(await slot.locator('.item-selector-label').textContent(), lastLabel);
    await closeWindows();
  });

  // The cells show each element-type drawing as a bitmap tinted once; it must
  // look as the drawing under the tint filter does, at the interface scale too.
  test('the item picker\'s element-type icons look as the tinted drawing, at 100 % and at 125 %', async () => {
    const pixels = (png) => page.evaluate(async (data) => {
      const image = new Image();
      image.src = `data:image/png;base64,${data}`;
      await image.decode();
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return Array.from(context.getImageData(0, 0, image.width, image.height).data);
    }, png.toString('base64'));
    for (const zoom of ['', '1.25']) {
      await cardLocator('E0500').click();
      const win = page.locator('.app-subwindow').last();
      await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ timeout: 60000 });
      // The scale changes once the window is open: the grid reflows after
      // a change of scale, and a card clicked meanwhile may have moved.
      await page.evaluate((z) => { document.body.style.zoom = z; }, zoom);
      await win.locator('.item-selector-slot').first().click();
      const icon = page.locator('#item-selector-modal.active .item-cell').first().locator('.item-cell-icon');
      await page.waitForFunction(() => document.querySelector('#item-selector-modal .item-cell-icon')?.classList.contains('item-icon-tinted'));
      await page.mouse.move(1, 1);
      // Once the dialog's opening animation is over, both pictures of the same box.
      await page.waitForFunction(() => document.getElementById('item-selector-modal').getAnimations({ subtree: true }).length === 0);
      const box = await icon.evaluate((image) => {
        const r = image.getBoundingClientRect();
        return { x: Math.floor(r.left) - 1, y: Math.floor(r.top) - 1, width: Math.ceil(r.width) + 3, height: Math.ceil(r.height) + 3 };
      });
      const shot = async () => pixels(await page.screenshot({ clip: box }));
      const shown = await shot();
      const restore = await icon.evaluate(async (image) => {
        const bitmap = image.src;
        image.classList.replace('item-icon-tinted', 'item-icon-type');
        image.src = image.closest('.item-cell').itemEntry.icon;
        await image.decode();
        return bitmap;
      });
      const drawing = await shot();
      await icon.evaluate((image, bitmap) => {
        image.classList.replace('item-icon-type', 'item-icon-tinted');
        image.src = bitmap;
      }, restore);
      assert.equal(shown.length, drawing.length);
      const most = shown.reduce((worst, value, i) => Math.max(worst, Math.abs(value - drawing[i])), 0);
      assert.ok(most <= 12, `zoom ${zoom || 1}: a pixel of the icon differs by ${most} of 255 from the tinted drawing`);
      await page.locator('.item-selector-close').click();
      await closeWindows();
    }
    await page.evaluate(() => { document.body.style.zoom = ''; });
  });

  test('the resources view draws the cards near view, reads their thumbnails two at a time and a texture far down is picked', async () => {
    await page.evaluate(() => {
      window.__reads = { now: 0, most: 0 };
      const realFetch = window.fetch;
      window.fetch = async (input, init) => {
        const reading = typeof init?.body === 'string' && init.body.includes('"read_resource_file"');
        if (!reading) return realFetch(input, init);
        window.__reads.now += 1;
        window.__reads.most = Math.max(window.__reads.most, window.__reads.now);
        try { return await realFetch(input, init); } finally { window.__reads.now -= 1; }
      };
    });
    const reads = async () => (await calls('read_resource_file')).map((call) => call.args.path);
    const before = (await reads()).length;
    await page.locator('#btn-editor-resources').click();
    const cards = page.locator('#resources-grid .resource-card');
    await cards.first().waitFor();
    await page.locator('#resources-grid .resource-thumb').first().waitFor();
    assert.equal(await cards.first().locator('.resource-name').textContent(), 'T0000');
    assert.ok(await cards.count() < 300, `${await cards.count()} cards in the page`);
    await page.waitForTimeout(500);
    const firstReads = (await reads()).slice(before);
    assert.ok(firstReads.length > 0 && firstReads.length < 120, `${firstReads.length} thumbnails read`);
    assert.equal(new Set(firstReads).size, firstReads.length, 'each thumbnail read once');
    for (const size of [[1280, 800], [720, 560]]) {
      await page.setViewportSize({ width: size[0], height: size[1] });
      await page.waitForTimeout(600);
      await stack.screenshot(`resources-1000-${size[0]}x${size[1]}`);
    }
    await page.setViewportSize({ width: 1280, height: 800 });

    // A tab click lists again and reads none of the thumbnails already shown.
    const settled = (await reads()).length;
    const shownPaths = new Set((await reads()).slice(before));
    await page.locator('.resources-tab[data-type="texture"]').click();
    await page.locator('#resources-grid .resource-thumb').first().waitFor();
    await page.waitForTimeout(400);
    const again = (await reads()).slice(settled).filter((p) => shownPaths.has(p));
    assert.deepEqual(again, [], 'no thumbnail read again on a tab click');

    // A Block's face asks for a block texture: one far down the list is picked.
    await page.locator('#btn-close-resources').click();
    await cardLocator('E0500').click();
    const win = page.locator('.app-subwindow').last();
    await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ timeout: 60000 });
    await win.locator('.block-face-slot[data-face="top"]').click();
    await page.locator('#resources-modal.active').waitFor();
    await cards.first().waitFor();
    await page.locator('#resources-grid').evaluate((g) => { g.scrollTop = g.scrollHeight; });
    const far = page.locator('#resources-grid .resource-texture', { hasText: 'T0998' });
    await far.waitFor();
    await far.click();
    assert.equal(await page.locator('#resources-modal.active').count(), 0);
    const faces = JSON.parse(await win.locator('.block-texture-input').getAttribute('data-field-value'));
    assert.equal(faces.top, 'T0998');
    const most = await page.evaluate(() => window.__reads.most);
    assert.ok(most >= 1 && most <= 2, `${most} thumbnail reads at the engine at once`);
    const all = await reads();
    assert.ok(all.length - before < 400, `${all.length - before} of ${COUNT} thumbnails read`);
    await closeWindows();
  });

  test('closing element windows gives back what they held', async () => {
    const cdp = await page.context().newCDPSession(page);
    // The browser holds the node last under the pointer (the Discard button of
    // the window just closed) until the pointer moves: it is moved away first.
    const nodes = async () => {
      await page.mouse.move(4, 300);
      await page.waitForTimeout(200);
      await cdp.send('HeapProfiler.collectGarbage');
      await cdp.send('HeapProfiler.collectGarbage');
      return (await cdp.send('Memory.getDOMCounters')).nodes;
    };
    // The first window reads the form and the item and sound lists.
    await cardLocator('E0500').click();
    await page.locator('.app-subwindow .inputs-grid[data-form-state="ready"]').waitFor({ timeout: 60000 });
    await closeWindows();
    const start = await nodes();
    for (let i = 0; i < 6; i += 1) {
      await cardLocator('E0500').click();
      await page.locator('.app-subwindow .inputs-grid[data-form-state="ready"]').waitFor({ timeout: 60000 });
      await closeWindows();
    }
    const end = await nodes();
    assert.ok(end <= start * 1.05, `${start} live nodes before, ${end} after six Block windows`);
    await cdp.detach();
  });
});

describe('the card grid\'s look and a card saved above row 0', { timeout: 300000 }, () => {
  let stack;
  let page;
  before(async () => {
    stack = await startStack({ viewport: { width: 720, height: 560 } });
    installEngine(stack.folders.appData);
    const folder = seedProject(stack, 'look_mod', { elements: [['A', 'block', 'Block', 'a'], ['B', 'item', 'Item', 'b']] });
    fs.writeFileSync(path.join(folder, 'elements-layout.json'), '{"A":{"col":0,"row":0},"B":{"col":0,"row":-1}}');
    page = stack.page;
    await openProjectEditor(stack, 'look_mod');
    await page.locator('.element-card-item[data-name="B"]').waitFor({ timeout: 60000 });
  });
  after(async () => { await stack?.close(); });

  test('B saved at row -1 comes before A at row 0', async () => {
    const cell = (name) => page.locator(`.element-card-item[data-name="${name}"]`)
      .evaluate((card) => [parseInt(card.style.left, 10), parseInt(card.style.top, 10)]);
    assert.deepEqual(await cell('B'), [80, 16]);
    assert.deepEqual(await cell('A'), [80 + 142, 16]);
  });

  for (const [width, height] of [[720, 560], [1280, 800]]) {
    test(`at ${width}x${height} a held card is lifted above the grid lines, which lie over the other cards`, async () => {
      await page.setViewportSize({ width, height });
      await page.waitForTimeout(300);
      const card = page.locator('.element-card-item[data-name="A"]');
      const look = (locator) => locator.evaluate((node) => {
        const style = getComputedStyle(node);
        return { radius: style.borderTopLeftRadius, opacity: style.opacity, transform: style.transform, z: style.zIndex };
      });
      assert.equal((await look(card)).radius, '10px');
      const box = await card.boundingBox();
      await page.mouse.move(box.x + 30, box.y + 30);
      await page.mouse.down();
      assert.deepEqual(await card.evaluate((c) => [...c.classList].sort()), ['dragging-source', 'element-card-item']);
      await page.mouse.move(box.x + 60, box.y + 90, { steps: 4 });
      const held = await look(card);
      assert.equal(held.opacity, '0.7');
      assert.equal(held.z, '100');
      const [a, b] = held.transform.match(/matrix\(([^,]+), ([^,]+)/).slice(1).map(Number);
      assert.ok(Math.abs(Math.hypot(a, b) - 1.08) < 1e-3, held.transform);
      const lines = page.locator('.element-grid-lines');
      assert.equal(await lines.evaluate((l) => getComputedStyle(l).backgroundImage.includes('rgba(156, 176, 128, 0.12)')), true);
      assert.equal(await lines.evaluate((l) => getComputedStyle(l).zIndex), '16');
      assert.equal(await page.locator('#element-cards-grid').evaluate((g) => getComputedStyle(g).zIndex), '15');
      await stack.screenshot(`card-drag-look-${width}x${height}`);
      await page.mouse.move(box.x + 30, box.y + 30, { steps: 2 });
      await page.mouse.up();
    });
  }

  test('the new-project dialog carries its two drifting orbs', async () => {
    const orbs = await page.evaluate(() => [...document.querySelectorAll('#new-project-modal .np-orb')]
      .map((orb) => [getComputedStyle(orb).animationName, getComputedStyle(orb).animationDuration]));
    assert.deepEqual(orbs, [['npOrbFloat', '11s'], ['npOrbFloat', '13s']]);
  });
});
