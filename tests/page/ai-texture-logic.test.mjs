// The texture and model tools' pure rules as case tables: argument readers,
// model texture places and names, record merging, the bounded results, and
// the generation module's checks of arguments, replies and rejections.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  aiBoundedResults, aiEditedRecord, aiLicenceSourceOf, aiModelSourceArg, aiModelTextureName, aiModelTexturePlace,
  aiNewTextureNameArg, aiSearchLimitArg, aiTextureCategoryArg, aiTextureCategoryError, aiTextureSourceArg,
} from '../../src/assistant/ai-texture-vocabulary.js';
import {
  GENERATION_ERRORS, acceptGeneratedReply, descriptionError, filterDiagnostic, mapGenerationRejection,
  normaliseDescription, requestedSizeArgs, runGenerateTextureTool,
} from '../../src/assistant/ai-generate-texture.js';
import { jsonByteLength } from '../../src/base/ai-sizes.js';

const HINT = ' Use block for a block face, item for anything that sits in the inventory such as a sword, tool, food or ingredient, entity for a mob skin, armor for an armor layer or trim, and other for particles, paintings and icons.';

describe('texture arguments', () => {
  test('categories, aliases and their refusals', () => {
    for (const [given, category] of [
      ['Item Textures', 'item'], ['mobs', 'entity'], ['armour', 'armor'], ['block', 'block'], ['  BLOCK-texture ', 'block'],
      ['particles', 'other'], ['sword', 'item'], ['texture', null], ['', null], [7, null], ['wood', null],
    ]) assert.equal(aiTextureCategoryArg(given), category, String(given));
    assert.equal(aiTextureCategoryError('texture'), `"texture" is not a texture category.${HINT}`);
    assert.equal(aiTextureCategoryError(undefined), `category is required.${HINT}`);
    assert.equal(aiTextureCategoryError(`  ${'x'.repeat(40)}`), `"${'x'.repeat(32)}" is not a texture category.${HINT}`);
  });

  test('sources, model sources, names and limits', () => {
    for (const [given, source] of [[undefined, 'vanilla'], [null, 'vanilla'], ['', 'vanilla'], ['Vanilla ', 'vanilla'], ['recomended', 'recomended']]) {
      assert.deepEqual(aiTextureSourceArg(given), { source });
    }
    assert.match(aiTextureSourceArg('minecraft').error, /^"minecraft" is not a texture source\. Use vanilla/);
    assert.match(aiTextureSourceArg(12).error, /^"12" is not a texture source/);
    assert.deepEqual(aiModelSourceArg(' AlexsMobs'), { source: 'alexsmobs' });
    for (const bad of ['vanilla', undefined]) assert.match(aiModelSourceArg(bad).error, /^source is required\./);
    assert.deepEqual(aiNewTextureNameArg(' Ruby_Ingot '), { name: 'ruby_ingot' });
    assert.deepEqual(aiNewTextureNameArg('a'.repeat(48)), { name: 'a'.repeat(48) });
    for (const bad of ['a'.repeat(49), '9lives', 'ruby-ingot', '']) assert.ok(aiNewTextureNameArg(bad).error, bad);
    for (const [given, limit] of [[0, undefined], [-3, undefined], ['abc', undefined], [7.6, 8], [500, 25], ['4', 4], [null, undefined]]) {
      assert.equal(aiSearchLimitArg(given), limit, String(given));
    }
  });

  test('licence sources and model texture places and names', () => {
    for (const [path, source] of [['vanilla/item/ruby.png', 'vanilla'], ['recomended/block/moss.png', null],
      ['alexsmobs/textures/item/x.png', 'alexsmobs'], ['spartanweaponry/a.png', 'spartanweaponry'], ['other/x.png', null]]) {
      assert.equal(aiLicenceSourceOf(path), source, path);
    }
    for (const [path, place] of [
      ['spartanweaponry/textures/item/iron_dagger.png', { category: 'item', rest: 'iron_dagger' }],
      ['alexsmobs/textures/entity/croc/body.PNG', { category: 'entity', rest: 'croc/body' }],
      ['alexsmobs/item/banana.png', null], ['a/textures/item', null], ['a/textures/gui/x.png', null],
      ['a/textures/item/.png', null], [42, null],
    ]) assert.deepEqual(aiModelTexturePlace(path), place, String(path));
    assert.equal(aiModelTextureName('croc', 'Eye-Left', 1), 'croc_eye_left');
    assert.equal(aiModelTextureName('croc', '', 2), 'croc_2');
  });

  test('an edit merges its applied entries by id and keeps only a real sample', () => {
    const earlier = { method: 'original_generation', detected_width: 16 };
    assert.deepEqual(aiEditedRecord(earlier, [{ id: 'a', to: '#111111' }]), { applied: [{ id: 'a', to: '#111111' }] });
    const sampled = { sample_path: 'vanilla/item/ruby.png', applied: [{ id: 'a', to: '#1' }, { id: 'b', to: '#2' }] };
    assert.deepEqual(aiEditedRecord(sampled, [{ id: 'b', to: '#3' }, { id: 'c', to: '#4' }]), {
      sample_path: 'vanilla/item/ruby.png',
      applied: [{ id: 'a', to: '#1' }, { id: 'b', to: '#3' }, { id: 'c', to: '#4' }],
    });
    assert.deepEqual(aiEditedRecord({ sample_path: '' }, []), { applied: [] });
    assert.deepEqual(aiEditedRecord('not a record', [{ id: 'x' }]), { applied: [{ id: 'x' }] });
  });

  test('a search reply is cut to what fits under the result cap, and says so', () => {
    const results = Array.from({ length: 200 }, (_, i) => ({ path: `vanilla/item/t${i}.png`, note: 'n'.repeat(200) }));
    const out = aiBoundedResults({ source: 'vanilla', category: 'item', query: '' }, results, 8000);
    assert.ok(jsonByteLength(out) <= 8000);
    assert.equal(out.truncated, true);
    assert.equal(out.count, out.results.length);
    assert.ok(out.results.length > 20);
    assert.deepEqual(out.results, results.slice(0, out.results.length));
    const small = aiBoundedResults({ source: 'vanilla' }, results.slice(0, 2), 8000);
    assert.deepEqual(small, { source: 'vanilla', count: 2, results: results.slice(0, 2) });
  });
});

describe('texture generation checks', () => {
  test('descriptions: control characters, white space, characters and bytes', () => {
    assert.equal(normaliseDescription(' a\u0000\u0007b\t\n c\u007f '), 'a b c');
    for (const [text, error] of [
      ['', /^description is required\./],
      ['a'.repeat(600), null],
      ['a'.repeat(601), /^description is too long\. It holds at most 600 bytes: a plain letter is one byte, while accented letters, symbols and emoji take two to four\.$/],
      // 300 characters, 600 bytes: the back end's limit is just met.
      ['é'.repeat(300), null],
      // 600 characters that the back end counts as 1200 bytes.
      ['é'.repeat(600), /^description is too long/],
      ['🙂'.repeat(151), /^description is too long/],
    ]) {
      const got = descriptionError(normaliseDescription(text));
      if (error === null) assert.equal(got, null, text.slice(0, 8));
      else assert.match(got, error);
    }
  });

  test('requested sizes come together and within 4 to 128', () => {
    for (const [args, out] of [
      [{}, { width: null, height: null }],
      [{ requested_width: null, requested_height: null }, { width: null, height: null }],
      [{ requested_width: 16, requested_height: '32' }, { width: 16, height: 32 }],
      [{ requested_width: 16 }, { error: 'requested_width and requested_height must be supplied together.' }],
      [{ requested_width: 3, requested_height: 16 }, { error: 'requested_width and requested_height must be integers from 4 to 128.' }],
      [{ requested_width: 16.5, requested_height: 16 }, { error: 'requested_width and requested_height must be integers from 4 to 128.' }],
      [{ requested_width: 129, requested_height: 16 }, { error: 'requested_width and requested_height must be integers from 4 to 128.' }],
    ]) assert.deepEqual(requestedSizeArgs(args), out, JSON.stringify(args));
  });

  test('a reply is accepted only within its limits and the size tolerance', () => {
    const op = 'op_0123456789abcdef';
    const good = { path: '/s/texture-1.png', operation_id: op, width: 16, height: 16, confidence: 0.9, visible_pixels: 100, colors: 5 };
    const sized = { width: 16, height: 16 };
    for (const [change, requested, ok] of [
      [{}, sized, true],
      [{ width: 20 }, sized, true],
      [{ width: 21 }, sized, false],
      [{ height: 12 }, sized, true],
      [{ height: 11 }, sized, false],
      [{ width: 80 }, { width: 64, height: 16 }, true],
      [{ width: 81 }, { width: 64, height: 16 }, false],
      [{ width: 40 }, { width: null, height: null }, true],
      [{ confidence: 0.57 }, {}, false],
      [{ confidence: 1 }, {}, true],
      [{ confidence: Number.NaN }, {}, false],
      [{ operation_id: 'other_0123456789abc' }, {}, false],
      [{ path: '' }, {}, false],
      [{ visible_pixels: 257 }, {}, false],
      [{ colors: 101 }, {}, false],
      [{ colors: 0 }, {}, false],
      [{ width: 3 }, {}, false],
      [{ width: '16' }, {}, false],
    ]) assert.equal(acceptGeneratedReply({ ...good, ...change }, op, requested), ok, JSON.stringify(change));
  });

  test('rejections keep a known code only with its own state, and a fitting diagnostic', () => {
    const diagnostic = { stage: 'grid_detect', reason: 'no_period', source_width: 1024, x_period: -1, occupancy: Infinity, near_white_share: 0.2, extra: 5 };
    assert.deepEqual(mapGenerationRejection({ code: 'texture_request_invalid', operation_state: 'not_started', message: 'name too long', diagnostic }), {
      code: 'texture_request_invalid', operation_state: 'not_started',
      error: 'The texture generation request could not start. No generation operation was started.',
      diagnostic: { stage: 'grid_detect', reason: 'no_period', source_width: 1024, near_white_share: 0.2 },
    });
    const unknown = { code: 'texture_operation_unknown', operation_state: 'unknown', error: GENERATION_ERRORS.texture_operation_unknown.message };
    for (const rejection of [
      { code: 'texture_request_invalid', operation_state: 'terminal', diagnostic },
      'texture_rate_limited', new Error('boom'), [{ code: 'texture_rate_limited', operation_state: 'not_started' }],
      { code: 'toString', operation_state: 'unknown' },
    ]) assert.deepEqual(mapGenerationRejection(rejection), unknown);
    for (const bad of [{ stage: 'Grid', reason: 'x' }, { stage: 'a', reason: 'b'.repeat(65) }, { stage: 'a' }, null]) {
      assert.equal(filterDiagnostic(bad), null);
    }
  });

  test('the run checks everything before it spends, and imports only an accepted image', async () => {
    const calls = [];
    let reply;
    const deps = {
      invoke: async (cmd, args) => {
        calls.push([cmd, args]);
        if (cmd === 'texture_generate') return reply;
        return {};
      },
      requireSession: () => {}, sessionArgs: (p, extra) => ({ modid: p.modid, ...extra }),
      findProjectTexture: async (_p, name) => (name === 'taken' ? { name } : null),
      beginLoading: () => 't', endLoading: () => {}, refreshResources: async () => {},
      writeRecord: async (...a) => calls.push(['record', a.slice(1)]), consoleLine: () => {}, addChange: (c) => calls.push(['chip', c.label]),
      isStale: () => false, uncertainMutationError: (e) => e,
      categoryArg: aiTextureCategoryArg, categoryError: aiTextureCategoryError, nameArg: aiNewTextureNameArg,
    };
    const project = { modid: 'm' };
    const op = 'op_0123456789abcdef';
    const base = { category: 'item', name: 'ruby', description: 'a red gem', operation_id: op };
    for (const [change, error] of [
      [{ operation_id: 'short' }, /^operation_id must be/],
      [{ name: 'taken' }, /^A texture named taken already exists/],
      [{ requested_width: 16 }, /supplied together/],
      [{ description: ' \n ' }, /^description is required/],
    ]) assert.match((await runGenerateTextureTool({ ...base, ...change }, project, deps)).error, error);
    assert.equal(calls.length, 0);

    reply = { path: '/s/texture-1.png', operation_id: op, width: 21, height: 16, confidence: 0.9, visible_pixels: 100, colors: 4 };
    const refused = await runGenerateTextureTool({ ...base, requested_width: 16, requested_height: 16 }, project, deps);
    assert.equal(refused.code, 'texture_conversion_failed');
    assert.deepEqual(calls.map((c) => c[0]), ['texture_generate']);
    assert.deepEqual(calls[0][1], { category: 'item', name: 'ruby', description: 'a red gem', operationId: op, requestedWidth: 16, requestedHeight: 16 });

    calls.length = 0;
    reply = { ...reply, width: 20 };
    const made = await runGenerateTextureTool({ ...base, requested_width: 16, requested_height: 16 }, project, deps);
    assert.deepEqual(made, { imported: true, category: 'item', name: 'ruby', width: 20, height: 16, method: 'original_generation', operation_id: op, mutated_domain: 'resources' });
    assert.deepEqual(calls, [
      ['texture_generate', calls[0][1]],
      ['import_texture', { modid: 'm', type: 'item', name: 'ruby', sourcePath: '/s/texture-1.png' }],
      ['record', ['ruby', { method: 'original_generation', requested_width: 16, requested_height: 16, detected_width: 20, detected_height: 16 }]],
      ['chip', '+1 Texture'],
    ]);
  });
});
