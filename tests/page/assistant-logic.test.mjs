// Case tables for the assistant's pure logic: history trimming and request
// fitting, the build's compaction, plain text and text parts, progress lines
// and approval summaries, the chat message's size, the tool-result cap, the
// tool runner, the end-of-turn refresh and the element-type vocabulary. Run
// in node, no browser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import {
  AI_RESULT_LEFT_OUT_ERROR,
  compactAiToolRounds,
  compactBuildHistory,
  dropAiTurnInProgress,
  fitAiReplyParts,
  fitAiRequestHistory,
  isRefusedHistoryError,
  trimAiHistory,
} from '../../src/base/ai-history.js';
import { aiErrorText, aiPlainText, aiSessionExpired, createAiPlainTextFilter, mergeAiTextPart } from '../../src/base/ai-text.js';
import { capAiToolResult, jsonByteLength, utf8Length } from '../../src/base/ai-sizes.js';
import { aiApprovalSummary, aiStepFailureText, aiToolLabel } from '../../src/assistant/ai-tool-labels.js';
import { typewriterDelay, typewriterTake } from '../../src/assistant/ai-typewriter.js';
import { AI_TEXTS, chatMessageRefusal } from '../../src/assistant/ai-chat-texts.js';
import { createAiToolRunner } from '../../src/assistant/ai-dispatch.js';
import { AI_TOOL_TABLE, CHANGES, READS, REMOVES } from '../../src/assistant/ai-tools.js';
import {
  aiDropdownOptions,
  aiElementTypeEntry,
  aiElementTypeKey,
  aiFieldSettable,
  aiLoadElementConfig,
  clearAiSchemaCache,
} from '../../src/assistant/ai-vocabulary.js';
import { ASSISTANT_ELEMENT_KEYS, elementFormFile, toBackendType } from '../../src/base/element-types.js';
import {
  createReconciliationError,
  reconcileAiTurn,
  settleReconciliationStages,
} from '../../src/base/ai-reconciliation.js';
import { staleProjectError } from '../../src/base/project-session.js';

const SRC = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');

const user = (text) => ({ role: 'user', parts: [{ text }] });
const modelText = (text) => ({ role: 'model', parts: [{ text }] });
const round = (name, id, response = { ok: true }) => [
  { role: 'model', parts: [{ functionCall: id === undefined ? { name, args: {} } : { name, args: {}, id } }] },
  { role: 'user', parts: [{ functionResponse: id === undefined ? { name, response } : { name, response, id } }] },
];
const rounds = (count, size = 0) => Array.from({ length: count }, (_, i) => round('t', `c${i}`, { pad: 'x'.repeat(size), i })).flat();
const textBytes = (history) => history.flatMap((m) => m.parts).reduce((n, p) => n + (typeof p.text === 'string' ? utf8Length(p.text) : 0), 0);

describe('trimAiHistory', () => {
  // 17 messages with plain user messages at 0, 5 and 11.
  const seventeen = () => Array.from({ length: 17 }, (_, i) => ([0, 5, 11].includes(i) ? user(`u${i}`) : modelText(`m${i}`)));
  const cases = [
    ['17 messages keep the 12 from the second turn', seventeen(), {}, 12, 'u5'],
    ['a tool response message is not a turn start',
      [user('a'), ...round('t', 'x'), modelText('b'), ...Array.from({ length: 14 }, (_, i) => modelText(`m${i}`))], {}, 18, 'a'],
    ['only the first message is plain: never trimmed however large',
      [user('x'.repeat(60000)), ...rounds(10)], {}, 21, 'x'.repeat(60000)],
    // 3 turns whose JSON is 30,000 bytes of UTF-8 each but far fewer UTF-16
    // units: the byte count is what the back end limits.
    ['sizes are counted in UTF-8 bytes',
      [user('é'.repeat(15000)), modelText('a'), user('é'.repeat(15000)), modelText('b'), user('€'.repeat(6000))], {}, 3, 'é'.repeat(15000)],
    ['within both limits nothing goes', [user('a'), modelText('b'), user('c')], {}, 3, 'a'],
  ];
  for (const [name, history, options, length, firstText] of cases) {
    test(name, () => {
      const result = trimAiHistory(history, options);
      assert.equal(result, history, 'trimmed in place');
      assert.equal(history.length, length);
      assert.equal(history[0].parts[0].text, firstText);
      assert.equal(history[0].role, 'user');
    });
  }
  test('a history JSON cannot write counts as size 0', () => {
    const history = [user('a'), user('b')];
    history[1].parts[0].self = history[1];
    assert.equal(trimAiHistory(history).length, 2);
  });
});

describe('tool-round compaction', () => {
  const cases = [
    // With the build's defaults: the prompt and at most the 15 newest rounds.
    ['20 complete rounds keep the prompt and 15', [user('p'), ...rounds(20)], {}, 31, 'c5'],
    ['byte budget keeps the newest that fit', [user('p'), ...rounds(10, 10000)], {}, 9, 'c6'],
    ['a last model message of plain text: unchanged', [user('p'), ...rounds(20), modelText('done')], {}, 42, 'c0'],
    ['a call answered under another name: unchanged',
      [user('p'), ...rounds(20).slice(0, 39), { role: 'user', parts: [{ functionResponse: { name: 'other', id: 'c19', response: {} } }] }], {}, 41, 'c0'],
    ['a call answered with another id: unchanged',
      [user('p'), ...rounds(19), ...round('t', 'a').slice(0, 1), { role: 'user', parts: [{ functionResponse: { name: 't', id: 'b', response: {} } }] }], {}, 41, 'c0'],
    ['calls without ids match by name', [user('p'), ...Array.from({ length: 20 }, () => round('t')).flat()], {}, 31, undefined],
    ['maxMessages is at least 3', [user('p'), ...rounds(5)], { maxMessages: 1 }, 3, 'c4'],
  ];
  for (const [name, history, options, length, firstId] of cases) {
    test(name, () => {
      compactBuildHistory(history, options);
      assert.equal(history.length, length);
      assert.equal(history[0].parts[0].text, 'p');
      assert.equal(history[1].parts[0].functionCall?.id ?? history[1].parts[0].text, firstId ?? history[1].parts[0].functionCall?.id);
    });
  }
  test('an empty history stays empty', () => assert.deepEqual(compactBuildHistory([]), []));
  test('a chat turn keeps the turns before its prompt', () => {
    const history = [user('old'), modelText('answer'), user('p'), ...rounds(30)];
    compactAiToolRounds(history, { start: 2, maxMessages: 40, maxBytes: 1e9 });
    assert.equal(history.length, 39);
    assert.deepEqual(history.slice(0, 3).map((m) => m.parts[0].text), ['old', 'answer', 'p']);
    assert.equal(history[3].parts[0].functionCall.id, 'c12');
  });
});

describe('fitting a chat request within the back end\'s limits', () => {
  const limits = { maxMessages: 40, maxTextBytes: 48000, maxBodyBytes: 126976 };
  const within = (history) => {
    assert.ok(history.length <= 40, `${history.length} messages`);
    assert.ok(textBytes(history) <= 48000, `${textBytes(history)} text bytes`);
    assert.ok(jsonByteLength(history) <= 126976, `${jsonByteLength(history)} bytes`);
  };
  test('41 messages: the oldest rounds go, the newest stays', () => {
    const history = [user('p'), ...rounds(20)];
    fitAiRequestHistory(history, limits);
    within(history);
    assert.equal(history.length, 39);
    assert.equal(history.at(-1).parts[0].functionResponse.id, 'c19');
  });
  test('text over 48,000 bytes: rounds with text go first', () => {
    const history = [user('p'), ...Array.from({ length: 12 }, (_, i) => {
      const [call, reply] = round('t', `c${i}`);
      return [{ ...call, parts: [{ text: 'ü'.repeat(2500) }, ...call.parts] }, reply];
    }).flat()];
    fitAiRequestHistory(history, limits);
    within(history);
    assert.equal(history.at(-1).parts[0].functionResponse.id, 'c11');
  });
  test('older turns go, whole, before the turn\'s own rounds', () => {
    const history = [user('a'.repeat(7000)), modelText('b'.repeat(7000)), user('c'.repeat(7000)), modelText('d'.repeat(7000)),
      user('p'), ...rounds(17, 4000)];
    fitAiRequestHistory(history, limits);
    within(history);
    assert.equal(history.at(-1).parts[0].functionResponse.id, 'c16');
    assert.ok(history.findIndex((m) => m.parts[0].text === 'p') >= 0, 'the prompt stays');
  });
  test('a newest round too large on its own gives up its largest results', () => {
    const history = [user('p'), { role: 'model', parts: [0, 1, 2, 3, 4, 5, 6, 7].map((i) => ({ functionCall: { name: 't', args: {}, id: `c${i}` } })) },
      { role: 'user', parts: [0, 1, 2, 3, 4, 5, 6, 7].map((i) => ({ functionResponse: { name: 't', id: `c${i}`, response: i === 0 ? { small: 1 } : { pad: 'x'.repeat(22000), mutated_domain: 'elements' } } })) }];
    fitAiRequestHistory(history, limits);
    within(history);
    const responses = history[2].parts.map((p) => p.functionResponse.response);
    assert.deepEqual(responses[0], { small: 1 });
    const leftOut = responses.filter((r) => r.error === AI_RESULT_LEFT_OUT_ERROR);
    assert.ok(leftOut.length === 2, `${leftOut.length} left out`);
    assert.ok(leftOut.every((r) => r.mutated_domain === 'elements'), 'a change made is still reported');
  });
  test('a history within the limits is left alone', () => {
    const history = [user('old'), modelText('x'), user('p'), ...rounds(5)];
    const before = JSON.stringify(history);
    fitAiRequestHistory(history, limits);
    assert.equal(JSON.stringify(history), before);
  });
});

describe('a reply within what one message holds', () => {
  const text = (t) => ({ text: t });
  const call = (i) => ({ functionCall: { name: 'tool', args: {}, id: `c${i}` } });
  const calls = (n) => Array.from({ length: n }, (_, i) => ({ id: `c${i}`, name: 'tool', args: {} }));
  const cases = [
    // [name, parts, calls, max, kept part count, calls run, refused id]
    ['32 parts go as they are', [text('a'), ...Array.from({ length: 31 }, (_, i) => call(i))], 31, 32, 32, 31, null],
    ['33 calls: 31 run, the 32nd answers for the rest', Array.from({ length: 33 }, (_, i) => call(i)), 33, 32, 32, 31, 'c31'],
    ['texts between calls take places too', [text('a'), call(0), text('b'), call(1), text('c'), call(2), call(3)], 4, 4, 4, 1, 'c1'],
    ['only texts past the limit: the first of them is kept', [call(0), text('a'), text('b'), text('c')], 1, 2, 2, 1, null],
  ];
  for (const [name, parts, count, max, keptCount, ran, refusedId] of cases) {
    test(name, () => {
      const fitted = fitAiReplyParts(parts, calls(count), max);
      assert.equal(fitted.parts.length, keptCount);
      assert.deepEqual(fitted.run.map((c) => c.id), calls(count).slice(0, ran).map((c) => c.id));
      assert.equal(fitted.refused?.id ?? null, refusedId);
      const keptCalls = fitted.parts.filter((p) => p.functionCall).map((p) => p.functionCall.id);
      assert.deepEqual(keptCalls, [...fitted.run.map((c) => c.id), ...(refusedId ? [refusedId] : [])], 'every kept call is run or refused');
    });
  }
  test('a refused conversation: its turn in progress is taken out, older turns stay', () => {
    for (const [error, refused] of [['invalid message parts', true], [new Error('the AI request was rejected'), true], ['insufficient credits', false], ['the conversation is too long', false]]) {
      assert.equal(isRefusedHistoryError(error), refused, String(error));
    }
    const history = [user('old'), modelText('x'), user('now'), ...rounds(2)];
    assert.deepEqual(dropAiTurnInProgress(history), [user('old'), modelText('x')]);
  });
});

describe('plain text', () => {
  const cases = [
    ['stars and backticks go', ['a *b* `c` **d**'], 'a b c d'],
    ['a heading at the start', ['## Title\nbody'], 'Title\nbody'],
    ['a heading after a line feed, cut between chunks', ['x\n#', '# Ti', 'tle'], 'x\nTitle'],
    ['hashes held, then a blank in the next chunk', ['one\n###', ' two'], 'one\ntwo'],
    ['hashes in a line stay', ['a ## b'], 'a ## b'],
    ['seven hashes are no heading', ['####### x'], '####### x'],
    ['six split as three and three', ['###', '### x'], 'x'],
    ['hashes without a blank at the end stay', ['end\n##'], 'end\n##'],
    ['a tab counts as a blank', ['#\tTab'], 'Tab'],
    ['underscores stay', ['ruby_ore_block'], 'ruby_ore_block'],
  ];
  for (const [name, chunks, expected] of cases) {
    test(name, () => {
      const filter = createAiPlainTextFilter();
      assert.equal(chunks.map((c) => filter.push(c)).join('') + filter.flush(), expected);
    });
  }
  test('one-shot form', () => assert.equal(aiPlainText('# **Hi**'), 'Hi'));
});

describe('merging text parts', () => {
  const merged = (chunks) => {
    const parts = [];
    for (const [text, signature] of chunks) mergeAiTextPart(parts, text, signature);
    return parts.map((p) => [p.text.length, p.thoughtSignature]);
  };
  const cases = [
    ['20 chunks of 400 become 6000 and 2000', Array(20).fill(['a'.repeat(400)]), [[6000, undefined], [2000, undefined]]],
    ['a signature closes the part it joins', [['a'], ['b', 's1'], ['c']], [[2, 's1'], [1, undefined]]],
    ['a signed chunk after a closed part starts its own', [['a', 's1'], ['b', 's2']], [[1, 's1'], [1, 's2']]],
    // 6000 characters of two bytes each would be refused by the back end.
    ['parts stay within 8000 bytes', Array(10).fill(['é'.repeat(500)]), [[4000, undefined], [1000, undefined]]],
    ['one chunk over 8000 bytes is split', [['€'.repeat(3000)]], [[2666, undefined], [334, undefined]]],
  ];
  for (const [name, chunks, expected] of cases) test(name, () => assert.deepEqual(merged(chunks), expected));
  test('a function call part is never joined', () => {
    const parts = [{ functionCall: { name: 't', args: {} } }];
    mergeAiTextPart(parts, 'x');
    assert.deepEqual(parts.at(-1), { text: 'x' });
  });
});

describe('progress lines', () => {
  const cases = [
    ['name and type', { name: 'create_mod_element', args: { name: 'RubyOre', element_type: 'block' } }, 'Creating a mod element: RubyOre (block)'],
    ['kind and trimmed query', { name: 'search_field_values', args: { kind: 'item', query: '  oak  ' } }, 'Looking up values: oak (item)'],
    ['kind alone', { name: 'search_field_values', args: { kind: 'item' } }, 'Looking up values: item'],
    ['query alone', { name: 'search_field_values', args: { query: 'oak' } }, 'Looking up values: oak'],
    ['type alone', { name: 'get_element_schema', args: { element_type: 'tool' } }, 'Reading the element schema: tool'],
    ['a label with an ellipsis stands alone', { name: 'find_texture_sample', args: { name: 'ruby', query: 'gem' } }, 'Searching for sample designs…'],
    ['a tool without a label', { name: 'get_code_template_schema', args: {} }, 'Running get_code_template_schema'],
    ['an unknown name', { name: 'frobnicate', args: { name: 'X' } }, 'Running frobnicate: X'],
    ['arguments that are not text are left out', { name: 'get_mod_element', args: { name: 7, element_type: null } }, 'Reading a mod element'],
    ['a name from the object prototype is unknown', { name: 'constructor', args: {} }, 'Running constructor'],
  ];
  for (const [name, call, expected] of cases) test(name, () => assert.equal(aiToolLabel(call), expected));
  test('every tool of the table has one row with a handler, says what it does to the project and shows its label', () => {
    const names = AI_TOOL_TABLE.map((row) => row.name);
    assert.equal(new Set(names).size, names.length, 'one row a tool');
    for (const row of AI_TOOL_TABLE) {
      assert.equal(typeof row.handler, 'function', row.name);
      assert.ok([READS, CHANGES, REMOVES].includes(row.effect), row.name);
      assert.equal(aiToolLabel({ name: row.name, args: {} }), row.label ?? `Running ${row.name}`, row.name);
    }
  });
});

describe('approval summaries', () => {
  const fifteen = Object.fromEntries(Array.from({ length: 15 }, (_, i) => [`k${i}`, i]));
  const cases = [
    ['a long text is shown whole', { a: 'x'.repeat(500) }, `a: ${'x'.repeat(500)}`],
    ['null and empty values are not listed', { a: null, b: '', c: 'x', d: undefined, e: 0 }, 'c: x\ne: 0'],
    ['other values as indented JSON', { f: { g: [1, true] } }, 'f: {\n  "g": [\n    1,\n    true\n  ]\n}'],
    ['a text holding JSON is laid out the same way', { fields_json: '{"hardness":3}' }, 'fields_json: {\n  "hardness": 3\n}'],
    ['a text that only looks like JSON stays as written', { note: '{not json' }, 'note: {not json'],
    ['every argument is listed', fifteen, Array.from({ length: 15 }, (_, i) => `k${i}: ${i}`).join('\n')],
    ['no arguments', {}, ''],
  ];
  for (const [name, args, expected] of cases) test(name, () => assert.equal(aiApprovalSummary(args), expected));
  test('a value JSON cannot write shows its plain form', () => assert.equal(aiApprovalSummary({ n: 10n }), 'n: 10'));
});

describe('the tool-result cap', () => {
  const within = (out) => assert.ok(jsonByteLength(out) <= 22528, `${jsonByteLength(out)} bytes`);
  test('a result at the cap goes as it is', () => {
    const result = { data: 'x'.repeat(22528 - 11) };
    assert.equal(capAiToolResult(result), result);
  });
  test('one byte over, its long text is cut in UTF-8 and a note says so', () => {
    for (const data of ['x'.repeat(22528 - 10), 'é'.repeat(11300)]) {
      const out = capAiToolResult({ data });
      within(out);
      assert.ok(data.startsWith(out.data) && out.data.length > 10000);
      assert.match(out.trimmed, /^This result was cut to fit in one reply: data \(its first \d+ of \d+ bytes\)\./);
    }
  });
  test('a review keeps its identity, token and instructions; its largest lists are cut first', () => {
    const review = {
      deleted: false,
      confirmation_required: true,
      name: 'Crate',
      confirm_token: 'ab'.repeat(16),
      instructions: 'Nothing has been deleted. '.repeat(30),
      fields: Object.fromEntries(Array.from({ length: 100 }, (_, i) => [`field${i}`, 'v'.repeat(300)])),
      changed_from_default: Array.from({ length: 100 }, (_, i) => `field${i}`),
    };
    const out = capAiToolResult(review);
    within(out);
    for (const key of ['deleted', 'confirmation_required', 'name', 'confirm_token', 'instructions', 'changed_from_default']) assert.deepEqual(out[key], review[key], key);
    const shown = Object.keys(out.fields);
    assert.ok(shown.length > 50 && shown.length < 100, `${shown.length} values shown`);
    assert.deepEqual(shown, Object.keys(review.fields).slice(0, shown.length));
    assert.match(out.trimmed, new RegExp(`fields \\(${shown.length} of 100 entries\\)`));
  });
  test('a result too large even without its bulk becomes the error, and a change is still reported', () => {
    const out = capAiToolResult({ mutated_domain: 'resources', ...Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`k${i}`, 'x'.repeat(1000)])) });
    assert.match(out.error, /too large to send back \(\d+ bytes of JSON; the limit is 22528\).*Ask for less/);
    assert.equal(out.mutated_domain, 'resources');
  });
});

describe('texts of the turn', () => {
  const errors = [
    ['a text, first letter upper-cased', 'insufficient credits', 'Insufficient credits'],
    ['an error message', new Error('the conversation is too long'), 'The conversation is too long'],
    ['anything else', { code: 1 }, 'The AI request failed.'],
  ];
  for (const [name, error, expected] of errors) test(`aiErrorText: ${name}`, () => assert.equal(aiErrorText(error), expected));
  const expired = [['  Session Expired ', true], [new Error('session expired'), true], ['session expired now', false], [null, false]];
  for (const [error, expected] of expired) test(`aiSessionExpired(${JSON.stringify(String(error))})`, () => assert.equal(aiSessionExpired(error), expected));
  const delays = [['a', 40], ['a b c d e f g h i j k l', 22], ['w '.repeat(100), 10]];
  for (const [queue, ms] of delays) test(`typewriter delay for ${queue.length} characters`, () => assert.equal(typewriterDelay(queue), ms));
  const takes = [['hello world', 'hello '], ['a', 'a'], ['  x y', '  x '], ['abc', 'abc']];
  for (const [queue, piece] of takes) test(`typewriter takes ${JSON.stringify(piece)}`, () => assert.equal(typewriterTake(queue), piece));
  test('UTF-8 lengths', () => {
    assert.deepEqual(['a', 'é', '€', '😀', '\ud800'].map(utf8Length), [1, 2, 3, 4, 3]);
  });
  test('a chat message is refused over 8000 characters or over the 8000 UTF-8 bytes the back end counts', () => {
    const cases = [
      ['a'.repeat(8000), ''],
      ['a'.repeat(8001), AI_TEXTS.tooLong],
      ['é'.repeat(4000), ''],
      ['é'.repeat(4001), AI_TEXTS.tooLong],
      ['😀'.repeat(2000), ''],
      ['😀'.repeat(2001), AI_TEXTS.tooLong],
    ];
    for (const [message, note] of cases) assert.equal(chatMessageRefusal(message), note, `${message.length} units`);
  });
});

describe('the tool runner', () => {
  function harness({ mode = 'auto', approve = true, handlers = {} } = {}) {
    const log = [];
    const table = AI_TOOL_TABLE.map((row) => ({ ...row, handler: handlers[row.name] ?? row.handler }));
    const runner = createAiToolRunner({
      requireContext: (context) => { if (context.stale) throw staleProjectError(); return context.session; },
      applyMode: () => mode,
      requestApproval: async (call) => { log.push(`ask ${call.name}`); return approve; },
    }, table);
    const steps = [];
    const turn = { addStep: (label) => { const step = { label }; steps.push(step); return { done: (outcome, detail) => Object.assign(step, { outcome, detail }) }; } };
    const context = { session: { modid: 'm' }, dirty: new Set() };
    return { runner, log, steps, turn, context };
  }
  const run = (h, name, args = {}) => h.runner.runAiTool({ id: null, name, args }, h.turn, h.context);

  test('an unknown tool and one whose row has no handler both do not exist', async () => {
    const h = harness();
    h.runner = createAiToolRunner({ requireContext: (context) => context.session, applyMode: () => 'auto', requestApproval: async () => true },
      AI_TOOL_TABLE.map((row) => (row.name === 'get_element_schema' ? { ...row, handler: null } : row)));
    assert.deepEqual(await run(h, 'nope'), { error: 'That tool does not exist.' });
    assert.deepEqual(await run(h, 'get_element_schema'), { error: 'That tool does not exist.' });
    assert.deepEqual(h.steps.map((s) => [s.label, s.outcome]), [['Running nope', 'failed'], ['Reading the element schema', 'failed']]);
  });

  test('handlers receive what their row says', async () => {
    const seen = {};
    const h = harness({
      handlers: {
        list_workspace: (...a) => { seen.list = a; return {}; },
        create_mod_element: (...a) => { seen.create = a; return { mutated_domain: 'elements' }; },
        get_mod_element: (...a) => { seen.get = a; return {}; },
      },
    });
    await run(h, 'list_workspace', { x: 1 });
    await run(h, 'create_mod_element', { name: 'A' });
    await h.runner.runAiTool({ id: null, name: 'get_mod_element', args: [1] }, h.turn, h.context);
    assert.deepEqual(seen.list, [{ modid: 'm' }]);
    assert.deepEqual(seen.create, [{ name: 'A' }, h.turn, { modid: 'm' }]);
    assert.deepEqual(seen.get, [{}, { modid: 'm' }], 'arguments that are not an object count as {}');
    assert.deepEqual([...h.context.dirty], ['elements']);
  });

  const approvals = [
    ['"ask" and a mutating tool asks; Skip refuses', 'ask', 'create_mod_element', false, ['ask create_mod_element'], false],
    ['"ask" and Apply runs the handler', 'ask', 'create_mod_element', true, ['ask create_mod_element', 'ran'], true],
    ['"ask" and a reading tool runs at once', 'ask', 'mod_blueprint_planner', true, ['ran'], true],
    ['"ask" and a deletion runs its own review', 'ask', 'delete_mod_element', true, ['ran'], true],
    ['"ask" and the deletion\'s confirming call asks; Skip refuses', 'ask', 'delete_mod_element', false, ['ask delete_mod_element'], false, { name: 'A', confirm_token: 't' }],
    ['"ask" and the removal\'s confirming call asks; Apply runs it', 'ask', 'remove_resource', true, ['ask remove_resource', 'ran'], true, { name: 'a', confirm_token: 't' }],
    ['"ask" and an empty confirm_token is a review', 'ask', 'remove_resource', true, ['ran'], true, { name: 'a', confirm_token: '' }],
    ['"auto" never asks, also to confirm a deletion', 'auto', 'delete_mod_element', true, ['ran'], true, { name: 'A', confirm_token: 't' }],
    ['"auto" never asks', 'auto', 'create_mod_element', true, ['ran'], true],
    ['any other setting never asks', 'Ask', 'create_mod_element', true, ['ran'], true],
  ];
  for (const [name, mode, tool, approve, expectedLog, ran, args = {}] of approvals) {
    test(name, async () => {
      const h = harness({ mode, approve, handlers: { [tool]: () => { h.log.push('ran'); return { done: true }; } } });
      const result = await run(h, tool, args);
      assert.deepEqual(h.log, expectedLog);
      if (ran) assert.deepEqual(result, { done: true });
      else assert.match(result.error, /^The user chose not to apply this change/);
      assert.equal(h.steps[0].outcome, ran ? 'done' : 'failed');
    });
  }

  // What a failed step shows the user: what went wrong, not what the model
  // is told to do next.
  const stepTexts = [
    [{ code: 'texture_operation_unknown', error: 'The generation outcome is uncertain. Do not create a replacement operation.' }, 'The texture service did not say whether the texture was made.'],
    [{ error: 'The user chose not to apply this change, so nothing was changed. Do not call this tool again for the same change; ask the user how to proceed instead.' }, 'Skipped: you chose not to apply this change, so nothing was changed.'],
    [{ error: 'That texture is not in the project. Call search_field_values with kind texture to see the ones that are.' }, 'That texture is not in the project.'],
    [{ error: 'The texture was generated but could not be imported. Resume with the same operation_id.' }, 'The texture was generated but could not be imported.'],
    [{ error: 'engine died half way, version 1.21.1' }, 'Engine died half way, version 1.21.1'],
    [{ error: 'Call get_element_schema first.' }, 'This step did not work.'],
  ];
  for (const [result, shown] of stepTexts) {
    test(`a failed step reads "${shown}"`, () => {
      assert.equal(aiStepFailureText(result, 'The user chose not to apply this change, so nothing was changed. Do not call this tool again for the same change; ask the user how to proceed instead.'), shown);
    });
  }

  test('a throw becomes the error result and an uncertain change is still reloaded', async () => {
    const h = harness({
      handlers: {
        update_mod_element: () => { throw Object.assign(new Error('engine died half way'), { mutatedDomain: 'elements' }); },
        delete_mod_element: () => ({ confirmation_required: true, review_token: 't' }),
      },
    });
    assert.deepEqual(await run(h, 'update_mod_element'), { error: 'Engine died half way' });
    assert.deepEqual([...h.context.dirty], ['elements']);
    await run(h, 'delete_mod_element');
    assert.deepEqual(h.steps.map((s) => [s.outcome, s.detail]), [['failed', 'Engine died half way'], ['done', 'checking the element first']]);
  });

  test('a stale session ends the turn; an over-large result is capped', async () => {
    const h = harness({
      handlers: {
        list_workspace: () => { h.context.stale = false; throw staleProjectError(); },
        get_element_schema: () => ({ schema: 'x'.repeat(30000) }),
        search_field_values: () => Object.fromEntries(Array.from({ length: 30 }, (_, i) => [`k${i}`, 'x'.repeat(1000)])),
      },
    });
    await assert.rejects(run(h, 'list_workspace'), { code: 'STALE_PROJECT_SESSION' });
    const cut = await run(h, 'get_element_schema');
    assert.ok(jsonByteLength(cut) <= 22528 && cut.schema.length > 20000 && typeof cut.trimmed === 'string');
    assert.equal(h.steps.at(-1).outcome, 'done');
    const capped = await run(h, 'search_field_values');
    assert.match(capped.error, /too large/);
    assert.equal(h.steps.at(-1).outcome, 'failed');
  });
});

describe('the end-of-turn refresh', () => {
  test('stages settle apart; failures and superseded reloads make one error', async () => {
    const outcomes = await settleReconciliationStages([
      { key: 'a', label: 'A', run: async () => true },
      { key: 'b', label: 'B', run: async () => false },
      { key: 'c', label: 'C', run: async () => { throw new Error('boom'); } },
      { key: 'd', label: 'D' },
    ]);
    assert.deepEqual(outcomes.map((o) => [o.key, o.status]), [['a', 'fulfilled'], ['b', 'fulfilled'], ['c', 'rejected']]);
    const error = createReconciliationError(outcomes);
    assert.equal(error.code, 'AI_RECONCILIATION_FAILED');
    assert.equal(error.message, 'B: The refresh was superseded before it could be applied.; C: boom');
    assert.deepEqual(error.failures.map((f) => f.key), ['b', 'c']);
    assert.equal(createReconciliationError([{ key: 'a', label: 'A', status: 'fulfilled', value: true }]), null);
    const texts = [['plain', 'plain'], [{}, '[object Object]'], [Object.create(null), 'Unknown refresh error']];
    for (const [reason, text] of texts) {
      assert.equal(createReconciliationError([{ key: 'k', label: 'L', status: 'rejected', reason }]).message, `L: ${text}`);
    }
  });

  function page(overrides = {}) {
    const calls = [];
    return {
      calls,
      isCurrent: () => true,
      staleError: staleProjectError,
      reloadElements: async () => { calls.push('elements'); return true; },
      reloadResources: async () => { calls.push('resources'); return true; },
      resourcesViewOpen: () => false,
      redrawResources: async () => { calls.push('redraw'); },
      ...overrides,
    };
  }
  const context = (...dirty) => ({ session: {}, dirty: new Set(dirty) });

  test('only the dirty domains reload, elements first; an open view is redrawn', async () => {
    const p = page({ resourcesViewOpen: () => true });
    assert.deepEqual((await reconcileAiTurn(context('resources', 'elements'), p)).map((o) => o.key), ['elements', 'resources']);
    assert.deepEqual(p.calls, ['elements', 'resources', 'redraw']);
    const idle = page();
    assert.deepEqual(await reconcileAiTurn(context(), idle), []);
    assert.deepEqual(idle.calls, []);
  });
  test('a session that ended: nothing, or the stale error after the reloads', async () => {
    assert.deepEqual(await reconcileAiTurn(context('elements'), page({ isCurrent: () => false })), []);
    let current = true;
    const p = page({ isCurrent: () => current, reloadElements: async () => { current = false; return true; } });
    await assert.rejects(reconcileAiTurn(context('elements'), p), { code: 'STALE_PROJECT_SESSION' });
  });
  test('a failed redraw is a refresh failure of its own', async () => {
    const p = page({ resourcesViewOpen: () => true, redrawResources: async () => { throw new Error('no grid'); } });
    await assert.rejects(reconcileAiTurn(context('resources'), p), (error) => {
      assert.equal(error.code, 'AI_RECONCILIATION_FAILED');
      assert.deepEqual(error.failures.map((f) => [f.key, f.label]), [['resource_render', 'resource view refresh']]);
      return true;
    });
  });
});

describe('the element-type vocabulary', () => {
  const entries = [
    ['Living Entity', 'Living entity'],
    ['living-entity', 'Living entity'],
    ['living  entity', 'Living entity'],
    [' Creative Tab ', 'Creative tab'],
    ['creative_tab', 'Creative tab'],
    ['music disc', 'Music disc'],
    ['advancement', null],
    ['custom_element', null],
    ['gui', null],
    ['blocks', null],
    [7, null],
  ];
  for (const [type, name] of entries) {
    test(`aiElementTypeEntry(${JSON.stringify(type)})`, () => assert.equal(aiElementTypeEntry(type)?.name ?? null, name));
  }
  const keys = [
    ['item', 'Ranged item', 'ranged_item'],
    ['item', 'Music disc', 'music_disc'],
    ['item', null, 'item'],
    ['tab', undefined, 'creative_tab'],
    ['keybind', '', 'key_binding'],
    ['code', null, ''],
    ['achievement', null, ''],
    ['procedure', null, ''],
  ];
  for (const [type, subtype, key] of keys) {
    test(`aiElementTypeKey(${type}, ${subtype})`, () => assert.equal(aiElementTypeKey(type, subtype), key));
  }
  test('the assistant types, their form files and back-end types', () => {
    assert.equal(new Set(ASSISTANT_ELEMENT_KEYS).size, ASSISTANT_ELEMENT_KEYS.length, 'one key a type');
    const rows = ASSISTANT_ELEMENT_KEYS.map((key) => {
      const entry = aiElementTypeEntry(key);
      return [key, elementFormFile(entry.name), toBackendType(entry.name)];
    });
    const pick = (key) => rows.find((row) => row[0] === key);
    assert.deepEqual(pick('creative_tab'), ['creative_tab', 'element-configs/creative-tab.json', 'tab']);
    assert.deepEqual(pick('key_binding'), ['key_binding', 'element-configs/key-binding.json', 'keybind']);
    assert.deepEqual(pick('potion_item'), ['potion_item', 'element-configs/potion-item.json', 'potion']);
    assert.deepEqual(pick('music_disc'), ['music_disc', 'element-configs/music-disc.json', 'item']);
    assert.deepEqual(pick('living_entity'), ['living_entity', 'element-configs/living-entity.json', 'livingentity']);
    for (const [key, file, type] of rows) {
      assert.ok(file && fs.existsSync(path.join(SRC, file)), `${key}: ${file}`);
      assert.ok(type, key);
    }
  });
  test('settable field types', () => {
    assert.deepEqual(['recipe', 'bounding_box', 'label', 'procedure', undefined].map((type) => aiFieldSettable({ type })), [true, true, false, false, false]);
  });
  test('dropdown options: the fixed ones first, then the provider\'s', () => {
    const providers = { creative_tabs: () => [{ value: 'CUSTOM:Gems', label: 'Gems' }, { value: 'CUSTOM:Ores', label: 'Ores' }] };
    const input = { type: 'dropdown', options: ['TOOLS', 'COMBAT', 'MISC'], dynamic: 'creative_tabs' };
    const options = aiDropdownOptions(input, providers);
    assert.equal(options.length, 5);
    assert.deepEqual(options.slice(0, 3), ['TOOLS', 'COMBAT', 'MISC']);
    assert.deepEqual(input.options, ['TOOLS', 'COMBAT', 'MISC'], 'the input keeps its own list');
    assert.deepEqual(aiDropdownOptions({ dynamic: 'toString' }, providers), []);
    assert.deepEqual(aiDropdownOptions({ options: 'x', dynamic: 'none' }, providers), []);
  });
});

describe('loading a form for the assistant', () => {
  function fakeFetch(files) {
    const fetched = [];
    const impl = async (file) => {
      fetched.push(file);
      const body = files[file];
      return body === undefined
        ? { ok: false, status: 404, text: async () => '' }
        : { ok: true, status: 200, text: async () => body };
    };
    return { impl, fetched };
  }
  test('the same form is fetched once, and again after sign-out', async () => {
    clearAiSchemaCache();
    const fake = fakeFetch({ 'element-configs/creative-tab.json': '\ufeff{"inputs":[]}' });
    const first = await aiLoadElementConfig('Creative tab', fake.impl);
    assert.equal(await aiLoadElementConfig('Creative tab', fake.impl), first);
    assert.deepEqual(fake.fetched, ['element-configs/creative-tab.json']);
    clearAiSchemaCache();
    await aiLoadElementConfig('Creative tab', fake.impl);
    assert.equal(fake.fetched.length, 2);
  });
  const failures = [
    ['a missing file', {}, 'No editable fields are available for Block.'],
    ['the page answered in place of the file', { 'element-configs/block.json': '<!doctype html>' }, 'No editable fields are available for Block.'],
    ['a config without inputs', { 'element-configs/block.json': '{"fields":[]}' }, 'The Block schema is unreadable.'],
  ];
  for (const [name, files, message] of failures) {
    test(`${name} fails, and nothing is cached`, async () => {
      clearAiSchemaCache();
      const fake = fakeFetch(files);
      await assert.rejects(aiLoadElementConfig('Block', fake.impl), { message });
      await assert.rejects(aiLoadElementConfig('Block', fake.impl), { message });
      assert.equal(fake.fetched.length, 2);
    });
  }
});
