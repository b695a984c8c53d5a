// The one-shot build's pure rules: generator choice, mod id and name from
// the prompt, the prompt's size, the build history's compaction and repair.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  HERO_SUGGESTIONS_POOL,
  HERO_TEXTS,
  heroGeneratorId,
  heroModIdFromText,
  heroModNameFromText,
  heroPromptRefusal,
} from '../../src/hero/hero-text.js';
import {
  HERO_INTERRUPTED_ERROR,
  compactDedicatedGenerationHistory,
  createDedicatedGenerationConversation,
  repairDedicatedGenerationHistory,
} from '../../src/hero/dedicated-generation.js';
import { heroCreationStatus } from '../../src/hero/hero.js';

const gens = (...ids) => ids.map((id) => ({ id }));

describe('mod id and name from the prompt', () => {
  test('mod ids', () => {
    const cases = [
      ['Create a mod that adds ruby tools and armour', 'ruby_tools_armour'],
      ['A mod, with... the! and?', 'ai_mod'],
      ['', 'ai_mod'],
      // A Java package cannot start with a digit.
      ['1.21.1 ruby tools', 'mod_1_21_1'],
      ['1000 swords', 'mod_1000_swords'],
      ['Dragons—and FIRE-breathing wyverns', 'dragons_fire_breathing'],
      ['Épée mod', 'p_e'],
      [`${'x'.repeat(40)} sword`, 'x'.repeat(32)],
      [`9${'y'.repeat(40)}`, `mod_9${'y'.repeat(27)}`],
    ];
    for (const [prompt, id] of cases) assert.equal(heroModIdFromText(prompt), id, prompt);
  });

  test('names', () => {
    const cases = [
      ['Create a mod that adds ruby tools and armour', 'Create a mod that adds ruby'],
      ['  dragons   with\n fire  ', 'Dragons with fire'],
      ['   ', 'AI Mod'],
      [`${'w'.repeat(70)} more`, `W${'w'.repeat(59)}`],
    ];
    for (const [prompt, name] of cases) assert.equal(heroModNameFromText(prompt), name, JSON.stringify(prompt));
  });
});

describe('generator choice', () => {
  test('version before loader, then the default, then the first offered', () => {
    const offered = gens('neoforge-1.21.1', 'neoforge-26.1.2', 'fabric-1.20.1', 'forge-1.20.1.x');
    const cases = [
      ['A NeoForge mod for 1.21.1 that adds ruby tools', offered, 'neoforge-1.21.1'],
      ['ruby tools', offered, 'neoforge-26.1.2'],
      ['ruby tools', gens('fabric-1.21.1', 'neoforge-1.21.1'), 'fabric-1.21.1'],
      ['ruby tools', [], 'neoforge-26.1.2'],
      // The version outranks the loader word.
      ['a fabric 1.21.1 mod', offered, 'neoforge-1.21.1'],
      ['a fabric mod', offered, 'fabric-1.20.1'],
      ['a Forge 1.20.1 mod', offered, 'forge-1.20.1.x'],
      ['a quilt 1.20.1 mod', offered, 'fabric-1.20.1'],
      ['for 26.1 please', offered, 'neoforge-26.1.2'],
      // Not versions: a longer number, a version glued to a word.
      ['version 1.210 of it', offered, 'neoforge-26.1.2'],
      ['v1.21.1 tools', offered, 'neoforge-26.1.2'],
      ['a neoforged mod', gens('fabric-1.21.1'), 'fabric-1.21.1'],
      ['fabric 1.19.2', gens('neoforge-1.21.1', 'fabric-1.20.1'), 'fabric-1.20.1'],
    ];
    for (const [prompt, list, id] of cases) assert.equal(heroGeneratorId(prompt, list), id, prompt);
  });
});

describe('the prompt', () => {
  test('is measured in characters and in the UTF-8 bytes the back end counts', () => {
    const cases = [
      ['a'.repeat(8000), ''],
      ['a'.repeat(8001), HERO_TEXTS.tooLong],
      ['é'.repeat(4000), ''],
      ['é'.repeat(4001), HERO_TEXTS.tooLarge],
      ['😀'.repeat(2000), ''],
      ['😀'.repeat(2001), HERO_TEXTS.tooLarge],
    ];
    for (const [prompt, hint] of cases) assert.equal(heroPromptRefusal(prompt), hint, `${prompt.length} units`);
  });

  test('a new conversation starts with the trimmed prompt; an empty one is refused', () => {
    assert.deepEqual(createDedicatedGenerationConversation('  build it \n').history, [{ role: 'user', parts: [{ text: 'build it' }] }]);
    assert.throws(() => createDedicatedGenerationConversation('  '), /A generation prompt is required\./);
  });

  test('thirty suggestions, each with a label and a prompt', () => {
    assert.equal(HERO_SUGGESTIONS_POOL.length, 30);
    assert.equal(new Set(HERO_SUGGESTIONS_POOL.map((s) => s.label)).size, 30);
    assert.ok(HERO_SUGGESTIONS_POOL.every((s) => s.prompt.length > 80 && heroPromptRefusal(s.prompt) === ''));
  });

  test('the engine\'s progress words', () => {
    const cases = [
      ['Running Gradle', 'Preparing the mod engine…'],
      ['Loading generator', 'Preparing the mod engine…'],
      ['Preparing workspace', 'Creating the workspace structure…'],
      ['Project ready', 'Creating the workspace structure…'],
      ['Downloading', 'Preparing required project files…'],
      ['Resolving dependency x', 'Preparing required project files…'],
      ['Writing files', 'Setting up project files…'],
      [undefined, 'Setting up project files…'],
    ];
    for (const [message, status] of cases) assert.equal(heroCreationStatus(message), status, String(message));
  });
});

// ----- history -----

const prompt = { role: 'user', parts: [{ text: 'Build a ruby mod' }] };
function round(n, { id = `c${n}`, size = 10 } = {}) {
  const call = { name: 'create_mod_element', args: { name: `E${n}`, pad: 'p'.repeat(size) } };
  if (id !== null) call.id = id;
  const response = { name: call.name, response: { ok: n } };
  if (id !== null) response.id = id;
  return [{ role: 'model', parts: [{ functionCall: call }] }, { role: 'user', parts: [{ functionResponse: response }] }];
}
const rounds = (count, options) => Array.from({ length: count }, (_, i) => round(i, options)).flat();
const bytes = (value) => Buffer.byteLength(JSON.stringify(value), 'utf8');

describe('the build history', () => {
  test('compaction keeps the prompt and the newest complete rounds that fit', () => {
    const twenty = [prompt, ...rounds(20)];
    const compacted = compactDedicatedGenerationHistory([...twenty]);
    assert.equal(compacted.length, 31);
    assert.deepEqual(compacted, [prompt, ...twenty.slice(11)]);

    // Bytes bind before messages: each round here is about 4 KB.
    const large = [prompt, ...rounds(20, { size: 4000 })];
    const fitted = compactDedicatedGenerationHistory([...large]);
    assert.ok(bytes(fitted) <= 49152, `${bytes(fitted)} bytes`);
    const oneMore = [prompt, ...large.slice(large.length - (fitted.length + 1))];
    assert.ok(bytes(oneMore) > 49152, 'one more round would not have fitted');
    assert.deepEqual(fitted.slice(1), large.slice(large.length - (fitted.length - 1)));

    // The limits: at least 3 messages and 1 byte; counted in UTF-8 bytes.
    const cases = [
      [{ maxMessages: 5 }, 5],
      [{ maxMessages: 1 }, 3],
      [{ maxBytes: 0 }, 1],
    ];
    for (const [options, length] of cases) {
      assert.equal(compactDedicatedGenerationHistory([prompt, ...rounds(4)], options).length, length, JSON.stringify(options));
    }
    const wide = [prompt, ...rounds(2, { size: 0 })];
    wide[1].parts[0].functionCall.args.pad = '€'.repeat(100);
    const exact = bytes([prompt, wide[3], wide[4]]);
    assert.equal(compactDedicatedGenerationHistory([...wide], { maxBytes: bytes(wide) - 1 }).length, 3);
    assert.equal(compactDedicatedGenerationHistory([...wide], { maxBytes: exact }).length, 3);
    assert.equal(compactDedicatedGenerationHistory([...wide], { maxBytes: exact - 1 }).length, 1);
  });

  test('compaction leaves a history alone when its rounds are not all complete', () => {
    const [model, reply] = round(1);
    const cases = [
      ['empty', []],
      ['the prompt alone', [prompt]],
      ['ends in plain text', [prompt, ...rounds(20), { role: 'model', parts: [{ text: 'Done.' }] }]],
      ['an unanswered call', [prompt, ...rounds(20), model]],
      ['an id that does not match', [prompt, ...rounds(20), model, { role: 'user', parts: [{ functionResponse: { ...reply.parts[0].functionResponse, id: 'other' } }] }]],
      ['a name that does not match', [prompt, ...rounds(20), model, { role: 'user', parts: [{ functionResponse: { ...reply.parts[0].functionResponse, name: 'other' } }] }]],
      ['fewer responses than calls', [prompt, ...rounds(20), { role: 'model', parts: [...model.parts, ...model.parts] }, reply]],
    ];
    for (const [label, history] of cases) {
      const before = structuredClone(history);
      assert.deepEqual(compactDedicatedGenerationHistory(history), before, label);
    }
    // Calls without ids match by name alone.
    assert.equal(compactDedicatedGenerationHistory([prompt, ...rounds(20, { id: null })]).length, 31);
  });

  test('repair answers the calls a stop left open and drops a reply it cut off', () => {
    const open = {
      role: 'model',
      parts: [
        { text: 'Adding two.' },
        { functionCall: { name: 'create_mod_element', args: {}, id: 'a' } },
        { functionCall: { name: 'batch_create_elements', args: {} } },
      ],
    };
    const interrupted = { error: HERO_INTERRUPTED_ERROR };
    const cases = [
      ['open calls', [prompt, ...rounds(1), open], [prompt, ...rounds(1), open, {
        role: 'user',
        parts: [
          { functionResponse: { name: 'create_mod_element', response: interrupted, id: 'a' } },
          { functionResponse: { name: 'batch_create_elements', response: interrupted } },
        ],
      }]],
      ['a complete round', [prompt, ...rounds(2)], [prompt, ...rounds(2)]],
      ['the prompt alone', [prompt], [prompt]],
      ['text cut off by Stop', [prompt, ...rounds(1), { role: 'model', parts: [{ text: 'Now the ore' }] }], [prompt, ...rounds(1)]],
    ];
    for (const [label, history, repaired] of cases) assert.deepEqual(repairDedicatedGenerationHistory(history), repaired, label);

    // A repaired history compacts again as the build goes on.
    const stopped = [prompt, ...rounds(14), { role: 'model', parts: [{ text: 'Next' }] }];
    repairDedicatedGenerationHistory(stopped);
    stopped.push(...round(14), ...round(15), ...round(16));
    assert.equal(compactDedicatedGenerationHistory(stopped).length, 31);
  });
});
