// The element form schemas and the item and sound lists as the page ships
// them: read from src/ the way the page reads them, no browser.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { fetchJsonAsset, parseJsonText } from '../../src/base/json-text.js';
import { MOD_ELEMENTS, elementFormFile } from '../../src/base/element-types.js';
import { formFileText, labelFromId, labelFromValue, parseFormTable } from '../../scripts/element-forms.mjs';

const src = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');
const configs = join(src, 'element-configs');
const readAsset = (path) => parseJsonText(readFileSync(join(src, path), 'utf8'));

// Per form: its input count and the number of inputs of each type.
const FORMS = [
  ['armor', 54, 'checkbox 16, texture 6, textbox 12, dropdown 6, sound 1, integer 6, decimal 2, item_selector 1, custom_element_selector 4'],
  ['biome', 63, 'textbox 1, decimal 15, color 6, item_selector 7, checkbox 20, integer 3, dropdown 7, sound 4'],
  ['block', 103, 'block_texture 1, texture 2, dropdown 16, textbox 2, checkbox 32, item_selector 2, decimal 6, color 1, integer 19, sound 5, bounding_box 1, custom_element_selector 16'],
  ['command', 3, 'textbox 1, dropdown 1, custom_element_selector 1'],
  ['creative-tab', 3, 'textbox 1, item_selector 1, checkbox 1'],
  ['dimension', 54, 'dropdown 8, item_selector 3, integer 7, checkbox 18, sound 1, texture 10, textbox 2, color 1, decimal 2, custom_element_selector 2'],
  ['enchantment', 12, 'textbox 1, dropdown 1, integer 4, checkbox 4, custom_element_selector 2'],
  ['fluid', 33, 'textbox 2, texture 4, checkbox 6, color 1, dropdown 4, integer 12, decimal 2, sound 1, custom_element_selector 1'],
  ['function', 3, 'textbox 1, dropdown 1, textarea 1'],
  ['item', 40, 'textbox 2, texture 2, dropdown 3, integer 7, decimal 4, item_selector 2, checkbox 10, sound 1, custom_element_selector 9'],
  ['key-binding', 5, 'textbox 2, dropdown 1, custom_element_selector 2'],
  ['living-entity', 82, 'textbox 2, dropdown 7, texture 2, decimal 10, checkbox 28, color 2, item_selector 8, integer 11, sound 5, custom_element_selector 7'],
  ['loot-table', 4, 'textbox 1, dropdown 2, textarea 1'],
  ['music-disc', 7, 'textbox 2, texture 1, sound 1, integer 2, dropdown 1'],
  ['painting', 6, 'textbox 3, texture 1, integer 2'],
  ['particle', 8, 'textbox 1, texture 1, dropdown 1, checkbox 1, decimal 2, integer 1, custom_element_selector 1'],
  ['plant', 9, 'textbox 1, texture 1, dropdown 1, checkbox 2, integer 2, custom_element_selector 2'],
  ['potion-effect', 8, 'textbox 1, texture 1, color 1, checkbox 2, custom_element_selector 3'],
  ['potion-item', 6, 'textbox 1, dropdown 2, item_selector 1, integer 2'],
  ['ranged-item', 12, 'textbox 1, texture 2, dropdown 2, sound 1, decimal 2, custom_element_selector 4'],
  ['recipe', 3, 'textbox 1, dropdown 1, recipe 1'],
  ['tool', 16, 'textbox 1, texture 1, dropdown 2, integer 3, decimal 3, item_selector 1, custom_element_selector 5'],
  ['villager-trade', 11, 'textbox 1, dropdown 1, integer 6, item_selector 3'],
];

const TYPES = ['checkbox', 'integer', 'dropdown', 'custom_element_selector', 'decimal', 'textbox', 'texture',
  'item_selector', 'sound', 'color', 'textarea', 'block_texture', 'bounding_box', 'recipe'];

const histogram = (inputs) => {
  const h = {};
  for (const { type } of inputs) h[type] = (h[type] ?? 0) + 1;
  return h;
};
const parseHistogram = (text) => Object.fromEntries(text.split(', ').map((p) => {
  const [type, n] = p.split(' ');
  return [type, Number(n)];
}));

const schemas = new Map(FORMS.map(([name]) => [name, readAsset(`element-configs/${name}.json`)]));
const allInputs = [...schemas.entries()].flatMap(([name, s]) => s.inputs.map((input) => ({ ...input, form: name })));

describe('form schemas, each', () => {
  test('exactly the 23 forms are shipped besides the two lists', () => {
    const files = readdirSync(configs).filter((f) => f !== 'items.json' && f !== 'sounds.json').sort();
    assert.deepEqual(files, FORMS.map(([name]) => `${name}.json`).sort());
  });

  test('each element kind with a form finds its schema by its display name, and each schema has its kind', () => {
    const withForm = MOD_ELEMENTS.filter((kind) => elementFormFile(kind.name) !== null);
    assert.deepEqual(MOD_ELEMENTS.filter((kind) => !withForm.includes(kind)).map((k) => k.name),
      ['Advancement', 'Custom element', 'GUI', 'Overlay']);
    const files = withForm.map((kind) => elementFormFile(kind.name));
    assert.deepEqual([...files].sort(), FORMS.map(([name]) => `element-configs/${name}.json`).sort());
    for (const kind of withForm) {
      const schema = readAsset(elementFormFile(kind.name));
      assert.equal(schema.elementName.toLowerCase(), kind.name.toLowerCase());
    }
  });

  test('the shipped files are the form table as generated (no hand edits, none stale)', () => {
    const table = readFileSync(join(src, '..', 'scripts', 'element-forms.txt'), 'utf8');
    for (const form of parseFormTable(table)) {
      assert.equal(readFileSync(join(configs, form.file), 'utf8'), formFileText(form), `${form.file}: run scripts/make-element-configs.mjs`);
    }
  });

  for (const [name, count, types] of FORMS) {
    test(name, () => {
      const schema = schemas.get(name);
      const { inputs, sections } = schema;
      assert.equal(typeof schema.elementName, 'string');
      assert.equal(inputs.length, count);
      assert.deepEqual(histogram(inputs), parseHistogram(types));

      const ids = inputs.map((i) => i.id);
      assert.equal(new Set(ids).size, ids.length, 'ids are unique');

      // Inputs stand together by section, sections in the listed order.
      const order = inputs.map((i) => sections.indexOf(i.section));
      assert.ok(order.every((n) => n >= 0), 'every input is in a listed section');
      assert.ok(order.every((n, k) => k === 0 || n >= order[k - 1]), 'sections in order');
      assert.deepEqual([...new Set(order)], sections.map((_, k) => k), 'no empty section');

      // Triggers: the last section, custom element selectors only, and all of them.
      const selectors = inputs.filter((i) => i.type === 'custom_element_selector');
      if (sections.includes('Triggers')) {
        assert.equal(sections.at(-1), 'Triggers');
        const triggers = inputs.filter((i) => i.section === 'Triggers');
        assert.deepEqual(triggers, selectors);
        for (const t of triggers) {
          assert.match(t.id, /^on[A-Z]/);
          assert.match(t.description, /^Call a custom element/);
        }
      } else {
        assert.equal(selectors.length, 0);
      }

      for (const input of inputs) {
        const where = `${name}.${input.id}`;
        assert.ok(TYPES.includes(input.type), where);
        assert.equal(typeof input.label, 'string', where);
        assert.notEqual(input.label, '', where);
        if (input.type !== 'block_texture') assert.ok(input.description?.length > 10, `${where} help text`);
        if (input.type === 'textbox' || input.type === 'textarea') {
          assert.ok(input.placeholder?.length > 0, `${where} placeholder`);
          assert.equal(typeof input.default, 'string', where);
        }
        if (input.type === 'integer' || input.type === 'decimal') {
          assert.ok(input.min <= input.max, `${where} bounds`);
          assert.ok(input.default >= input.min && input.default <= input.max, `${where} default within bounds`);
          if (input.type === 'integer') assert.ok(Number.isInteger(input.default), `${where} whole default`);
        } else {
          assert.equal(input.min, undefined, where);
          assert.equal(input.max, undefined, where);
        }
        if (input.type === 'dropdown') {
          assert.ok(input.options.length > 0, where);
          const values = input.options.map((o) => o.value);
          assert.equal(new Set(values).size, values.length, `${where} option values unique`);
          for (const o of input.options) assert.ok(typeof o.value === 'string' && typeof o.label === 'string', where);
          if ('default' in input) assert.ok(values.includes(input.default), `${where} default among options`);
        } else {
          assert.equal(input.options, undefined, where);
        }
        if (input.type === 'checkbox') assert.equal(typeof input.default, 'boolean', where);
        if (input.type === 'color') assert.match(input.default, /^#[0-9a-f]{6}$/, where);
        if (['texture', 'item_selector', 'sound'].includes(input.type) && 'default' in input) assert.equal(input.default, '', where);
        if ('textureType' in input) {
          assert.equal(input.type, 'texture', where);
          assert.ok(['block', 'item', 'armor', 'entity', 'particle'].includes(input.textureType), where);
        }
        if ('dynamic' in input) assert.ok(input.type === 'dropdown' && ['creative_tabs', 'biomes'].includes(input.dynamic), where);
        if ('required' in input) assert.equal(input.required, true, where);
        for (const [id, value] of Object.entries(input.required_when ?? {})) {
          const other = inputs.find((i) => i.id === id);
          assert.ok(other, `${where} condition names a field`);
          assert.equal(typeof value, typeof other.default, `${where} condition of the field's type`);
        }
      }
    });
  }
});

describe('form schemas, together', () => {
  test('input and default counts by type', () => {
    assert.equal(allInputs.length, 545);
    assert.equal(allInputs.filter((i) => 'default' in i).length, 429);
    assert.deepEqual(histogram(allInputs), parseHistogram('checkbox 140, integer 87, dropdown 68, '
      + 'custom_element_selector 59, decimal 48, textbox 43, texture 34, item_selector 29, sound 20, color 12, '
      + 'textarea 2, block_texture 1, bounding_box 1, recipe 1'));
    assert.equal(allInputs.filter((i) => i.type === 'dropdown' && !('default' in i)).length, 1);
    assert.equal(allInputs.filter((i) => i.textureType).length, 14);
  });

  const named = (pred) => allInputs.filter(pred).map((i) => `${i.form}.${i.id}`).sort();
  const cases = [
    ['required', (i) => i.required, ['armor.armor_layer_texture_1', 'armor.armor_layer_texture_2', 'biome.name',
      'block.texture', 'item.name', 'item.texture', 'living-entity.mobModelName', 'living-entity.mobModelTexture']],
    ['required when', (i) => i.required_when, ['dimension.creativeTabs', 'dimension.igniterName', 'dimension.portalTexture', 'dimension.texture']],
    ['assistant defaults', (i) => 'prompt_default' in i, ['dimension.enableIgniter', 'dimension.enablePortal']],
    ['biome provider', (i) => i.dynamic === 'biomes', ['dimension.biomesInDimension']],
    ['creative tab provider', (i) => i.dynamic === 'creative_tabs', ['armor.creative_tabs', 'dimension.creativeTabs',
      'music-disc.creativeTab', 'ranged-item.creativeTab', 'tool.creativeTab']],
    ['searchable', (i) => i.searchable, ['armor.creative_tabs', 'biome.particle_to_spawn', 'block.aiPathNodeType',
      'block.blockBase', 'block.colorOnMap', 'block.noteBlockInstrument', 'block.soundOnStep',
      'dimension.biomesInDimension', 'dimension.creativeTabs']],
  ];
  for (const [name, pred, expected] of cases) test(name, () => assert.deepEqual(named(pred), expected));

  test('conditions and assistant defaults of the dimension', () => {
    const dim = schemas.get('dimension').inputs;
    const get = (id) => dim.find((i) => i.id === id);
    assert.deepEqual(get('portalTexture').required_when, { enablePortal: true });
    assert.deepEqual(get('texture').required_when, { enablePortal: true, enableIgniter: true });
    for (const id of ['enablePortal', 'enableIgniter']) {
      assert.equal(get(id).default, true);
      assert.equal(get(id).prompt_default, false);
    }
  });

  test('the block texture input lists its six faces', () => {
    const input = schemas.get('block').inputs[0];
    assert.equal(input.type, 'block_texture');
    assert.deepEqual(input.faces, ['Top', 'Left', 'Front', 'Right', 'Back', 'Bottom']
      .map((label) => ({ id: label.toLowerCase(), label })));
  });
});

describe('labels', () => {
  const idCases = [
    ['hasGravity', 'Has Gravity'],
    ['trees_per_chunk', 'Trees Per Chunk'],
    ['hasAI', 'Has AI'],
    ['onEntityTickUpdate', 'On Entity Tick Update'],
    ['item-in-2', 'Item In 2'],
    ['level2Name', 'Level2 Name'],
    ['name', 'Name'],
  ];
  for (const [id, label] of idCases) test(`id ${id}`, () => assert.equal(labelFromId(id), label));

  const valueCases = [['LILY_PADS', 'Lily Pads'], ['birch_forest', 'Birch Forest'], ['harp', 'Harp'], ['NOTCHED_6', 'Notched 6']];
  for (const [value, label] of valueCases) test(`option ${value}`, () => assert.equal(labelFromValue(value), label));

  // Inputs and options whose labels the catalogue leaves to the rule, and a few it gives.
  const shipped = [
    ['block', 'hasGravity', 'Has Gravity'],
    ['biome', 'trees_per_chunk', 'Trees Per Chunk'],
    ['living-entity', 'hasAI', 'Has AI'],
    ['living-entity', 'onEntityTickUpdate', 'On Entity Tick Update'],
    ['armor', 'helmet_piglin_neutral', 'Helmet Piglin Neutral'],
    ['dimension', 'monsterSpawnBlockLightLimit', 'Monster Spawn Block Light Limit'],
    ['armor', 'helmet_immune_to_fire', 'Helmet Immune to Fire'],
    ['villager-trade', 'itemIn2', 'Item Bought 2 (Optional)'],
  ];
  for (const [form, id, label] of shipped) {
    test(`${form}.${id}`, () => assert.equal(schemas.get(form).inputs.find((i) => i.id === id).label, label));
  }

  const options = [
    ['block', 'soundOnStep', 'LILY_PADS', 'Lily Pads'],
    ['block', 'blockBase', '', 'None'],
    ['block', 'blockBase', 'Stairs', 'Stairs'],
    ['block', 'colorOnMap', 'SILVER', 'Light Gray'],
    ['fluid', 'colorOnMap', 'SILVER', 'Light gray'],
    ['dimension', 'biomesInDimension', 'birch_forest', 'Birch Forest'],
    ['block', 'renderType', '110', 'Single texture + connected sides'],
  ];
  for (const [form, id, value, label] of options) {
    test(`${form}.${id} option ${JSON.stringify(value)}`, () => {
      const input = schemas.get(form).inputs.find((i) => i.id === id);
      assert.equal(input.options.find((o) => o.value === value)?.label, label);
    });
  }
});

describe('the form table', () => {
  const form = (lines) => `= x "X"\n## Properties\n${lines}\n`;
  test('a well-formed table: lists, continuation lines, flags and placeholders', () => {
    const [parsed] = parseFormTable(`list two: [A, b "Bee"]\n${form([
      'pick dropdown "Pick One" =b searchable dyn:biomes @two :: Help.',
      'n decimal -1..2.5',
      '  =0.5 :: Help',
      't textbox ="v" :: Help. ~ e.g.',
      'flag checkbox on assistant-off when:other=true&k=2 :: Help.',
    ].join('\n'))}`);
    assert.equal(parsed.file, 'x.json');
    assert.deepEqual(parsed.config.inputs, [
      { id: 'pick', type: 'dropdown', label: 'Pick One', section: 'Properties', description: 'Help.', default: 'b',
        options: [{ value: 'A', label: 'A' }, { value: 'b', label: 'Bee' }], searchable: true, dynamic: 'biomes' },
      { id: 'n', type: 'decimal', label: 'N', section: 'Properties', description: 'Help', default: 0.5, min: -1, max: 2.5 },
      { id: 't', type: 'textbox', label: 'T', section: 'Properties', description: 'Help.', default: 'v', placeholder: 'e.g.' },
      { id: 'flag', type: 'checkbox', label: 'Flag', section: 'Properties', description: 'Help.', default: true,
        required_when: { other: true, k: 2 }, prompt_default: false },
    ]);
  });
  const errors = [
    ['an unknown type', 'a slider :: Help.', /:3: unknown type slider/],
    ['an id twice', 'a checkbox :: Help.\na checkbox :: Help.', /:4: id a twice/],
    ['a dropdown without a default', 'a dropdown [X] :: Help.', /:3: a needs a default/],
    ['a number without bounds', 'a integer =1 :: Help.', /:3: a needs min\.\.max/],
    ['a missing help text', 'a checkbox', /:3: a has no help text/],
    ['a textbox without a placeholder', 'a textbox :: Help.', /:3: a needs a placeholder/],
    ['an unknown list', 'a dropdown =X @nope :: Help.', /:3: no list @nope/],
    ['a condition that is not JSON', 'a checkbox when:b=yes :: Help.', /:3: condition b=yes needs a JSON value/],
    ['an unterminated option list', 'a dropdown =X [X, Y :: Help.', /:3: unterminated option list/],
  ];
  for (const [name, lines, message] of errors) {
    test(`refused: ${name}`, () => assert.throws(() => parseFormTable(form(lines)), message));
  }
});

describe('reading data files', () => {
  const body = '{\r\n  "elementName": "X",\r\n  "inputs": []\r\n}\r\n';
  const cases = [
    ['LF', body.replace(/\r\n/g, '\n')],
    ['CRLF', body],
    ['byte-order mark and CRLF', `\ufeff${body}`],
  ];
  for (const [name, text] of cases) {
    test(name, () => assert.deepEqual(parseJsonText(text), { elementName: 'X', inputs: [] }));
  }

  test('the shipped CRLF schema parses like the others', () => {
    const raw = readFileSync(join(configs, 'dimension.json'), 'utf8');
    assert.ok(raw.includes('\r\n'));
    assert.equal(parseJsonText(raw).inputs.length, 54);
  });

  const reply = (status, text) => async () => ({ ok: status === 200, status, text: async () => text });
  test('fetched: a byte-order mark is accepted', async () => {
    assert.deepEqual(await fetchJsonAsset('x.json', reply(200, '\ufeff[1]')), [1]);
  });
  test('fetched: the main page in place of a missing file is refused', async () => {
    await assert.rejects(fetchJsonAsset('element-configs/advancement.json', reply(200, '<!doctype html><html>')),
      /element-configs\/advancement\.json: not JSON/);
  });
  test('fetched: a failed answer is refused', async () => {
    await assert.rejects(fetchJsonAsset('items.json', reply(404, '')), /items\.json: HTTP 404/);
  });
});

describe('item and sound lists', () => {
  const itemsRaw = readFileSync(join(configs, 'items.json'), 'utf8');
  const items = parseJsonText(itemsRaw);
  const soundsRaw = readFileSync(join(configs, 'sounds.json'), 'utf8');
  const sounds = parseJsonText(soundsRaw);

  test('items.json as shipped: byte-order mark and CR LF', () => {
    assert.equal(itemsRaw.charCodeAt(0), 0xfeff);
    assert.ok(itemsRaw.includes('\r\n') && !/[^\r]\n/.test(itemsRaw));
    assert.throws(() => JSON.parse(itemsRaw), 'the mark is what a bare JSON.parse refuses');
  });

  test('items: unique engine names, blocks first, one icon path each', () => {
    const values = items.map((e) => e.value);
    assert.equal(new Set(values).size, values.length);
    const firstItem = items.findIndex((e) => e.type === 'item');
    assert.ok(firstItem > 0);
    assert.ok(items.slice(0, firstItem).every((e) => e.type === 'block'));
    assert.ok(items.slice(firstItem).every((e) => e.type === 'item'));
    for (const e of items) {
      assert.match(e.value, /^[a-z0-9_]+$/);
      assert.ok(typeof e.label === 'string' && e.label.length > 0, e.value);
      assert.equal(e.icon, `items/${e.value}.png`);
    }
    for (const v of ['air', 'stone', 'oak_log', 'iron_ingot', 'diamond_sword']) assert.ok(values.includes(v), v);
  });

  test('every entry has its icon: a small 32x32 palette PNG under exactly its path', () => {
    const missing = [];
    for (const e of items) {
      const path = join(src, e.icon);
      if (!existsSync(path)) { missing.push(e.icon); continue; }
      const png = readFileSync(path);
      assert.equal(png.subarray(0, 8).toString('hex'), '89504e470d0a1a0a', e.icon);
      assert.equal(png.subarray(12, 16).toString('latin1'), 'IHDR', e.icon);
      assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20), png[25]], [32, 32, 3], `${e.icon}: 32x32, indexed colour`);
      assert.ok(png.length < 2048, `${e.icon} is ${png.length} bytes`);
    }
    assert.deepEqual(missing, []);
    const icons = new Set(items.map((e) => e.icon.replace(/^items\//, '')));
    assert.deepEqual(readdirSync(join(src, 'items')).filter((f) => !icons.has(f)), [], 'no icon without an entry');
  });

  test('sounds: UTF-8 without mark, unique ids without namespace, labelled by themselves', () => {
    assert.notEqual(soundsRaw.charCodeAt(0), 0xfeff);
    const values = sounds.map((s) => s.value);
    assert.equal(new Set(values).size, values.length);
    for (const s of sounds) {
      assert.match(s.value, /^[a-z0-9_.]+$/);
      assert.equal(s.label, s.value);
    }
    for (const v of ['ambient.cave', 'block.anvil.break']) assert.ok(values.includes(v), v);
  });
});
