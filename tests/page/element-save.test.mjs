// What an element window's Save writes, through the pagehost and the real
// back end against the stand-in engine: every kind opened and saved
// untouched gives back what was stored, key for key and type for type, with
// the engine answering at once and with the reads and the page's item and
// sound lists slow; and Save is held back while nothing trustworthy is there
// to save (a read still running or failed, a save already running, a field
// that must be JSON and is not).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, beforeEach, describe, test } from 'node:test';

import { ROOT, engineControl, engineGate, installEngine, itemIcon, startStack } from './harness.mjs';
import { MOD_ELEMENTS, elementFormFile, toBackendType } from '../../src/base/element-types.js';
import { parseJsonText } from '../../src/base/json-text.js';
import { recordCommands, seedProject } from './session.mjs';
import { addElementWindow, openProjectEditor } from './editor-page.mjs';

const MODID = 'save_mod';
const UNKNOWN_KEY = 'storedOnly';
const UNKNOWN_VALUE = { kept: [1, 'two', null, { deep: false }] };

const readSchema = (file) => parseJsonText(fs.readFileSync(path.join(ROOT, 'src', file), 'utf8'));
const elementName = (kind) => `Stored${kind.replace(/[^A-Za-z]/g, '')}`;
const parsedOption = (value) => {
  try { return JSON.parse(value); } catch { return value; }
};

// A value for every input of a schema that differs from the input's default,
// held in the types a stored element has (numbers as numbers, a texture
// name made of digits as text, a block texture with a per-face map).
function storedFields(schema) {
  const fields = {};
  let textures = 0;
  let items = 0;
  for (const input of schema.inputs) {
    const { id, type } = input;
    switch (type) {
      case 'checkbox': fields[id] = !input.default; break;
      case 'integer': fields[id] = input.default + 1 <= input.max ? input.default + 1 : input.default - 1; break;
      case 'decimal': {
        const up = Math.round((input.default + 0.25) * 100) / 100;
        fields[id] = up <= input.max ? up : Math.round((input.default - 0.25) * 100) / 100;
        break;
      }
      case 'dropdown': {
        const other = input.options.find((option) => option.value !== input.default && option.value !== '');
        fields[id] = parsedOption(other.value);
        break;
      }
      case 'custom_element_selector': fields[id] = 'StoredProcedure'; break;
      case 'textbox': fields[id] = `stored ${id}`; break;
      case 'textarea': fields[id] = input.format === 'json' ? '{"pools": []}' : 'say first\nsay second'; break;
      case 'texture': fields[id] = textures++ === 0 ? '123' : `tex_${id}`; break;
      case 'item_selector': fields[id] = items++ % 2 === 0 ? 'diamond' : 'othermod:gem'; break;
      case 'sound': fields[id] = 'entity.allay.death'; break;
      case 'color': fields[id] = '#12ab34'; break;
      case 'block_texture': fields[id] = { texture: 'ruby_side', faces: { top: 'ruby_top', bottom: 'ruby_top' } }; break;
      case 'bounding_box':
        fields[id] = [
          { mx: 0, my: 0, mz: 0, Mx: 16, My: 8, Mz: 16, subtract: false },
          { mx: 4, my: 4, mz: 4, Mx: 12, My: 8, Mz: 12, subtract: true },
        ];
        break;
      case 'recipe':
        // The engine keeps a recipe as its own fields, item stacks as objects.
        Object.assign(fields, {
          recipeType: 'Smelting', recipeShapeless: false,
          smeltingInputStack: { value: 'iron_ore' }, smeltingReturnStack: { value: 'iron_ingot' },
        });
        break;
      default: throw new Error(`no stored value for input type ${type}`);
    }
  }
  fields[UNKNOWN_KEY] = UNKNOWN_VALUE;
  return fields;
}

const WITHOUT_FORM = {
  width: 176, height: 166, inventoryOffsetX: 0,
  components: [{ type: 'label', text: 'Stored', x: 4, y: 6 }, { type: 'slot', id: 0, x: 20.5, y: 30 }],
};
const STORED_CODE = 'package com.save_mod;\n\npublic class StoredCustomelement {\n    public static void execute() {\n        // kept\n    }\n}';

// Every kind of the catalogue: the 23 with a form, the 3 without and the Custom element.
const KINDS = MOD_ELEMENTS.map(({ name }) => {
  const file = elementFormFile(name);
  let fields;
  if (name === 'Custom element') fields = { code: STORED_CODE, [UNKNOWN_KEY]: UNKNOWN_VALUE };
  else if (file) fields = storedFields(readSchema(file));
  else fields = { ...WITHOUT_FORM, [UNKNOWN_KEY]: UNKNOWN_VALUE };
  return { kind: name, name: elementName(name), type: toBackendType(name), fields };
});

const TEXTURES = [['block', 'ruby_top', itemIcon('diamond_block')], ['block', 'ruby_side', itemIcon('stone_bricks')], ['item', '123', itemIcon('iron_ingot')]];

describe('an element window saves what was stored', { timeout: 600000 }, () => {
  let stack;
  let page;
  let folder;
  let engine;
  const elementFile = (name) => path.join(folder, 'elements', `${name}.json`);
  const storedElement = (name) => JSON.parse(fs.readFileSync(elementFile(name), 'utf8'));
  const writeElement = (entry) => fs.writeFileSync(elementFile(entry.name), JSON.stringify({
    name: entry.name, type: entry.type, subtype: entry.kind, registry_name: entry.name.toLowerCase(), fields: entry.fields,
  }));
  const calls = (cmd) => page.evaluate((c) => window.__calls.filter((call) => call.cmd === c), cmd);

  before(async () => {
    engine = engineControl('velmora-save-control-');
    stack = await startStack({ viewport: { width: 1280, height: 800 }, env: engine.env });
    installEngine(stack.folders.appData);
    folder = seedProject(stack, MODID, { name: 'Save Mod', textures: TEXTURES });
    for (const entry of KINDS) writeElement(entry);
    writeElement({ kind: 'Item', name: 'LateTexture', type: 'item', fields: { name: 'Late', texture: 'late_gem' } });
    writeElement({ kind: 'Block', name: 'LateFace', type: 'block', fields: { name: 'Late', texture: 'ruby_side' } });
    page = stack.page;
    await page.addInitScript(recordCommands);
    await openProjectEditor(stack, MODID);
  });
  after(async () => {
    await stack?.close();
    engine?.remove();
  });

  async function openElement(name) {
    await page.locator(`.element-card-item[data-name="${name}"]`).click();
    return page.locator('.app-subwindow').last();
  }

  // Opens the stored element, saves it as soon as Save allows and gives what
  // went wrong, or null when it reads back as stored. With `held`, the
  // engine holds the read until the checks made while it is open are done.
  async function saveUntouched(entry, { held = null } = {}) {
    try {
      held?.hold();
      const win = await openElement(entry.name);
      const save = win.locator('.subwindow-btn-save');
      if (held) {
        // The read is still on its way: Save is off and says why.
        assert.equal(await save.isDisabled(), true, 'Save is off while the element is read');
        assert.equal(await win.locator('.subwindow-save-note').textContent({ timeout: 1000 }), 'Reading the element…');
        if (entry === KINDS[1]) await stack.screenshot('element-save-reading-1280x800');
        held.release();
      }
      // A click waits for Save to come on, and is made at once when it does.
      await save.click({ timeout: 30000 });
      await win.waitFor({ state: 'detached', timeout: 30000 });
      assert.deepEqual(storedElement(entry.name).fields, entry.fields);
      return null;
    } catch (error) {
      held?.release();
      await closeWindows();
      return `${entry.kind}: ${error.message.split('\n').slice(0, 12).join('\n')}`;
    }
  }

  const closeWindows = () => page.evaluate(() => {
    for (const button of document.querySelectorAll('.app-subwindow .subwindow-btn-discard')) button.click();
  });
  beforeEach(closeWindows);

  test('every kind, opened and saved untouched, reads back as stored', async () => {
    const failed = [];
    for (const entry of KINDS) failed.push(await saveUntouched(entry));
    assert.deepEqual(failed.filter(Boolean), []);
  });

  test('every kind, with the read, the item list and the sound list slow, reads back as stored', async () => {
    for (const entry of KINDS) writeElement(entry);
    // Each read waits for the test, not for a time a slow machine may pass.
    const held = engineGate(engine.dir, 'read-released');
    engine.faults({ get_element: { lines: [{ until: held.file }], reply: true } });
    const slowList = (route) => setTimeout(() => route.continue().catch(() => {}), 2500);
    await page.route('**/element-configs/items.json', slowList);
    await page.route('**/element-configs/sounds.json', slowList);
    const failed = [];
    try {
      for (const entry of KINDS) {
        // Each form meets the lists on their way, not from the page's cache.
        await page.evaluate(async () => (await import('/forms/index.js')).clearFormCaches());
        failed.push(await saveUntouched(entry, { held }));
      }
    } finally {
      held.release();
      engine.faults({});
      await page.unroute('**/element-configs/items.json');
      await page.unroute('**/element-configs/sounds.json');
    }
    assert.deepEqual(failed.filter(Boolean), []);
  });

  const NO_FIELDS = JSON.stringify({ type: 'result', data: { name: 'x', type: 'block' } });
  const READ_FAILURES = [
    ['the engine refuses the read', { lines: [JSON.stringify({ type: 'error', message: 'element file is damaged' })] }, /element file is damaged/],
    ['the engine answers without fields', { lines: [NO_FIELDS] }, /without the element's stored fields/],
  ];
  for (const kind of ['Block', 'Custom element']) {
    for (const [label, fault, shown] of READ_FAILURES) {
      test(`${kind}: when ${label}, Save stays off until a retry reads it`, async () => {
        const entry = KINDS.find((k) => k.kind === kind);
        writeElement(entry);
        const before = fs.readFileSync(elementFile(entry.name), 'utf8');
        const updates = (await calls('update_element')).length;
        engine.faults({ get_element: fault });
        try {
          const win = await openElement(entry.name);
          await win.locator('.form-load-failure').waitFor();
          assert.match(await win.locator('.form-load-failure-error').textContent(), shown);
          const save = win.locator('.subwindow-btn-save');
          assert.equal(await save.isDisabled(), true);
          assert.equal(await win.locator('.subwindow-save-note').textContent(), 'The stored element could not be read');
          await save.focus();
          await page.keyboard.press('Enter');
          await save.click({ force: true });
          await page.waitForTimeout(200);
          assert.equal((await calls('update_element')).length, updates);
          assert.equal(fs.readFileSync(elementFile(entry.name), 'utf8'), before);
          if (kind === 'Custom element' && label === READ_FAILURES[0][0]) await stack.screenshot('element-save-code-read-failure-1280x800');
          engine.faults({});
          await win.locator('.form-load-retry').click();
          await save.click();
          await win.waitFor({ state: 'detached' });
          assert.deepEqual(storedElement(entry.name).fields, entry.fields);
        } finally {
          engine.faults({});
        }
      });
    }
  }

  test('Custom element: Save by keyboard while the code loads writes nothing', async () => {
    const entry = KINDS.find((k) => k.kind === 'Custom element');
    const updates = (await calls('update_element')).length;
    engine.faults({ get_element: { lines: [{ delay_ms: 1500 }], reply: true } });
    try {
      const win = await openElement(entry.name);
      const save = win.locator('.subwindow-btn-save');
      await save.focus();
      await page.keyboard.press('Enter');
      await page.keyboard.press('Space');
      assert.equal((await calls('update_element')).length, updates);
      await win.locator('.ce-textarea').waitFor();
      assert.equal(await win.locator('.ce-textarea').inputValue(), STORED_CODE);
      await win.locator('.subwindow-btn-discard').click();
      assert.equal((await calls('update_element')).length, updates);
    } finally {
      engine.faults({});
    }
  });

  async function addElement(kind, name) {
    const win = await addElementWindow(page, kind);
    await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ state: 'attached' });
    await win.locator('.element-name-input').fill(name);
    return win;
  }

  test('a double click on Save creates the element once', async () => {
    const win = await addElement('Command', 'SavedOnce');
    await win.locator('.input-card:has([data-field-id="name"]) input').fill('once');
    await win.locator('.subwindow-btn-save').dblclick();
    await win.waitFor({ state: 'detached' });
    await page.waitForTimeout(300);
    const created = (await calls('create_element')).filter((call) => call.args.args.name === 'SavedOnce');
    assert.equal(created.length, 1);
  });

  test('a Loot table whose JSON does not parse is not saved, and the message names the field', async () => {
    const win = await addElement('Loot table', 'BadLoot');
    const json = win.locator('textarea[data-field-id="jsonCode"]');
    await json.fill('this is { not json');
    await win.locator('.subwindow-btn-save').click();
    const message = win.locator('.input-card:has([data-field-id="jsonCode"]) .input-card-error');
    await message.waitFor();
    assert.match(await message.textContent(), /^Loot Table JSON is not valid JSON/);
    assert.equal((await calls('create_element')).filter((call) => call.args.args.name === 'BadLoot').length, 0);
    await stack.screenshot('element-save-bad-json-1280x800');
    await page.setViewportSize({ width: 720, height: 560 });
    await message.scrollIntoViewIfNeeded();
    await stack.screenshot('element-save-bad-json-720x560');
    await page.setViewportSize({ width: 1280, height: 800 });
    await json.fill('{"pools": [{"rolls": 1}]}');
    assert.equal(await message.count(), 0);
    await win.locator('.subwindow-btn-save').click();
    await win.waitFor({ state: 'detached' });
    assert.equal(storedElement('BadLoot').fields.jsonCode, '{"pools": [{"rolls": 1}]}');
  });

  test('a starting texture found late leaves the slot to the texture chosen meanwhile', async () => {
    // The texture appears after the project was opened, so the slot looks it up.
    const textures = path.join(folder, 'src', 'main', 'resources', 'assets', MODID, 'textures', 'item');
    fs.copyFileSync(path.join(ROOT, 'src', 'items', 'gold_ingot.png'), path.join(textures, 'late_gem.png'));
    let held = null;
    await page.route('**/__ipc/invoke', (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.cmd === 'list_textures' && held === null) held = route;
      else route.continue();
    });
    try {
      const win = await openElement('LateTexture');
      const slot = win.locator('.texture-input-slot[data-field-id="texture"]');
      await slot.waitFor();
      await slot.click();
      await page.locator('#resources-modal .resource-card', { hasText: 'ruby_top' }).click();
      await page.locator('#resources-modal.active').waitFor({ state: 'detached' });
      const image = slot.locator('img');
      await page.waitForFunction((el) => el.src.startsWith('data:'), await image.elementHandle());
      const chosen = await image.getAttribute('src');
      assert.ok(held, 'the starting lookup was held');
      await held.continue();
      await page.waitForTimeout(600);
      assert.equal(await slot.getAttribute('data-field-value'), 'ruby_top');
      assert.match(await slot.getAttribute('data-texture-path'), /ruby_top\.png$/);
      assert.equal(await image.getAttribute('src'), chosen);
      await win.locator('.subwindow-btn-discard').click();
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });

  test('a block face read late leaves the face to the texture chosen meanwhile', async () => {
    const held = [];
    await page.route('**/__ipc/invoke', (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.cmd === 'read_resource_file' && String(body.args?.path).includes('ruby_side')) held.push(route);
      else route.continue();
    });
    try {
      const win = await openElement('LateFace');
      await win.locator('.inputs-grid[data-form-state="ready"]').waitFor({ state: 'attached' });
      for (let i = 0; i < 50 && held.length < 12; i += 1) await page.waitForTimeout(50);
      assert.equal(held.length, 12, 'six faces and six cube sides read the starting texture');
      await win.locator('.block-face-slot[data-face="top"]').click();
      await page.locator('#resources-modal .resource-card', { hasText: 'ruby_top' }).click();
      await page.locator('#resources-modal.active').waitFor({ state: 'detached' });
      await win.locator('.cube-face-top.has-texture').waitFor();
      const faceImage = win.locator('.block-face-slot[data-face="top"] img');
      await page.waitForFunction((el) => el.src.startsWith('data:'), await faceImage.elementHandle());
      const shown = async () => ({
        face: await faceImage.getAttribute('src'),
        cube: await win.locator('.cube-face-top').evaluate((face) => face.style.backgroundImage),
      });
      const chosen = await shown();
      for (const route of held) await route.continue();
      await win.locator('.cube-face-front.has-texture').waitFor();
      await page.waitForTimeout(300);
      assert.deepEqual(await shown(), chosen);
      await win.locator('.subwindow-btn-discard').click();
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });

  test('an older backup list answered late does not bring back a deleted backup', async () => {
    const gone = { project_id: 'gone', modid: 'gone_mod', size_bytes: 2048, updated_at: 0 };
    const lists = [];
    await page.route('**/__ipc/invoke', (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.cmd === 'cloud_backup_list') lists.push(route);
      else route.continue();
    });
    try {
      await page.evaluate(() => {
        document.getElementById('btn-open-settings').click();
        document.getElementById('btn-open-settings').click();
      });
      for (let i = 0; i < 50 && lists.length < 2; i += 1) await page.waitForTimeout(50);
      assert.equal(lists.length, 2);
      const answer = (backups) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value: { backups } }) });
      await lists[1].fulfill(answer([]));
      await page.waitForFunction(() => document.getElementById('cloud-backup-list').children.length === 0);
      await lists[0].fulfill(answer([gone]));
      await page.waitForTimeout(300);
      assert.equal(await page.locator('#cloud-backup-list .cloud-backup-item').count(), 0);
      await page.locator('#btn-close-settings').click();
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });

  test('an older backup list answered late leaves the message of the backup made meanwhile', async () => {
    const lists = [];
    const answer = (value) => ({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value }) });
    await page.route('**/__ipc/invoke', (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.cmd === 'cloud_backup_list') lists.push(route);
      else if (body.cmd === 'cloud_backup_create') route.fulfill(answer({ files: 3, size_bytes: 2048, sounds_transcoded: 0 }));
      else route.continue();
    });
    try {
      await page.evaluate(() => document.getElementById('btn-open-settings').click());
      for (let i = 0; i < 50 && lists.length < 1; i += 1) await page.waitForTimeout(50);
      await page.evaluate(() => document.getElementById('btn-cloud-backup-now').click());
      for (let i = 0; i < 50 && lists.length < 2; i += 1) await page.waitForTimeout(50);
      assert.equal(lists.length, 2);
      await lists[1].fulfill(answer({ backups: [] }));
      const status = page.locator('#cloud-backup-status');
      await page.waitForFunction(() => document.getElementById('btn-cloud-backup-now').textContent === 'Back up now');
      assert.equal(await status.textContent(), 'Backed up 3 files (2 KB).');
      await lists[0].fulfill(answer({ backups: [] }));
      await page.waitForTimeout(300);
      assert.equal(await status.textContent(), 'Backed up 3 files (2 KB).');
      await page.locator('#btn-close-settings').click();
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });
});
