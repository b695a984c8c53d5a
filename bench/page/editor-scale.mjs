#!/usr/bin/env node
// The editor at a user's sizes: stand-in workspaces of 100 to 10,000
// elements and of 100 to 5,000 textures and sounds, in Chromium through the
// pagehost against the stand-in engine, loading the bundled script the page
// ships with. Each figure is printed with its target; ratios are against a
// baseline measured in the same run.
//
//   node bench/page/editor-scale.mjs [--rounds 3] [--sizes 100,1000,5000,10000] [--resources 100,1000,5000]

import { engineControl, hideAuthGate, installEngine, startStack } from '../../tests/page/harness.mjs';
import { seedLargeProject } from '../../tests/page/large-project.mjs';

const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const ROUNDS = Number(arg('rounds', 3));
const SIZES = arg('sizes', '100,1000,5000,10000').split(',').map(Number);
const RESOURCE_SIZES = arg('resources', '100,1000,5000').split(',').map(Number);
const BIGGEST = Math.max(...SIZES);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;
const verdict = (ok) => (ok ? 'met' : 'missed');
const line = (text) => console.log(`  ${text}`);

const engine = engineControl('velmora-scale-bench-');
const stack = await startStack({ viewport: { width: 1280, height: 800 }, pagehostArgs: ['--page-scripts', 'bundled'], env: engine.env });
const { page } = stack;
page.on('pageerror', (error) => console.error('page error:', error.message));
installEngine(stack.folders.appData);

// Long tasks and the fetches of the page's calls, watched from before the page's scripts run.
await page.addInitScript(() => {
  window.__long = [];
  try {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__long.push({ start: entry.startTime, ms: entry.duration });
    }).observe({ type: 'longtask', buffered: true });
  } catch { /* no long task timing */ }
  window.__ipc = { open: 0, most: 0, reads: [], readsOpen: 0, readsMost: 0, listed: 0 };
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const body = typeof init?.body === 'string' ? init.body : '';
    const read = body.includes('"read_resource_file"');
    const listModels = body.includes('"list_models"');
    if (read) {
      window.__ipc.readsOpen += 1;
      window.__ipc.readsMost = Math.max(window.__ipc.readsMost, window.__ipc.readsOpen);
      try { window.__ipc.reads.push(JSON.parse(body).args.path); } catch { /* not ours */ }
    }
    try {
      const response = await realFetch(input, init);
      if (listModels) window.__ipc.listed = performance.now();
      return response;
    } finally {
      if (read) window.__ipc.readsOpen -= 1;
    }
  };
});

const folders = {};
for (const size of SIZES) {
  ({ folder: folders[`e${size}`] } = seedLargeProject(stack, `scale_e${size}`, { elements: size, name: `Scale ${size}` }));
}
for (const size of RESOURCE_SIZES) {
  ({ folder: folders[`r${size}`] } = seedLargeProject(stack, `scale_r${size}`, { elements: 1, textures: size, sounds: size, name: `Res ${size}` }));
}

async function toProjectList() {
  await stack.open('/index.html?skip_setup=1');
  await hideAuthGate(page);
  await page.locator('#btn-game-minecraft').click();
  await page.locator('#main-view.active').waitFor({ timeout: 120000 });
}

// From the click on the project's row to every card in view laid out.
async function openProject(modid) {
  await page.locator(`.project-item[data-modid="${modid}"]`).waitFor();
  return page.evaluate((id) => new Promise((resolve) => {
    const started = performance.now();
    const longFrom = window.__long.length;
    const done = () => {
      const grid = document.getElementById('element-cards-grid');
      const overlay = document.querySelector('#editor-main .vm-loading-overlay');
      if (!grid || overlay || !grid.querySelector('.element-card-item')) return false;
      void document.body.offsetHeight;
      const ms = performance.now() - started;
      const long = window.__long.slice(longFrom).reduce((most, t) => Math.max(most, t.ms), 0);
      resolve({ ms, long, cards: grid.querySelectorAll('.element-card-item').length });
      return true;
    };
    const observer = new MutationObserver(() => { if (done()) observer.disconnect(); });
    observer.observe(document.body, { subtree: true, childList: true });
    document.querySelector(`.project-item[data-modid="${id}"]`).click();
  }), modid);
}

// list_elements alone through the page's interface, its answer parsed.
async function listAlone(modid, folder) {
  return page.evaluate(async ([id, dir]) => {
    const longFrom = window.__long.length;
    const started = performance.now();
    await window.__VELMORA__.core.invoke('list_elements', { modid: id, folder: dir });
    const ms = performance.now() - started;
    await new Promise((resolve) => setTimeout(resolve, 60));
    const long = window.__long.slice(longFrom).reduce((most, t) => Math.max(most, t.ms), 0);
    return { ms, long };
  }, [modid, folder]);
}

console.log(`editor scale bench (median of ${ROUNDS} rounds; load: ${(await import('node:os')).loadavg().map((x) => x.toFixed(1)).join(' ')})`);
console.log('opening a project: click to every card in view laid out, against list_elements alone (target <= 1.3x, no task over 100 ms beyond the list\'s own)');
const openTimes = {};
for (const size of SIZES) {
  const modid = `scale_e${size}`;
  const open = [];
  const list = [];
  let long = 0;
  let listLong = 0;
  let cards = 0;
  for (let round = 0; round < ROUNDS; round += 1) {
    await toProjectList();
    const listed = await listAlone(modid, folders[`e${size}`]);
    list.push(listed.ms);
    listLong = Math.max(listLong, listed.long);
    const opened = await openProject(modid);
    open.push(opened.ms);
    long = Math.max(long, opened.long);
    cards = opened.cards;
  }
  openTimes[size] = median(open);
  const ratio = median(open) / median(list);
  const beyond = long - listLong;
  line(`${String(size).padStart(6)} elements: open ${ms(median(open))}, list ${ms(median(list))}, ratio ${ratio.toFixed(2)} (${verdict(ratio <= 1.3)}); `
    + `longest task ${ms(long)}, the list's own ${ms(listLong)} (${verdict(beyond <= 100)}); ${cards} cards in the page`);
}
if (openTimes[1000] && openTimes[BIGGEST] && BIGGEST > 1000) {
  const growth = openTimes[BIGGEST] / openTimes[1000];
  line(`growth 1,000 -> ${BIGGEST.toLocaleString('en')}: ${growth.toFixed(2)}x for ${(BIGGEST / 1000).toFixed(0)}x the elements (target no worse than linear: ${verdict(growth <= BIGGEST / 1000)})`);
}

// ----- drag, relayout and the item picker, on the smallest and the largest grid -----
async function dragRelayoutPicker(size) {
  await toProjectList();
  await openProject(`scale_e${size}`);
  const drag = await page.evaluate(() => {
    const grid = document.getElementById('element-cards-grid');
    const card = grid.querySelector('.element-card-item');
    const rect = card.getBoundingClientRect();
    card.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, clientX: rect.left + 20, clientY: rect.top + 20 }));
    const times = [];
    for (let i = 0; i < 60; i += 1) {
      const x = rect.left + 20 + (i % 20) * 23;
      const y = rect.top + 20 + Math.floor(i / 20) * 70;
      const started = performance.now();
      document.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: x, clientY: y }));
      void document.body.offsetHeight;
      times.push(performance.now() - started);
    }
    document.dispatchEvent(new MouseEvent('mousemove', { bubbles: true, clientX: rect.left + 20, clientY: rect.top + 20 }));
    document.dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));
    times.sort((a, b) => a - b);
    return { median: times[Math.floor(times.length / 2)], worst: times.at(-1) };
  });
  // The interface scale is a zoom of the body: the text size changes and the
  // grid, narrower or wider in its own pixels, reflows 100 ms later.
  const relayout = await page.evaluate(async () => {
    const times = [];
    let settled = 0;
    for (const zoom of ['1.25', '1', '1.25', '1', '1.25', '1']) {
      const startedAt = performance.now();
      document.body.style.zoom = zoom;
      void document.body.offsetHeight;
      const laidOut = performance.now();
      times.push(laidOut - startedAt);
      // The reflow of the cells starts 100 ms after the grid hears of its new
      // width, which it does in the frame after this relayout: the long tasks
      // (those of 50 ms and more) that start from then on are the reflow's.
      // Those before are the page's own restyle and repaint at the new zoom,
      // as long at 100 cards as at 10,000.
      const reflowFrom = laidOut + 100;
      await new Promise((resolve) => setTimeout(resolve, 1000));
      settled = Math.max(settled, ...window.__long.filter((t) => t.start >= reflowFrom).map((t) => t.ms), 0);
    }
    document.body.style.zoom = '';
    times.sort((a, b) => a - b);
    return { sync: times[Math.floor(times.length / 2)], worst: times.at(-1), settled };
  });

  await page.locator('.element-card-item').first().click();
  const win = page.locator('.app-subwindow').last();
  await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ timeout: 120000 });
  await win.locator('.item-selector-slot').first().click();
  await page.locator('#item-selector-modal.active .item-cell').first().waitFor();
  const keys = await page.evaluate(async () => {
    const search = document.querySelector('.item-selector-search');
    const grid = document.querySelector('.item-selector-grid');
    const macrotask = () => new Promise((resolve) => { const c = new MessageChannel(); c.port1.onmessage = resolve; c.port2.postMessage(0); });
    const times = [];
    const type = async (text) => {
      const started = performance.now();
      search.value = text;
      search.dispatchEvent(new Event('input', { bubbles: true }));
      await macrotask();
      void grid.offsetHeight;
      times.push({ ms: performance.now() - started, text });
    };
    for (let round = 0; round < 2; round += 1) {
      for (const word of ['e00', 'stone', 'custom:e1', 'oak_', 'iron ingot', 'zz']) {
        for (let i = 1; i <= word.length; i += 1) await type(word.slice(0, i));
        for (let i = word.length - 1; i >= 0; i -= 1) await type(word.slice(0, i));
      }
    }
    times.sort((a, b) => a.ms - b.ms);
    return { median: times[Math.floor(times.length / 2)].ms, worst: times.at(-1), keys: times.length };
  });
  await page.locator('.item-selector-close').click();
  await win.locator('.subwindow-btn-discard').click();
  return { drag, relayout, keys };
}

{
  const smallest = Math.min(...SIZES);
  const small = await dragRelayoutPicker(smallest);
  const big = await dragRelayoutPicker(BIGGEST);
  const at = (n) => n.toLocaleString('en');
  console.log(`drag, relayout and item picker at ${at(BIGGEST)} elements, against ${at(smallest)} in the same run`);
  line(`one drag move laid out: median ${ms(big.drag.median)}, worst ${ms(big.drag.worst)} (${at(smallest)}: ${ms(small.drag.median)}) (target <= 4 ms: ${verdict(big.drag.median <= 4)})`);
  line(`grid relayout, text size changed: ${ms(big.relayout.sync)}, worst ${ms(big.relayout.worst)} (${at(smallest)}: ${ms(small.relayout.sync)}) (target <= 50 ms: ${verdict(big.relayout.sync <= 50)})`);
  line(`  the cells' reflow 100 ms later: longest task ${big.relayout.settled ? ms(big.relayout.settled) : 'none of 50 ms or more'}`
    + ` (${at(smallest)}: ${small.relayout.settled ? ms(small.relayout.settled) : 'none of 50 ms or more'}) (target <= 50 ms: ${verdict(big.relayout.settled <= 50)})`);
  line(`item picker, one key (${big.keys.keys} keys): median ${ms(big.keys.median)} (${at(smallest)}: ${ms(small.keys.median)}) (target <= 16 ms: ${verdict(big.keys.median <= 16)}), `
    + `worst ${ms(big.keys.worst.ms)} at "${big.keys.worst.text}" (${at(smallest)}: ${ms(small.keys.worst.ms)}) (target <= 50 ms: ${verdict(big.keys.worst.ms <= 50)})`);
  const { reflowLayout, placeNewNames } = await import('../../src/editor/layout.js');
  const saved = new Map(Array.from({ length: BIGGEST }, (_, i) => [`E${i}`, { col: i % 9, row: Math.floor(i / 9) }]));
  const reflowTimes = [];
  for (let i = 0; i < 7; i += 1) {
    const started = performance.now();
    const display = reflowLayout(saved, 6);
    placeNewNames(display, ['new one'], 6);
    reflowTimes.push(performance.now() - started);
  }
  line(`the reflow itself, ${at(BIGGEST)} saved cells to a narrower grid (node, same engine): ${ms(median(reflowTimes))}`);
}

{
  await toProjectList();
  await openProject(`scale_e${BIGGEST}`);
  // ----- memory: 20 Block windows opened and closed -----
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
  const first = page.locator('.element-card-item').first();
  const openAndClose = async () => {
    await first.click();
    const opened = page.locator('.app-subwindow').last();
    await opened.locator('.inputs-grid[data-form-state="ready"]').waitFor({ timeout: 120000 });
    await opened.locator('.subwindow-btn-discard').click();
    await page.waitForFunction(() => document.querySelectorAll('.app-subwindow').length === 0);
  };
  await openAndClose();
  const before = await nodes();
  for (let i = 0; i < 20; i += 1) await openAndClose();
  const after = await nodes();
  const growth = after / before - 1;
  console.log('memory: live DOM nodes after opening and closing 20 Block windows');
  line(`${before} before, ${after} after: ${(growth * 100).toFixed(1)} % (target within 5 %: ${verdict(growth <= 0.05)})`);
  await cdp.detach();
}

// ----- the resources view -----
console.log('resources view: cards in view after the three lists arrive (target <= 300 ms at 5,000 + 5,000, no task over 100 ms)');
for (const size of RESOURCE_SIZES) {
  await toProjectList();
  await openProject(`scale_r${size}`);
  const shown = await page.evaluate(() => new Promise((resolve) => {
    window.__ipc.listed = 0;
    window.__ipc.reads = [];
    window.__ipc.readsMost = 0;
    const longFrom = window.__long.length;
    const grid = document.getElementById('resources-grid');
    const done = () => {
      if (!window.__ipc.listed || !grid.querySelector('.resource-card')) return false;
      void document.body.offsetHeight;
      const ms = performance.now() - window.__ipc.listed;
      setTimeout(() => {
        const long = window.__long.slice(longFrom).reduce((most, t) => Math.max(most, t.ms), 0);
        resolve({ ms, long, cards: grid.querySelectorAll('.resource-card').length });
      }, 100);
      return true;
    };
    const observer = new MutationObserver(() => { if (done()) observer.disconnect(); });
    observer.observe(grid, { subtree: true, childList: true });
    document.getElementById('btn-editor-resources').click();
  }));
  await page.waitForTimeout(1500);
  const firstReads = await page.evaluate(() => [...window.__ipc.reads]);
  await page.locator('.resources-tab[data-type="texture"]').click();
  await page.locator('#resources-grid .resource-card').first().waitFor();
  await page.waitForTimeout(1000);
  const afterTab = await page.evaluate(() => ({ reads: [...window.__ipc.reads], most: window.__ipc.readsMost }));
  const readTwice = afterTab.reads.length - new Set(afterTab.reads).size;
  line(`${String(size).padStart(5)} + ${size}: cards in view ${ms(shown.ms)} (${size >= 5000 ? verdict(shown.ms <= 300) : 'no target'}), longest task ${ms(shown.long)}`
    + ` (${verdict(shown.long <= 100)}); ${shown.cards} cards in the page; ${firstReads.length} of ${size} thumbnails read, `
    + `${readTwice} read again after a tab click (target 0: ${verdict(readTwice === 0)}), at most ${afterTab.most} at the engine at once (target <= 2: ${verdict(afterTab.most <= 2)})`);
  await page.locator('#btn-close-resources').click();
}

// ----- a Save while thumbnails are being read -----
{
  const size = Math.max(...RESOURCE_SIZES);
  const modid = `scale_r${size}`;
  const folder = folders[`r${size}`];
  const save = () => page.evaluate(async ([id, dir]) => {
    const started = performance.now();
    await window.__VELMORA__.core.invoke('update_element', { modid: id, folder: dir, name: 'E0000', fields: { hardness: 1 } });
    return performance.now() - started;
  }, [modid, folder]);
  await toProjectList();
  await openProject(modid);
  const idle = [];
  for (let i = 0; i < 5; i += 1) idle.push(await save());
  // Each read takes the engine 5 ms, as a real engine reading a texture from disk might.
  engine.faults({ read_resource_file: { lines: [{ delay_ms: 5 }], reply: true } });
  await page.locator('#btn-editor-resources').click();
  await page.locator('#resources-grid .resource-card').first().waitFor();
  await page.waitForFunction(() => window.__ipc.readsOpen > 0);
  const pending = await page.evaluate(() => window.__ipc.readsOpen);
  const busy = await save();
  // As every card of the view used to ask at once: 1,000 reads queued, then the Save.
  const queued = page.evaluate(async ([id, dir]) => {
    const reads = [];
    for (let i = 0; i < 1000; i += 1) {
      reads.push(window.__VELMORA__.core.invoke('read_resource_file', { modid: id, folder: dir, path: `src/main/resources/assets/${id}/textures/block/T${String(i).padStart(4, '0')}.png` }).catch(() => null));
    }
    const started = performance.now();
    await window.__VELMORA__.core.invoke('update_element', { modid: id, folder: dir, name: 'E0000', fields: { hardness: 2 } });
    const ms = performance.now() - started;
    await Promise.all(reads);
    return ms;
  }, [modid, folder]);
  const behindThousand = await queued;
  engine.faults({});
  console.log(`a Save (update_element) while the view at ${size} + ${size} reads its thumbnails, each read 5 ms at the engine`);
  line(`idle ${ms(median(idle))}; with the view's reads under way (${pending} at the engine) ${ms(busy)}, ${(busy / median(idle)).toFixed(1)}x;`
    + ` behind 1,000 reads queued at once ${ms(behindThousand)}, ${(behindThousand / median(idle)).toFixed(1)}x`);
}

await stack.close();
engine.remove();
