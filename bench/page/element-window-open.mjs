#!/usr/bin/env node
// Opening an element window: from the click on "Add Manually" to the form's
// ready state, laid out, for a Block against an Item in the same page and run
// (alternated, so that a slower phase of the machine hits both alike), and
// the number of elements a freshly opened Block window holds. The page runs
// in Chromium through the pagehost against the stand-in engine, loading the
// bundled script it ships with.
//
//   node bench/page/element-window-open.mjs [--rounds 15]

import { installEngine, startStack } from '../../tests/page/harness.mjs';
import { seedProject } from '../../tests/page/chat-model.mjs';
import { openProjectEditor } from '../../tests/page/editor-page.mjs';

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const ROUNDS = arg('rounds', 15);
const MODID = 'bench_mod';
const TARGET_ELEMENTS = 3000;
const TARGET_RATIO = 1.5;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const stack = await startStack({ viewport: { width: 1280, height: 800 }, pagehostArgs: ['--page-scripts', 'bundled'] });
try {
  const { page } = stack;
  page.on('pageerror', (error) => console.error('page error:', error.message));
  installEngine(stack.folders.appData);
  seedProject(stack, MODID, { name: 'Bench Mod' });
  await openProjectEditor(stack, MODID);

  async function open(kind) {
    await page.locator('#btn-editor-add').click();
    await page.locator('#add-element-modal.active').waitFor();
    await page.locator('#add-element-search').fill(kind);
    await page.locator('#add-element-list .element-card', { has: page.locator('.element-card-title', { hasText: new RegExp(`^${kind}$`) }) }).click();
    await page.locator('#btn-add-manually').waitFor();
    const seen = await page.evaluate(() => new Promise((resolve) => {
      const before = document.querySelectorAll('.app-subwindow').length;
      const ready = () => {
        const windows = document.querySelectorAll('.app-subwindow');
        const win = windows.length > before ? windows[windows.length - 1] : null;
        return win?.querySelector('.inputs-grid[data-form-state="ready"]') ? win : null;
      };
      const started = performance.now();
      const done = (win) => {
        void document.body.offsetHeight;
        resolve({ ms: performance.now() - started, elements: win.querySelectorAll('*').length + 1 });
      };
      const observer = new MutationObserver(() => {
        const win = ready();
        if (win) {
          observer.disconnect();
          done(win);
        }
      });
      observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-form-state'] });
      document.getElementById('btn-add-manually').click();
    }));
    await page.locator('.app-subwindow .subwindow-btn-discard').last().click();
    await page.waitForFunction(() => document.querySelectorAll('.app-subwindow').length === 0);
    return seen;
  }

  // The first of each reads the schema and the item and sound lists.
  await open('Item');
  await open('Block');
  const item = [];
  const block = [];
  let elements = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    item.push((await open('Item')).ms);
    const seen = await open('Block');
    block.push(seen.ms);
    elements = seen.elements;
  }
  const ratio = median(block) / median(item);
  console.log(`element window, click on "Add Manually" to the form ready and laid out (median of ${ROUNDS})`);
  console.log(`  Item window          ${median(item).toFixed(1)} ms`);
  console.log(`  Block window         ${median(block).toFixed(1)} ms`);
  console.log(`  ratio Block / Item   ${ratio.toFixed(2)}   (target <= ${TARGET_RATIO}: ${ratio <= TARGET_RATIO ? 'met' : 'missed'})`);
  console.log(`  a fresh Block window holds ${elements} elements   (target <= ${TARGET_ELEMENTS}: ${elements <= TARGET_ELEMENTS ? 'met' : 'missed'})`);
} finally {
  await stack.close();
}
