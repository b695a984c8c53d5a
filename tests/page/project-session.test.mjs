// Case tables for the project-session module and the safe workspace text:
// pure functions, run in node without a browser.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  createProjectSessionCoordinator,
  errorMessage,
  resolveCreatedProject,
  sameProjectIdentity,
  staleProjectError,
  staleProjectListError,
  uncertainMutationError,
  uniqueProjectIdentity,
} from '../../src/base/project-session.js';
import { safeWorkspaceError } from '../../src/base/safe-text.js';
import { modIdFromName, packagePartFromName } from '../../src/base/project-names.js';

describe('project identity', () => {
  const cases = [
    ['same mod id and folder', { modid: 'a', folder: '/w/a' }, { modid: 'a', folder: '/w/a' }, true],
    ['folders differing only in case', { modid: 'a', folder: '/w/A' }, { modid: 'a', folder: '/w/a' }, false],
    ['absent folder counts as empty', { modid: 'a' }, { modid: 'a', folder: '' }, true],
    ['numbers compare as text', { modid: 7, folder: '' }, { modid: '7' }, true],
    ['different mod ids', { modid: 'a', folder: 'f' }, { modid: 'b', folder: 'f' }, false],
    ['one side absent', null, { modid: 'a' }, false],
  ];
  for (const [name, left, right, expected] of cases) {
    test(name, () => assert.equal(sameProjectIdentity(left, right), expected));
  }
});

describe('resolveCreatedProject', () => {
  const listed = [
    { modid: 'one', folder: '/w/one' },
    { modid: 'dup', folder: '/w/dup1' },
    { modid: 'dup', folder: '/w/dup2' },
    { modid: 'solo', folder: '/elsewhere/solo' },
  ];
  const cases = [
    ['exact identity', listed, { modid: 'one', folder: '/w/one' }, {}, listed[0]],
    ['empty mod id gives none', listed, { modid: '', folder: '/w/one' }, { allowUniqueModidFallback: true }, null],
    ['other folder, no fallback', listed, { modid: 'solo', folder: '/w/solo' }, {}, null],
    ['other folder, fallback to the one mod id', listed, { modid: 'solo', folder: '/w/solo' }, { allowUniqueModidFallback: true }, listed[3]],
    ['fallback with two owners of the mod id', listed, { modid: 'dup', folder: '/w/x' }, { allowUniqueModidFallback: true }, null],
    ['no folder without fallback', listed, { modid: 'one' }, {}, null],
    ['a list that is not a list', { modid: 'one' }, { modid: 'one', folder: '/w/one' }, { allowUniqueModidFallback: true }, null],
  ];
  for (const [name, projects, created, options, expected] of cases) {
    test(name, () => assert.equal(resolveCreatedProject(projects, created, options), expected));
  }
});

describe('uniqueProjectIdentity', () => {
  const forty = 'abcdefghij'.repeat(4);
  const cases = [
    ['free request kept', [], { modid: 'my_mod', name: 'My Mod' }, { modid: 'my_mod', name: 'My Mod' }],
    ['mod id and name taken by different projects, case folded',
      [{ modid: 'my_mod', name: 'x' }, { modid: 'y', name: 'MY MOD' }], { modid: 'my_mod', name: 'My Mod' },
      { modid: 'my_mod_2', name: 'My Mod 2' }],
    ['defaults for blanks', [], { modid: '  ', name: '' }, { modid: 'ai_mod', name: 'AI Mod' }],
    ['only the name taken moves both on', [{ modid: 'z', name: 'ai mod' }, { modid: 'ai_mod_2', name: 'q' }], {},
      { modid: 'ai_mod_3', name: 'AI Mod 3' }],
    ['a free 40-character id is cut to 32', [], { modid: forty, name: 'N' }, { modid: forty.slice(0, 32), name: 'N' }],
    ['a taken cut id gives 30 characters and _2', [{ modid: forty.slice(0, 32) }], { modid: forty, name: 'N' },
      { modid: forty.slice(0, 30) + '_2', name: 'N 2' }],
    ['a long name stays within 60', [{ name: 'n'.repeat(60) }], { modid: 'm', name: 'n'.repeat(70) },
      { modid: 'm_2', name: 'n'.repeat(58) + ' 2' }],
  ];
  for (const [name, projects, requested, expected] of cases) {
    test(name, () => assert.deepEqual(uniqueProjectIdentity(projects, requested), expected));
  }
  test('every index taken', () => {
    const projects = [{ modid: 'm', name: 'n' }];
    for (let i = 2; i <= 9999; i += 1) projects.push({ modid: `m_${i}`, name: `x${i}` });
    assert.throws(() => uniqueProjectIdentity(projects, { modid: 'm', name: 'n' }), { message: 'No unique project identity is available.' });
  });
});

describe('session coordinator', () => {
  test('epochs grow by one on every activate and invalidate', () => {
    const sessions = createProjectSessionCoordinator();
    assert.equal(sessions.current(), null);
    const a = sessions.activate({ modid: 'a', folder: '/w/a' });
    assert.equal(a.epoch, 1);
    assert.ok(sessions.isCurrent(a));
    sessions.invalidate();
    assert.equal(sessions.current(), null);
    assert.equal(sessions.isCurrent(a), false);
    const again = sessions.activate({ modid: 'a', folder: '/w/a' });
    assert.equal(again.epoch, 3);
    assert.ok(sameProjectIdentity(a, again), 'same project');
    assert.notEqual(again, a, 'but a different session');
    assert.equal(sessions.isCurrent(a), false, 'the earlier opening stays stale');
    const b = sessions.activate({ modid: 'b' });
    assert.equal(sessions.isCurrent(again), false, 'activating another project supersedes at once');
    assert.ok(sessions.isCurrent(b));
    assert.equal(sessions.isCurrent(null), false);
    assert.equal(sessions.isCurrent({ ...b }), false, 'a copy is not the session');
  });

  const recordCases = [
    ['absent fields become empty', {}, { modid: '', folder: '', generator: '', mod_elements_package: '', targets: [], primaryGenerator: '' }],
    ['targets as text, empty dropped; primary from generator',
      { modid: 'm', generator: 'neoforge-1.21.1', targets: ['fabric-1.21.1', '', null, 5] },
      { modid: 'm', folder: '', generator: 'neoforge-1.21.1', mod_elements_package: '', targets: ['fabric-1.21.1', '5'], primaryGenerator: 'neoforge-1.21.1' }],
    ['targets not a list', { targets: '["a","b"]', primary_generator: 'p' },
      { modid: '', folder: '', generator: '', mod_elements_package: '', targets: [], primaryGenerator: 'p' }],
  ];
  for (const [name, project, expected] of recordCases) {
    test(`session record: ${name}`, () => {
      const session = createProjectSessionCoordinator().activate(project);
      const { epoch, ...fields } = session;
      assert.equal(epoch, 1);
      assert.deepEqual({ ...fields, targets: [...fields.targets] }, expected);
      assert.ok(Object.isFrozen(session));
      assert.throws(() => { 'use strict'; session.modid = 'x'; });
    });
  }
});

describe('errors', () => {
  test('staleness codes and texts', () => {
    assert.equal(staleProjectError().code, 'STALE_PROJECT_SESSION');
    assert.equal(staleProjectError().message, 'Project session changed.');
    assert.equal(staleProjectListError().code, 'STALE_PROJECT_LIST');
    assert.equal(staleProjectListError().message, 'Project list refresh was superseded.');
  });
  const messages = [
    ['a rejection text', 'backend error: boom', 'backend error: boom'],
    ['an error message', new Error('nope'), 'nope'],
    ['an error without message', new Error(''), 'Error'],
    ['a number', 42, '42'],
  ];
  for (const [name, error, expected] of messages) test(`errorMessage: ${name}`, () => assert.equal(errorMessage(error), expected));
  test('uncertainMutationError marks objects in place and wraps texts', () => {
    const original = new Error('x');
    assert.equal(uncertainMutationError(original, 'elements'), original);
    assert.equal(original.mutatedDomain, 'elements');
    const wrapped = uncertainMutationError('backend error: y', 'resources');
    assert.ok(wrapped instanceof Error);
    assert.equal(wrapped.message, 'backend error: y');
    assert.equal(wrapped.mutatedDomain, 'resources');
  });
});

describe('safe workspace text', () => {
  const base241 = 'a'.repeat(241);
  const cases = [
    ['a Windows path of five segments in parentheses',
      'Failed to create Minecraft data directory: (C:\\Users\\Ada\\AppData\\Roaming\\velMoraAI)',
      'Failed to create Minecraft data directory: (the workspace)'],
    ['the engine name in capitals', 'MCREATOR could not start', 'mod engine could not start'],
    ['the engine name inside a word', 'net.mcreator.Launcher died', 'net.mod engine.Launcher died'],
    ['a single segment stays', 'missing \\name here', 'missing \\name here'],
    ['a Windows path with dotted folders', 'Failed: C:\\Users\\Ada\\AppData\\Roaming\\.velMoraAI\\minecraft\\my_mod.',
      'Failed: the workspace.'],
    ['a POSIX path', 'io error: /home/ada/.velMoraAI/minecraft/x: denied', 'io error: the workspace: denied'],
    ['a lower-case drive letter', 'bad c:/a/b', 'bad the workspace'],
    ['an address with a path is replaced whole', 'fetch https://cdn.example.com/v1/runtime.zip failed',
      'fetch the workspace failed'],
    ['a file address', 'open file:///tmp/x failed', 'open the workspace failed'],
    ['white space collapsed', '  a \n\t b  ', 'a b'],
    ['no text at all', undefined, 'The workspace could not be opened.'],
    ['an empty text', '   ', 'The workspace could not be opened.'],
    ['an error object', new Error('mcreator: /a/b'), 'mod engine: the workspace'],
    ['241 characters', base241, 'a'.repeat(237) + '…'],
    ['240 characters stay', 'b'.repeat(240), 'b'.repeat(240)],
  ];
  for (const [name, input, expected] of cases) test(name, () => assert.equal(safeWorkspaceError(input), expected));
  test('the cut text is 238 characters long', () => assert.equal(Array.from(safeWorkspaceError(base241)).length, 238));
});

describe('names from the display name', () => {
  const cases = [
    ['My Cool Mod!', 'my_cool_mod', 'mycoolmod'],
    ['Épée Mod', 'pe_mod', 'pemod'],
    ['  Medieval   Weapons & Armor ', 'medieval_weapons__armor', 'medievalweaponsarmor'],
    // A Java package part and a mod id must begin with a letter.
    ['1000 Swords', 'mod_1000_swords', 'mod1000swords'],
    ['_Hidden', 'hidden', 'hidden'],
    ['!!!', '', ''],
  ];
  for (const [name, modid, part] of cases) {
    test(JSON.stringify(name), () => {
      assert.equal(modIdFromName(name), modid);
      assert.equal(packagePartFromName(name), part);
    });
  }
});
