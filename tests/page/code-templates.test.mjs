// Code templates: the renderer's token rules as case tables, and the shipped
// catalogue held to its rules: list and files agree, every body uses exactly
// its tokens, renders for both generators, parses as Java, and differs between
// the two game versions only where their APIs do.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  blockFilterExpression,
  decimalLiteral,
  isValidCodeTemplateId,
  itemResourceLocation,
  renderCodeTemplate,
  renderFieldToken,
  selectTemplateBody,
  snakeCase,
  soundResource,
  templateSupportsGenerator,
} from '../../src/code/ai-code-template.js';
import { CATEGORIES, TEMPLATES } from '../../scripts/code-templates/catalogue.mjs';
import { GENERATORS, expandSource } from '../../scripts/code-templates/expand.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const TEMPLATE_DIR = path.join(ROOT, 'src', 'code-templates');
const ctx = { modid: 'mymod', generator: 'neoforge-1.21.1' };

describe('names and resource locations', () => {
  test('snakeCase', () => {
    for (const [input, expected] of [
      ['MyIgniter', 'my_igniter'], ['Fire Wand-2', 'fire_wand_2'], ['already_snake', 'already_snake'],
      ['ABC', 'abc'], ['x9Y', 'x9_y'], ['Ünïcode Name!', 'ncode_name'], [null, ''],
    ]) assert.equal(snakeCase(input), expected, String(input));
  });

  test('itemResourceLocation', () => {
    const resolving = { ...ctx, resolveCustom: (name) => (name === 'Known' ? 'known_item' : '') };
    for (const [value, expected] of [
      ['minecraft:Oak Log', 'minecraft:oak_log'],
      ['  oak-log ', 'minecraft:oak_log'],
      ['othermod:thing', 'minecraft:othermod:thing'],
      ['CUSTOM:MyIgniter', 'mymod:my_igniter'],
      ['CUSTOM:Known', 'mymod:known_item'],
      ['', ''], [undefined, ''],
    ]) assert.equal(itemResourceLocation(value, resolving), expected, String(value));
  });

  test('soundResource', () => {
    for (const [value, expected] of [
      ['minecraft:block.glass.break', 'block.glass.break'],
      ['block.glass.break', 'block.glass.break'],
      ['CUSTOM:MySound', 'mymod:MySound'],
      ['  ', ''],
    ]) assert.equal(soundResource(value, ctx), expected, value);
  });

  test('template ids', () => {
    for (const [id, ok] of [
      [' flint_and_steel_item ', true], ['a1_', true], ['Flint', false], ['../x', false], ['a-b', false], ['', false], [undefined, false],
    ]) assert.equal(isValidCodeTemplateId(id), ok, String(id));
  });
});

describe('field tokens', () => {
  const token = (type, value) => renderFieldToken({ id: 'x', type }, value, ctx);
  const cases = [
    ['item_selector', 'minecraft:Oak Log', '"minecraft:oak_log"'],
    ['item_selector', undefined, '""'],
    ['item_selector', 'say "hi"\\\n', '"minecraft:say_\\"hi\\"\\\\"'],
    ['sound', undefined, '""'],
    ['text', undefined, '""'],
    ['text', 'a"b\\c\n\t\u0001', '"a\\"b\\\\c\\n\\t\\u0001"'],
    ['integer', 12.7, '12'],
    ['integer', '-3', '-3'],
    ['integer', 'abc', '0'],
    ['integer', undefined, '0'],
    ['checkbox', true, 'true'],
    ['checkbox', 'true', 'true'],
    ['checkbox', 'TRUE', 'false'],
    ['checkbox', undefined, 'false'],
    ['block_list', undefined, 'true'],
    ['something_else', 'x', '"x"'],
  ];
  for (const [type, value, expected] of cases) {
    test(`${type} ${JSON.stringify(value)}`, () => assert.equal(token(type, value), expected));
  }

  // A decimal stands where Java needs a floating-point literal: always with a
  // point, never in exponent form.
  test('decimals', () => {
    for (const [value, expected] of [
      [2.5, '2.5'], ['2.50', '2.5'], [6, '6.0'], ['6', '6.0'], [1e-7, '0.0000001'], [1.5e21, '1500000000000000000000.0'],
      [-0.25, '-0.25'], ['x', '0.0'], [undefined, '0.0'], [Infinity, '0.0'], [-0, '0.0'],
    ]) assert.equal(decimalLiteral(value), expected, String(value));
    assert.equal(renderFieldToken({ type: 'decimal' }, 0.35, ctx), '0.35');
  });

  test('block lists', () => {
    const whitelist = blockFilterExpression({ mode: 'whitelist', blocks: ['oak_log', 'CUSTOM:MyBlock'] }, ctx);
    assert.equal(whitelist, 'java.util.Set.of("minecraft:oak_log", "mymod:my_block").contains(blockKey.toString())');
    assert.equal(blockFilterExpression({ mode: 'blacklist', blocks: ['stone'] }, ctx), '!(java.util.Set.of("minecraft:stone").contains(blockKey.toString()))');
    assert.equal(blockFilterExpression({ mode: 'whitelist', blocks: ['', '  '] }, ctx), 'java.util.Set.of().contains(blockKey.toString())');
    assert.equal(blockFilterExpression({ mode: 'whatever', blocks: ['stone'] }, ctx), 'true');
    assert.equal(blockFilterExpression({ mode: 'whitelist', blocks: 'stone' }, ctx), 'java.util.Set.of().contains(blockKey.toString())');
  });
});

describe('bodies and rendering', () => {
  const template = {
    inputs: [{ id: 'count', type: 'integer' }, { id: 'name', type: 'text' }],
    bodies: { 'neoforge-1.21.1': ['package {{PACKAGE}};', 'class {{NAME}} { int c = {{COUNT}}; String s = {{NAME}}; {{EXTRA}} {{name}} {{ COUNT }} }'], default: 'default body' },
  };

  test('body selection', () => {
    assert.equal(selectTemplateBody(template, '  neoforge-1.21.1 '), template.bodies['neoforge-1.21.1'].join('\n'));
    assert.equal(selectTemplateBody(template, 'neoforge-26.1.2'), 'default body');
    assert.equal(templateSupportsGenerator(template, 'anything'), true);
    const only = { inputs: [], bodies: { 'neoforge-1.21.1': 'x' } };
    assert.equal(templateSupportsGenerator(only, 'neoforge-26.1.2'), false);
    assert.equal(selectTemplateBody(only, 'neoforge-26.1.2'), '');
    assert.equal(templateSupportsGenerator({ inputs: [], body: [] }, 'g'), true);
    assert.equal(templateSupportsGenerator({ inputs: [], body: '' }, 'g'), false);
    assert.equal(selectTemplateBody({ inputs: [], body: ['a', 'b'] }, 'g'), 'a\nb');
  });

  test('tokens are replaced in one pass; unknown and malformed ones stay', () => {
    const out = renderCodeTemplate(template, { count: '7', name: '{{COUNT}}' }, 'Wand', ctx);
    // An input whose upper-cased id is NAME takes that token over, and its
    // rendered value is not scanned again.
    assert.equal(out, 'package net.mcreator.mymod;\nclass "{{COUNT}}" { int c = 7; String s = "{{COUNT}}"; {{EXTRA}} {{name}} {{ COUNT }} }');
  });

  test('a mod id or class name that is not a Java name is refused', () => {
    const simple = { inputs: [], bodies: { default: 'class {{NAME}} {}' } };
    for (const [name, modid] of [['Fire Wand', 'mymod'], ['X"; System.exit(0); //', 'mymod'], ['9Lives', 'mymod'], ['Ok', 'My-Mod'], ['Ok', ''], ['Ok', 'a.b']]) {
      assert.throws(() => renderCodeTemplate(simple, {}, name, { ...ctx, modid }), /Java/, `${name} / ${modid}`);
    }
    assert.equal(renderCodeTemplate(simple, {}, 'Fire_Wand', ctx), 'class Fire_Wand {}');
  });
});

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

const index = readJson(path.join(TEMPLATE_DIR, 'index.json'));
const shipped = index.templates.map((entry) => ({ entry, template: readJson(path.join(TEMPLATE_DIR, `${entry.id}.json`)) }));

function sampleFields(template) {
  return Object.fromEntries(template.inputs.map((input) => [input.id, input.required ? 'minecraft:stone' : input.default]));
}

describe('the shipped catalogue', () => {
  test('the list and the files agree, in category order', () => {
    const files = fs.readdirSync(TEMPLATE_DIR).filter((f) => f !== 'index.json').map((f) => f.replace(/\.json$/, '')).sort();
    const ids = index.templates.map((t) => t.id);
    assert.equal(ids.length, 58);
    assert.deepEqual([...ids].sort(), files);
    assert.equal(new Set(ids).size, ids.length);
    const categories = index.templates.map((t) => t.category);
    assert.deepEqual(categories, [...categories].sort((a, b) => CATEGORIES.indexOf(a) - CATEGORIES.indexOf(b)));
    for (const { entry, template } of shipped) {
      assert.ok(isValidCodeTemplateId(entry.id), entry.id);
      assert.deepEqual([template.id, template.name, template.category, template.summary], [entry.id, entry.name, entry.category, entry.summary]);
      assert.deepEqual(Object.keys(template.bodies), GENERATORS, entry.id);
      assert.equal(template.returnType, 'void');
      assert.ok(!('body' in template) && !('default' in template.bodies), entry.id);
    }
  });

  test('the committed files are what the generator writes', () => {
    for (const source of TEMPLATES) {
      const javaSource = fs.readFileSync(path.join(ROOT, 'scripts', 'code-templates', 'bodies', `${source.id}.java`), 'utf8');
      const { template } = shipped.find((s) => s.entry.id === source.id);
      for (const generator of GENERATORS) assert.deepEqual(template.bodies[generator], expandSource(javaSource, generator), `${source.id} ${generator}`);
      assert.deepEqual(template.inputs, source.inputs, source.id);
    }
  });

  test('inputs: counts, ids, defaults and bounds', () => {
    const histogram = {};
    let total = 0;
    for (const { template } of shipped) {
      const { inputs } = template;
      assert.ok(inputs.length >= 2 && inputs.length <= 5, template.id);
      const upper = inputs.map((i) => i.id.toUpperCase());
      assert.equal(new Set(upper).size, upper.length, `${template.id}: ids clash once upper-cased`);
      for (const reserved of ['PACKAGE', 'NAME', 'MODID']) assert.ok(!upper.includes(reserved), `${template.id} takes ${reserved}`);
      const first = inputs[0];
      const trigger = { block_logic: 'block', mob_behavior: 'entity' }[template.category] ?? 'item';
      assert.deepEqual([first.id, first.type, first.required], [trigger, 'item_selector', true], template.id);
      for (const input of inputs) {
        total += 1;
        histogram[input.type] = (histogram[input.type] ?? 0) + 1;
        assert.match(input.id, /^[a-z][a-zA-Z0-9]*$/, `${template.id}.${input.id}`);
        assert.ok(input.label && input.description, `${template.id}.${input.id} needs a label and a description`);
        if (input.required) assert.ok(!('default' in input) && input.type === 'item_selector', `${template.id}.${input.id}`);
        else assert.ok('default' in input && !('required' in input), `${template.id}.${input.id}`);
        const numeric = input.type === 'integer' || input.type === 'decimal';
        assert.equal(numeric, 'min' in input && 'max' in input, `${template.id}.${input.id} bounds`);
        if (numeric) {
          assert.ok(input.min <= input.default && input.default <= input.max, `${template.id}.${input.id} default within bounds`);
          if (input.type === 'integer') assert.ok(Number.isInteger(input.default), `${template.id}.${input.id}`);
        }
      }
    }
    assert.equal(total, 217);
    assert.deepEqual(histogram, { item_selector: 72, integer: 65, decimal: 35, checkbox: 21, text: 16, sound: 6, block_list: 2 });
  });

  test('every body keeps the shape the engine relies on and uses exactly its tokens', () => {
    for (const { template } of shipped) {
      const wanted = new Set(['PACKAGE', 'NAME', 'MODID', ...template.inputs.map((i) => i.id.toUpperCase())]);
      for (const generator of GENERATORS) {
        const where = `${template.id} ${generator}`;
        const lines = template.bodies[generator];
        assert.equal(lines[0], 'package {{PACKAGE}};', where);
        assert.equal(lines.at(-1), '}', where);
        assert.ok(lines.every((line) => !/^ +\S/.test(line)), `${where}: indented with spaces`);
        const body = lines.join('\n');
        assert.match(body, /\n@EventBusSubscriber\(modid = "\{\{MODID\}\}"\)\npublic class \{\{NAME\}\} \{\n/, where);
        assert.match(body, /\t\/\/ required entry point, code_procedure calls it\n\tpublic static void execute\(\) \{\n\t\}\n/, where);
        assert.match(body, /@SubscribeEvent\n\tpublic static void /, where);
        const used = new Set([...body.matchAll(/\{\{([A-Z0-9_]+)\}\}/g)].map((m) => m[1]));
        assert.deepEqual([...used].sort(), [...wanted].sort(), where);
      }
    }
  });

  test('every template renders for both generators with no token left', () => {
    for (const { template } of shipped) {
      for (const generator of GENERATORS) {
        assert.ok(templateSupportsGenerator(template, generator));
        const out = renderCodeTemplate(template, sampleFields(template), 'SampleElement', { modid: 'samplemod', generator });
        assert.doesNotMatch(out, /\{\{/, `${template.id} ${generator}`);
      }
    }
  });

  // Each row: a piece of API and the one game version whose bodies may use it.
  // Both versions' bodies that need the concept must use their own form, so a
  // body copied across without its change fails here.
  const VERSION_RULES = [
    ['ResourceLocation', /\bResourceLocation\b/, 'neoforge-1.21.1'],
    ['Identifier', /\bIdentifier\b/, 'neoforge-26.1.2'],
    ['registry get by key', /BuiltInRegistries\.(?!MOB_EFFECT\.)[A-Z_]+\.get\(/, 'neoforge-1.21.1'],
    ['registry getValue', /BuiltInRegistries\.[A-Z_]+\.getValue\(/, 'neoforge-26.1.2'],
    ['effect getHolder', /MOB_EFFECT\.getHolder\(/, 'neoforge-1.21.1'],
    ['effect get', /MOB_EFFECT\.get\(/, 'neoforge-26.1.2'],
    ['BlockEvent.BreakEvent', /BlockEvent\.BreakEvent/, 'neoforge-1.21.1'],
    ['BreakBlockEvent', /\bBreakBlockEvent\b/, 'neoforge-26.1.2'],
    ['EntitySpawnReason', /\bEntitySpawnReason\b/, 'neoforge-26.1.2'],
    ['moveTo (placing an entity)', /(?<!getNavigation\(\))\.moveTo\(/, 'neoforge-1.21.1'],
    ['snapTo', /\.snapTo\(/, 'neoforge-26.1.2'],
    ['hurt', /\.hurt\(/, 'neoforge-1.21.1'],
    ['hurtServer', /\.hurtServer\(serverLevel, /, 'neoforge-26.1.2'],
    ['old snowball', /import net\.minecraft\.world\.entity\.projectile\.Snowball;/, 'neoforge-1.21.1'],
    ['new snowball', /projectile\.throwableitemprojectile\.Snowball;/, 'neoforge-26.1.2'],
    ['snowball item argument', /new Snowball\([^;]*new ItemStack\(Items\.SNOWBALL\)\)/, 'neoforge-26.1.2'],
    ['plain persistent reads', /\.get(Boolean|Int|Long|String)\(/, 'neoforge-1.21.1'],
    ['persistent reads with defaults', /\.get(Boolean|Int|Long|String)Or\(/, 'neoforge-26.1.2'],
    ['cooldowns by item', /getCooldowns\(\)\.(isOnCooldown|addCooldown)\([a-z]+\.getItem\(\)/, 'neoforge-1.21.1'],
    ['cooldowns by stack', /getCooldowns\(\)\.(isOnCooldown|addCooldown)\([a-z]+[,)]/, 'neoforge-26.1.2'],
    ['old effect names', /MobEffects\.(MOVEMENT_SLOWDOWN|DIG_SPEED|DAMAGE_BOOST|MOVEMENT_SPEED)\b/, 'neoforge-1.21.1'],
    ['new effect names', /MobEffects\.(SLOWNESS|HASTE|STRENGTH|SPEED)\b/, 'neoforge-26.1.2'],
    ['getNewDamage', /getNewDamage\(\)/, 'neoforge-1.21.1'],
    ['getHealthDamage', /getHealthDamage\(\)/, 'neoforge-26.1.2'],
    ['setDayTime', /serverLevel\.setDayTime\(/, 'neoforge-1.21.1'],
    ['clock manager', /clockManager\(\)\.setTotalTicks\(/, 'neoforge-26.1.2'],
    ['level weather', /serverLevel\.setWeatherParameters\(/, 'neoforge-1.21.1'],
    ['server weather', /getServer\(\)\.setWeatherParameters\(/, 'neoforge-26.1.2'],
    ['getMaxBuildHeight', /getMaxBuildHeight\(\)/, 'neoforge-1.21.1'],
    ['getMaxY', /getMaxY\(\)/, 'neoforge-26.1.2'],
    ['getSharedSpawnPos', /getSharedSpawnPos\(\)/, 'neoforge-1.21.1'],
    ['getRespawnData', /getRespawnData\(\)\.pos\(\)/, 'neoforge-26.1.2'],
    ['dust colour vector', /new DustParticleOptions\(new Vector3f\(/, 'neoforge-1.21.1'],
    ['dust colour integer', /new DustParticleOptions\(rgb, /, 'neoforge-26.1.2'],
    ['drop without level', /spawnAtLocation\([a-z]+\)/, 'neoforge-1.21.1'],
    ['drop with level', /spawnAtLocation\(serverLevel, /, 'neoforge-26.1.2'],
    ['selected field', /getInventory\(\)\.selected\b/, 'neoforge-1.21.1'],
    ['selected slot', /getInventory\(\)\.getSelectedSlot\(\)/, 'neoforge-26.1.2'],
    ['recipe manager', /getRecipeManager\(\)/, 'neoforge-1.21.1'],
    ['recipe access', /recipeAccess\(\)/, 'neoforge-26.1.2'],
    ['recipe result item', /getResultItem\(/, 'neoforge-1.21.1'],
    ['recipe display context', /SlotDisplayContext\.fromLevel\(/, 'neoforge-26.1.2'],
  ];

  test('the two versions differ where the game API does', () => {
    for (const [name, pattern, onlyIn] of VERSION_RULES) {
      let usedInOwn = 0;
      for (const { template } of shipped) {
        for (const generator of GENERATORS) {
          const found = pattern.test(template.bodies[generator].join('\n'));
          if (generator === onlyIn) usedInOwn += found ? 1 : 0;
          else assert.ok(!found, `${name} appears in ${template.id} for ${generator}`);
        }
      }
      assert.ok(usedInOwn > 0, `${name} is used by no ${onlyIn} body`);
    }
  });

  test('the teleport to a dimension and the lightning bolt use the newer signatures', () => {
    const body = (id, generator) => shipped.find((s) => s.entry.id === id).template.bodies[generator].join('\n');
    assert.match(body('portal_key_item', 'neoforge-1.21.1'), /teleportTo\(target, [^;]*player\.getYRot\(\), player\.getXRot\(\)\);/);
    assert.match(body('portal_key_item', 'neoforge-26.1.2'), /teleportTo\(target, [^;]*Set\.of\(\), player\.getYRot\(\), player\.getXRot\(\), true\);/);
    assert.match(body('lightning_striker_item', 'neoforge-26.1.2'), /LIGHTNING_BOLT\.create\(serverLevel, EntitySpawnReason\.TRIGGERED\)/);
    assert.match(body('summon_minions_mob', 'neoforge-26.1.2'), /create\(serverLevel, EntitySpawnReason\.MOB_SUMMONED\)/);
  });

  test('every rendered body parses as Java', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-templates-'));
    try {
      const files = [];
      for (const { template } of shipped) {
        for (const generator of GENERATORS) {
          const folder = path.join(dir, template.id, generator);
          fs.mkdirSync(folder, { recursive: true });
          const file = path.join(folder, 'SampleElement.java');
          fs.writeFileSync(file, renderCodeTemplate(template, sampleFields(template), 'SampleElement', { modid: 'samplemod', generator }));
          files.push(file);
        }
      }
      const run = spawnSync('java', ['-XX:-UsePerfData', path.join(ROOT, 'tests', 'java', 'ParseJava.java'), ...files], { encoding: 'utf8' });
      assert.ifError(run.error);
      const report = `${run.stdout}${run.stderr}`.split(dir + path.sep).join('');
      assert.equal(run.status, 0, report);
      assert.match(run.stdout, /^116 files parsed, 0 errors$/m);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
