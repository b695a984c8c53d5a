// The custom code editor in Chromium through the pagehost against the stand-in
// engine: a new Custom element takes its class name from the Name field, its
// code is edited with the editor's keys and saved as a `code` element; opened
// again it shows the stored code with its outline; a template's rendered body
// reads the same way.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { renderCodeTemplate } from '../../src/code/ai-code-template.js';
import { installEngine, ROOT, startStack } from './harness.mjs';

const MODID = 'wand_mod';

function recordCommands() {
  window.__calls = [];
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input?.url ?? '';
    if (url.endsWith('/__ipc/invoke') && init?.body) {
      try { window.__calls.push(JSON.parse(init.body)); } catch { /* not ours */ }
    }
    return realFetch(input, init);
  };
}

function seedProject(root) {
  const folder = path.join(root, MODID);
  fs.mkdirSync(path.join(folder, 'elements'), { recursive: true });
  fs.writeFileSync(path.join(folder, `${MODID}.mcreator`), JSON.stringify({
    workspaceSettings: { modid: MODID, modName: 'Wand Mod', currentGenerator: 'neoforge-1.21.1', targets: ['neoforge-1.21.1'] },
  }));
  const template = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'code-templates', 'lightning_striker_item.json'), 'utf8'));
  const code = renderCodeTemplate(template, { item: 'CUSTOM:StormWand' }, 'StormStrike', { modid: MODID, generator: 'neoforge-1.21.1' });
  fs.writeFileSync(path.join(folder, 'elements', 'StormStrike.json'),
    JSON.stringify({ name: 'StormStrike', type: 'code', subtype: 'Custom element', fields: { code } }));
  return folder;
}

describe('custom code editor', () => {
  let stack;
  let folder;

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    folder = seedProject(installEngine(stack.folders.appData));
    const { page } = stack;
    await page.addInitScript(recordCommands);
    await stack.open('/index.html?skip_setup=1');
    await page.evaluate(() => document.getElementById('auth-gate').classList.add('hidden'));
    await page.locator('#btn-game-minecraft').click();
    await page.locator('#main-view.active').waitFor({ timeout: 60000 });
    await page.locator(`.project-item[data-modid="${MODID}"]`).click();
    await page.locator('.element-card-item[data-name="StormStrike"]').waitFor({ timeout: 20000 });
  });
  after(async () => { await stack?.close(); });

  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);
  // Each test starts from the editor with no window open, whatever the last one left.
  beforeEach(async () => {
    const discard = stack.page.locator('.app-subwindow .subwindow-btn-discard');
    while (await discard.count() > 0) await discard.first().click();
  });

  test('a new Custom element: the Name drives the class, the keys edit, Save creates a code element', async () => {
    const { page } = stack;
    await page.locator('#btn-editor-add').click();
    await page.locator('#add-element-search').fill('custom');
    await page.locator('#add-element-list .element-card', { hasText: 'Custom element' }).click();
    await page.locator('#btn-add-manually').click();
    const win = page.locator('.app-subwindow').first();
    const area = win.locator('.ce-textarea');
    await area.waitFor();
    assert.equal(await win.locator('.subwindow-body--custom').count(), 1);
    assert.match(await area.inputValue(), /^package com\.velmoraai\.mod;\n\npublic class CustomElement \{/);

    await win.locator('.element-name-input').fill('Fire Wand');
    assert.equal(await win.locator('.ce-class-input').inputValue(), 'Fire_Wand');
    assert.match(await area.inputValue(), /public class Fire_Wand \{/);
    assert.equal(await win.locator('.ce-filepath-text').textContent(), 'src/main/java/com/velmoraai/mod/Fire_Wand.java');

    await win.locator('.ce-package-input').fill('com.my-mod');
    assert.match(await area.inputValue(), /^package com\.my_mod;/);
    assert.equal(await win.locator('.ce-filepath-text').textContent(), 'src/main/java/com/my_mod/Fire_Wand.java');

    // The caret after "execute() {": Enter indents by eight, "}" steps over the one there.
    const afterBrace = (await area.inputValue()).indexOf('execute() {') + 'execute() {'.length;
    await area.evaluate((el, at) => { el.focus(); el.setSelectionRange(at, at); }, afterBrace);
    await page.keyboard.press('Enter');
    await page.keyboard.type('ignite();');
    await page.keyboard.press('Tab');
    assert.match(await area.inputValue(), /execute\(\) \{\n {8}ignite\(\); {4}\n/);
    const beforeClose = (await area.inputValue()).lastIndexOf('}');
    await area.evaluate((el, at) => el.setSelectionRange(at, at), beforeClose);
    await page.keyboard.type('}');
    assert.equal((await area.inputValue()).match(/\}/g).length, 2, 'typing "}" before a "}" adds none');

    const highlighted = await win.locator('.ce-highlight .hl-keyword').allTextContents();
    assert.ok(highlighted.includes('public') && highlighted.includes('class'));
    assert.equal(await win.locator('.ce-gutter').evaluate((el) => el.textContent.split('\n').length), (await area.inputValue()).split('\n').length);

    await win.locator('.element-name-input').fill('Fire_Wand');
    await win.locator('.subwindow-btn-save').click();
    await page.locator('.element-card-item[data-name="Fire_Wand"]').waitFor();
    const [created] = await calls('create_element');
    const { args } = created.args;
    assert.deepEqual([args.type, args.subtype, args.name, Object.keys(args.fields)], ['code', 'Custom element', 'Fire_Wand', ['code']]);
    assert.match(args.fields.code, /public class Fire_Wand \{\n {4}public static void execute\(\) \{\n {8}ignite\(\);/);
    const stored = JSON.parse(fs.readFileSync(path.join(folder, 'elements', 'Fire_Wand.json'), 'utf8'));
    assert.equal(stored.fields.code, args.fields.code);
  });

  test('reopening loads the stored code and lists execute() in the outline', async () => {
    const { page } = stack;
    await page.locator('.element-card-item[data-name="Fire_Wand"]').click();
    const win = page.locator('.app-subwindow').first();
    await win.locator('.ce-textarea').waitFor();
    await page.waitForFunction(() => document.querySelector('.ce-textarea')?.value.includes('ignite();'));
    await win.locator('.ce-panel[data-panel="events"] .ce-outline-name').first().waitFor();
    const events = await win.locator('.ce-panel[data-panel="events"] .ce-outline-name').allTextContents();
    assert.deepEqual(events, ['execute']);
    await win.locator('.ce-tab[data-tab="methods"]').click();
    assert.equal(await win.locator('.ce-panel[data-panel="methods"].active .ce-vis-public').count(), 1);
    await win.locator('.subwindow-btn-discard').click();
  });

  test('a template body: highlighted, with its events, imports, and a click that jumps to a handler', async () => {
    const { page } = stack;
    await page.locator('.element-card-item[data-name="StormStrike"]').click();
    const win = page.locator('.app-subwindow').first();
    await page.waitForFunction(() => document.querySelector('.ce-textarea')?.value.includes('LightningBolt'));
    await win.locator('.ce-panel[data-panel="events"] .ce-outline-row', { hasText: 'onRightClickItem' }).waitFor();
    const events = await win.locator('.ce-panel[data-panel="events"] .ce-outline-name').allTextContents();
    assert.deepEqual(events, ['execute', 'onRightClickItem']);
    await win.locator('.ce-panel[data-panel="events"] .ce-outline-row', { hasText: 'onRightClickItem' }).click();
    const caretLine = await win.locator('.ce-textarea').evaluate((el) => el.value.slice(0, el.selectionStart).split('\n').length);
    const expected = (await win.locator('.ce-textarea').inputValue()).split('\n').findIndex((line) => line.includes('onRightClickItem(')) + 1;
    assert.equal(caretLine, expected);
    assert.ok(await win.locator('.ce-highlight .hl-annotation').count() >= 2);
    await win.locator('.ce-tab[data-tab="imports"]').click();
    assert.ok((await win.locator('.ce-panel[data-panel="imports"] .ce-import-row').count()) > 10);
    await win.locator('.ce-tab[data-tab="events"]').click();
    await page.waitForTimeout(300);
    await stack.screenshot('code-editor-template-1280x800');
    await page.setViewportSize({ width: 720, height: 560 });
    await page.waitForTimeout(400);
    await stack.screenshot('code-editor-template-720x560');
    await page.setViewportSize({ width: 1280, height: 800 });
    assert.equal((await calls('update_element')).length, 0, 'looking changes nothing');
  });
});
