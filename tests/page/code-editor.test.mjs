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
import { recordCommands, seedProject } from './session.mjs';
import { openProjectEditor } from './editor-page.mjs';

const MODID = 'wand_mod';

function seed(stack) {
  installEngine(stack.folders.appData);
  const folder = seedProject(stack, MODID, { name: 'Wand Mod' });
  const template = JSON.parse(fs.readFileSync(path.join(ROOT, 'src', 'code-templates', 'lightning_striker_item.json'), 'utf8'));
  const code = renderCodeTemplate(template, { item: 'CUSTOM:StormWand' }, 'StormStrike', { modid: MODID, generator: 'neoforge-1.21.1' });
  fs.writeFileSync(path.join(folder, 'elements', 'StormStrike.json'),
    JSON.stringify({ name: 'StormStrike', type: 'code', subtype: 'Custom element', fields: { code } }));
  // A long class for the drawing of the lines in view.
  const body = ['package com.velmoraai.mod;', '', 'public class BigClass {'];
  for (let i = 0; body.length < 597; i += 1) {
    body.push(`    public static int size${i}(int x) {`, `        String label = "size ${i}"; // step ${i}`, `        return x * ${i};`, '    }');
  }
  body.push('}');
  fs.writeFileSync(path.join(folder, 'elements', 'BigClass.json'),
    JSON.stringify({ name: 'BigClass', type: 'code', subtype: 'Custom element', fields: { code: body.join('\n') } }));
  return folder;
}

describe('custom code editor', () => {
  let stack;
  let folder;

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    folder = seed(stack);
    const { page } = stack;
    await page.addInitScript(recordCommands);
    await openProjectEditor(stack, MODID);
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

  test('a template\'s package is the field\'s; Enter indents by the line; Ctrl+Z takes back Tab and Enter', async () => {
    const { page } = stack;
    await page.locator('.element-card-item[data-name="StormStrike"]').click();
    const win = page.locator('.app-subwindow').first();
    const area = win.locator('.ce-textarea');
    await page.waitForFunction(() => document.querySelector('.ce-textarea')?.value.includes('LightningBolt'));
    await page.waitForFunction(() => document.querySelector('.ce-filepath-text')?.textContent.endsWith('StormStrike.java'));
    assert.match(await area.inputValue(), new RegExp(`^package net\\.mcreator\\.${MODID};`));
    assert.equal(await win.locator('.ce-package-input').inputValue(), `net.mcreator.${MODID}`);
    assert.equal(await win.locator('.ce-filepath-text').textContent(), `src/main/java/net/mcreator/${MODID}/StormStrike.java`);
    await win.locator('.ce-package-input').fill('net.mcreator.storm');
    assert.match(await area.inputValue(), /^package net\.mcreator\.storm;\n/, 'editing the field changes the text');

    // The caret one tab into a line indented by two: the new line takes both.
    const original = await area.inputValue();
    const lines = original.split('\n');
    const indented = lines.findIndex((line) => /^\t\t\S/.test(line));
    const at = lines.slice(0, indented).join('\n').length + 1 + 1;
    await area.evaluate((el, caret) => { el.focus(); el.setSelectionRange(caret, caret); }, at);
    await page.keyboard.press('Enter');
    const entered = await area.inputValue();
    assert.equal(entered.split('\n')[indented + 1], `\t\t${lines[indented].slice(1)}`);
    await page.keyboard.press('Tab');
    const caret = at + 1 + 2;
    assert.equal(await area.inputValue(), `${entered.slice(0, caret)}    ${entered.slice(caret)}`);

    // The browser may take the two back in one step or in two.
    await page.keyboard.press('Control+z');
    assert.ok([entered, original].includes(await area.inputValue()), 'Ctrl+Z takes back the Tab');
    if (await area.inputValue() !== original) await page.keyboard.press('Control+z');
    assert.equal(await area.inputValue(), original, 'and the Enter');
    await page.waitForFunction(() => document.querySelector('.ce-gutter').textContent.split('\n').length
      === document.querySelector('.ce-textarea').value.split('\n').length);
    await win.locator('.subwindow-btn-discard').click();
    assert.equal((await calls('update_element')).length, 0);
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

  test('the package and class fields show at least 24 characters, the window\'s own width allowing', async () => {
    const { page } = stack;
    try {
      for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
        const at = `${size.width}x${size.height}`;
        await page.setViewportSize(size);
        await page.locator('.element-card-item[data-name="StormStrike"]').click();
        const win = page.locator('.app-subwindow').first();
        await page.waitForFunction(() => document.querySelector('.ce-textarea')?.value.includes('LightningBolt'));
        const fields = await win.evaluate((root) => {
          const body = root.querySelector('.subwindow-body').getBoundingClientRect();
          const context = document.createElement('canvas').getContext('2d');
          const inside = (node) => {
            const r = node.getBoundingClientRect();
            return r.left >= body.left - 0.5 && r.right <= body.right + 0.5;
          };
          return [...root.querySelectorAll('.ce-package-input, .ce-class-input')].map((input) => {
            const style = getComputedStyle(input);
            context.font = `${style.fontSize} ${style.fontFamily}`;
            const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
            return { chars: Math.floor(room / context.measureText('0').width), inside: inside(input) && inside(input.nextElementSibling) };
          });
        });
        // Nothing else of the window is drawn over them.
        const covered = await win.evaluate((root) => [...root.querySelectorAll('.ce-package-input, .ce-class-input, .ce-suffix')].filter((node) => {
          const r = node.getBoundingClientRect();
          return [r.left + 2, r.right - 2].some((x) => !node.contains(document.elementFromPoint(x, r.top + r.height / 2)));
        }).map((node) => node.className));
        assert.deepEqual(covered, [], at);
        for (const field of fields) {
          assert.ok(field.chars >= 24, `${at}: ${JSON.stringify(fields)}`);
          assert.equal(field.inside, true, `${at}: ${JSON.stringify(fields)}`);
        }
        await stack.screenshot(`custom-element-window-${at}`);
        await win.locator('.subwindow-btn-discard').click();
      }
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  test('a long class: the lines drawn follow the text through typing, new lines, a comment and scrolling', async () => {
    const { page } = stack;
    await page.locator('.element-card-item[data-name="BigClass"]').click();
    const win = page.locator('.app-subwindow').first();
    const area = win.locator('.ce-textarea');
    await page.waitForFunction(() => document.querySelector('.ce-textarea')?.value.includes('size140'));
    const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // The drawn lines, where the layer places them, against the text's lines
    // there; and whether they cover the text area's view.
    const drawing = () => area.evaluate((textarea) => {
      const layer = document.querySelector('.ce-highlight-lines');
      const offsetY = new DOMMatrix(getComputedStyle(layer).transform).m42;
      const first = Math.round((offsetY + textarea.scrollTop) / 20);
      const drawn = [...layer.querySelectorAll('.ce-highlight-line')].map((line) => line.textContent);
      const lines = textarea.value.split('\n');
      const inView = Math.floor(textarea.scrollTop / 20);
      return {
        wrong: drawn.map((text, k) => (text === lines[first + k] ? null : first + k)).filter((k) => k !== null),
        covers: first <= inView && first + drawn.length >= Math.min(lines.length, inView + Math.ceil(textarea.clientHeight / 20)),
        comments: [...layer.querySelectorAll('.hl-comment')].map((node) => node.textContent),
      };
    });
    const check = async (what) => {
      await frame();
      const seen = await drawing();
      assert.deepEqual(seen.wrong, [], `${what}: drawn lines differ from the text`);
      assert.ok(seen.covers, `${what}: the drawn lines do not cover the view`);
      return seen;
    };
    const caretAtLine = (line) => area.evaluate((el, n) => {
      const at = el.value.split('\n').slice(0, n - 1).join('\n').length + 1;
      el.focus();
      el.setSelectionRange(at, at);
    }, line);

    await area.evaluate((el) => { el.scrollTop = 290 * 20; });
    await check('scrolled to the middle');
    await caretAtLine(300);
    await page.keyboard.type('public int typed() { return 1; }');
    await check('typing');
    // The outline follows once the keys pause.
    await win.locator('.ce-tab[data-tab="methods"]').click();
    await win.locator('.ce-panel[data-panel="methods"] .ce-outline-name', { hasText: /^typed$/ }).waitFor();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await check('two new lines');
    // Closing a comment recolours the lines between, which no key touched.
    await caretAtLine(296);
    await page.keyboard.type('/*');
    await check('a comment opened');
    await caretAtLine(312);
    await page.keyboard.type('*/');
    const commented = await check('the comment closed');
    assert.ok(commented.comments.join('\n').includes('return x *'), 'the lines between are a comment');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    assert.deepEqual((await check('the comment opened again')).comments.filter((text) => text.includes('return x *')), []);
    await page.waitForTimeout(300);
    await stack.screenshot('code-editor-mid-file-1280x800');
    await page.setViewportSize({ width: 720, height: 560 });
    await check('a smaller window');
    await page.waitForTimeout(400);
    await stack.screenshot('code-editor-mid-file-720x560');
    await page.setViewportSize({ width: 1280, height: 800 });
    await area.evaluate((el) => { el.scrollTop = 520 * 20; });
    await check('scrolled further');
    await area.evaluate((el) => { el.scrollTop = 0; });
    await check('back to the top');
  });
});
