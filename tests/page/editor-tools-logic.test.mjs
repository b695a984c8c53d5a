// Case tables for the pure parts of the resources view, the game console and
// the cloud backups row: run in node without a browser.
process.env.TZ = 'UTC';

import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { backupDoneMessage, formatBackupBytes, formatBackupDate } from '../../src/settings/backups.js';
import {
  ANY_CATEGORY, baseNameWithout, fileNameOf, pendingSelectionFor, previewSource, readResourceLists, resourceCards,
} from '../../src/editor/resource-lists.js';
import { launchTargetOrder, targetVersionLabel } from '../../src/console/console.js';

describe('backup sizes and dates', () => {
  const sizes = [
    [0, '1 KB'],
    [1, '1 KB'],
    [511, '1 KB'],
    [1536, '2 KB'],
    [2047, '2 KB'],
    [2048, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.00 MB'],
    [1572864, '1.50 MB'],
    [10 * 1048576 + 5243, '10.01 MB'],
    ['2048', '2 KB'],
    [undefined, '1 KB'],
    ['lots', '1 KB'],
    [-4096, '1 KB'],
    [Infinity, '1 KB'],
  ];
  for (const [bytes, shown] of sizes) {
    test(`${String(bytes)} bytes show as ${shown}`, () => assert.equal(formatBackupBytes(bytes), shown));
  }

  const dates = [
    [1709596800, 'Mar 5'],
    [1709683199, 'Mar 5'],
    [undefined, 'Jan 1'],
    [null, 'Jan 1'],
    ['1709596800', 'Mar 5'],
    ['soon', ''],
    [1e20, ''],
  ];
  for (const [seconds, shown] of dates) {
    test(`${String(seconds)} shows as "${shown}"`, () => assert.equal(formatBackupDate(seconds), shown));
  }

  const done = [
    [{ files: 12, size_bytes: 2048, sounds_transcoded: 1 }, 'Backed up 12 files (2 KB), 1 big sound shrunk for storage.'],
    [{ files: 12, size_bytes: 2048, sounds_transcoded: 0 }, 'Backed up 12 files (2 KB).'],
    [{ files: 12, size_bytes: 2048, sounds_transcoded: 3 }, 'Backed up 12 files (2 KB), 3 big sounds shrunk for storage.'],
    [{ size_bytes: 1572864 }, 'Backed up ? files (1.50 MB).'],
    [null, 'Backed up ? files (1 KB).'],
  ];
  for (const [reply, message] of done) {
    test(message, () => assert.equal(backupDoneMessage(reply), message));
  }
});

describe('resource previews accept only image types', () => {
  const cases = [
    ['png', { data: 'iVBORw0KGgo=', mime: 'image/png' }, 'data:image/png;base64,iVBORw0KGgo='],
    ['no type counts as png', { data: 'iVBORw0KGgo=' }, 'data:image/png;base64,iVBORw0KGgo='],
    ['jpeg', { data: '/9j/4AAQ', mime: 'image/jpeg' }, 'data:image/jpeg;base64,/9j/4AAQ'],
    ['gif in capitals', { data: 'R0lGOD', mime: 'IMAGE/GIF' }, 'data:image/gif;base64,R0lGOD'],
    ['webp', { data: 'UklGRg==', mime: 'image/webp' }, 'data:image/webp;base64,UklGRg=='],
    ['svg can carry script', { data: 'PHN2Zz4=', mime: 'image/svg+xml' }, null],
    ['html', { data: 'PGI+', mime: 'text/html' }, null],
    ['a type with parameters', { data: 'iVBO', mime: 'image/png;charset=x' }, null],
    ['a type that is no text', { data: 'iVBO', mime: 7 }, null],
    ['data that is not base64', { data: 'iVBO";onerror=x', mime: 'image/png' }, null],
    ['no data', { mime: 'image/png' }, null],
    ['empty data', { data: '', mime: 'image/png' }, null],
    ['no answer', null, null],
  ];
  for (const [name, answer, source] of cases) {
    test(name, () => assert.equal(previewSource(answer), source));
  }
});

describe('names from chosen files', () => {
  const cases = [
    ['C:\\Art\\My Ruby.PNG', '.png', 'My Ruby'],
    ['/home/ada/art/stone.png', '.png', 'stone'],
    ['/home/ada/art/stone.png.bak', '.png', 'stone.png.bak'],
    ['chime.OGG', '.ogg', 'chime'],
    ['/sounds/dir.ogg/chime', '.ogg', 'chime'],
  ];
  for (const [path, extension, name] of cases) {
    test(`${path} -> ${name}`, () => assert.equal(baseNameWithout(path, extension), name));
  }
  test('a model keeps its whole file name', () => {
    assert.equal(fileNameOf('D:\\models\\Big Crab.geo.json'), 'Big Crab.geo.json');
  });
});

describe('resource list answers', () => {
  const good = [{ textures: [{ name: 'ruby', type: 'item', path: 'a/ruby.png' }] }, { sounds: [] }, { models: [{ name: 'Big  Crab.json', path: 'm' }] }];
  test('models get a value with runs of blanks made one underscore', () => {
    assert.deepEqual(readResourceLists(...good).models, [{ value: 'big_crab.json', label: 'Big  Crab.json', path: 'm' }]);
  });
  const refused = [
    ['a list missing', [good[0], {}, good[2]], 'The resource list was malformed.'],
    ['a model with a blank name', [good[0], good[1], { models: [{ name: '  ' }] }], 'The resource list contained a malformed entry.'],
    ['an entry without a name', [{ textures: [{ type: 'item' }] }, good[1], good[2]], 'The resource list contained a malformed entry.'],
    ['an entry that is no object', [good[0], { sounds: ['chime'] }, good[2]], 'The resource list contained a malformed entry.'],
  ];
  for (const [name, answers, message] of refused) {
    test(`${name} is refused whole`, () => assert.throws(() => readResourceLists(...answers), { message }));
  }
});

describe('the cards of a resources tab', () => {
  const registry = {
    textures: [{ name: 'ruby', type: 'item', path: 't/ruby.png' }, { name: 'ore', type: 'block', path: 't/ore.png' }],
    models: [{ value: 'crab', label: 'Crab', path: 'm/crab.json' }, { value: 'bare', label: '', path: '' }],
    sounds: [{ name: 'chime', category: 'block' }],
  };
  const names = (cards) => cards.map((card) => `${card.kind}:${card.name}`);
  const cases = [
    ['all: textures, then models, then sounds', 'all', null, ['texture:ruby', 'texture:ore', 'model:Crab', 'model:bare', 'sound:chime']],
    ['textures only', 'texture', null, ['texture:ruby', 'texture:ore']],
    ['a model with no label shows its value', 'model', null, ['model:Crab', 'model:bare']],
    ['sounds only', 'sound', null, ['sound:chime']],
    ['a field waiting for item textures sees only those', 'texture', 'item', ['texture:ruby']],
    ['the wait narrows textures only', 'all', 'block', ['texture:ore', 'model:Crab', 'model:bare', 'sound:chime']],
    ['a category with no textures', 'texture', 'armor', []],
  ];
  for (const [name, filter, selectType, expected] of cases) {
    test(name, () => assert.deepEqual(names(resourceCards(registry, filter, selectType)), expected));
  }
  test('a texture card carries its category and path for the field it completes', () => {
    assert.deepEqual(resourceCards(registry, 'texture', 'item'), [{ kind: 'texture', name: 'ruby', category: 'item', path: 't/ruby.png' }]);
  });
});

describe('the texture selection a card completes', () => {
  const cases = [
    ['the field of that category', [['item', 'I'], [ANY_CATEGORY, 'A'], ['block', 'B']], 'item', 'I'],
    ['else one of any category', [[ANY_CATEGORY, 'A'], ['block', 'B']], 'item', 'A'],
    ['else one for blocks', [['block', 'B']], 'entity', 'B'],
    ['none for another category', [['item', 'I']], 'entity', undefined],
    ['none waiting', [], 'block', undefined],
  ];
  for (const [name, waiting, category, expected] of cases) {
    test(name, () => assert.equal(pendingSelectionFor(new Map(waiting), category), expected));
  }
});

describe('launch picker order', () => {
  const cases = [
    ['no last choice: by id', ['neoforge-1.21.1', 'fabric-1.21.1', 'forge-1.20.1'], undefined, ['fabric-1.21.1', 'forge-1.20.1', 'neoforge-1.21.1']],
    ['the last choice first', ['neoforge-1.21.1', 'fabric-1.21.1', 'forge-1.20.1'], 'neoforge-1.21.1', ['neoforge-1.21.1', 'fabric-1.21.1', 'forge-1.20.1']],
    ['a last choice no longer a target', ['neoforge-1.21.1', 'fabric-1.21.1'], 'quilt-1.20', ['fabric-1.21.1', 'neoforge-1.21.1']],
  ];
  for (const [name, targets, last, order] of cases) {
    test(name, () => assert.deepEqual(launchTargetOrder(targets, last), order));
  }
  test('the version is the engine\'s game version, else the id after its first dash', () => {
    assert.equal(targetVersionLabel('fabric-1.21.1', { mcversion: '1.21.1 (Tricky)' }), '1.21.1 (Tricky)');
    assert.equal(targetVersionLabel('neoforge-1.21-rc1', undefined), '1.21-rc1');
    assert.equal(targetVersionLabel('custom', {}), 'custom');
  });
});
