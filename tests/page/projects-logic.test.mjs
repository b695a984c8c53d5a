// Case tables for the names of the engine's generators as the project list,
// the element cards and the launch picker show them, and for what the New
// Project dialog asks the back end to create: pure modules, run in node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  formatGeneratorLabel,
  generatorAccentClass,
  generatorLabelList,
  loaderLabelOf,
} from '../../src/base/generator-labels.js';
import { createProjectArgs } from '../../src/projects/new-project.js';

// What the engine listed: a flavour and a game version that differ from
// what the id says, so a label read from the id alone shows.
const cache = new Map([
  ['neoforge-26.1.2', { id: 'neoforge-26.1.2', flavor: 'neoforge', mcversion: '26.1.2' }],
  ['odd-1.0', { id: 'odd-1.0', flavor: 'fabric', mcversion: '1.21.4' }],
  ['quilt-1.20', { id: 'quilt-1.20' }],
]);

test('a generator id as the project list shows it', () => {
  for (const [id, label, accent] of [
    ['neoforge-26.1.2', 'neoforge · 26.1.2', 'accent-neoforge'],
    ['forge-1.20.1', 'forge · 1.20.1', 'accent-forge'],
    ['fabric-1.21.4-beta', 'fabric · 1.21.4-beta', 'accent-fabric'],
    ['Quilt-1.20', 'Quilt · 1.20', 'accent-quilt'],
    ['  forge-1.20.1  ', 'forge · 1.20.1', ''],
    ['custom', 'custom', ''],
    ['', '', ''],
    [null, '', ''],
    [undefined, '', ''],
  ]) {
    assert.equal(formatGeneratorLabel(id), label, `label of ${JSON.stringify(id)}`);
    assert.equal(generatorAccentClass(id), accent, `accent of ${JSON.stringify(id)}`);
  }
});

test('a loader name, from what the engine listed before the id', () => {
  for (const [id, known, loader] of [
    ['neoforge-26.1.2', cache, 'NeoForge'],
    ['forge-1.20.1', cache, 'Forge'],
    ['odd-1.0', cache, 'Fabric'],
    ['odd-1.0', new Map(), 'Odd'],
    ['quilt-1.20', cache, 'Quilt'],
    ['FABRIC', new Map(), 'Fabric'],
    ['', new Map(), ''],
  ]) {
    assert.equal(loaderLabelOf(id, known), loader, `loader of ${id}`);
  }
});

test('targets listed as loader and game version', () => {
  for (const [ids, list] of [
    [['neoforge-26.1.2', 'odd-1.0'], 'NeoForge 26.1.2, Fabric 1.21.4'],
    [['forge-1.20.1'], 'Forge 1.20.1'],
    [['quilt-1.20'], 'Quilt 1.20'],
    [['plain'], 'Plain plain'],
    [[], ''],
    ['forge-1.20.1', ''],
    [null, ''],
  ]) {
    assert.equal(generatorLabelList(ids, cache), list, `list of ${JSON.stringify(ids)}`);
  }
});

test('the dialog\'s values as create_project receives them', () => {
  const typed = {
    modid: ' ruby_mod ', name: ' Ruby Mod ', description: ' Gems. ', version: ' 2.0 ', author: ' Ann ',
    license: 'GPL-3.0', package: ' org.ann.ruby ', folder: ' /home/ann/mods ',
  };
  const defaults = { modid: 'ruby_mod', name: 'Ruby Mod', description: '', version: '1.0.0', author: 'Velmora AI',
    license: 'MIT', mod_elements_package: 'com.velmoraai.ruby_mod' };
  for (const [what, values, ticked, args] of [
    ['typed, one target', { ...typed }, ['forge-1.20.1'], {
      modid: 'ruby_mod', name: 'Ruby Mod', description: 'Gems.', version: '2.0', author: 'Ann', license: 'GPL-3.0',
      generator: 'forge-1.20.1', mod_elements_package: 'org.ann.ruby', folder: '/home/ann/mods' }],
    ['blank fields', { modid: 'ruby_mod', name: 'Ruby Mod', version: '  ', author: '', package: ' ', folder: ' ' },
      ['forge-1.20.1'], { ...defaults, generator: 'forge-1.20.1' }],
    ['fields the page lacks', { modid: 'ruby_mod', name: 'Ruby Mod' }, [], { ...defaults, generator: '' }],
    ['two targets, the default among them', { modid: 'ruby_mod', name: 'Ruby Mod' }, ['fabric-1.21.4', 'neoforge-26.1.2'],
      { ...defaults, generator: 'neoforge-26.1.2', targets: ['fabric-1.21.4', 'neoforge-26.1.2'], primary_generator: 'neoforge-26.1.2' }],
    ['two targets, the first ticked leads', { modid: 'ruby_mod', name: 'Ruby Mod' }, ['fabric-1.21.4', 'forge-1.20.1'],
      { ...defaults, generator: 'fabric-1.21.4', targets: ['fabric-1.21.4', 'forge-1.20.1'], primary_generator: 'fabric-1.21.4' }],
    ['the chosen primary leads', { modid: 'ruby_mod', name: 'Ruby Mod', primary: 'forge-1.20.1' }, ['neoforge-26.1.2', 'forge-1.20.1'],
      { ...defaults, generator: 'forge-1.20.1', targets: ['neoforge-26.1.2', 'forge-1.20.1'], primary_generator: 'forge-1.20.1' }],
  ]) {
    assert.deepEqual(createProjectArgs(values, new Set(ticked)), args, what);
  }
});
