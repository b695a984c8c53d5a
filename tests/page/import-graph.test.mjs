// The page's modules form layers: a module never imports, directly or through
// others, the module that imports it. A cycle makes load order decide which
// bindings exist when a module's top level runs, and ties the layers together.
// Each folder of src/ is one layer, and a module imports only from its own
// folder or from a layer below it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const SRC = fileURLToPath(new URL('../../src/', import.meta.url));

function moduleFiles(dir) {
  const out = [];
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...moduleFiles(full));
    else if (/\.m?js$/.test(entry.name)) out.push(full);
  }
  return out;
}

// Static imports and re-exports, and literal dynamic imports. Comments are
// blanked first so that an example in prose is not read as an edge.
const SPECIFIERS = [
  /(?:^|[;\s])import\s+(?:[\w$*{}\s,]+?\s+from\s+)?['"]([^'"]+)['"]/g,
  /(?:^|[;\s])export\s+(?:\*|\{[^}]*\})(?:\s+as\s+[\w$]+)?\s+from\s+['"]([^'"]+)['"]/g,
  /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g,
];

function stripComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`\\])\/\/.*$/gm, '$1');
}

function importGraph(root = SRC) {
  const graph = new Map();
  for (const file of moduleFiles(root)) {
    const text = stripComments(readFileSync(file, 'utf8'));
    const targets = new Set();
    for (const pattern of SPECIFIERS) {
      for (const match of text.matchAll(pattern)) {
        if (!match[1].startsWith('.')) continue;
        targets.add(path.resolve(path.dirname(file), match[1]));
      }
    }
    graph.set(file, [...targets]);
  }
  return graph;
}

// Every strongly connected group of two or more modules, or one that imports
// itself (Tarjan's algorithm), each as its modules' names under src/.
function importCycles(graph) {
  let index = 0;
  const stack = [];
  const info = new Map();
  const cycles = [];
  const visit = (v) => {
    info.set(v, { index, low: index, onStack: true });
    index += 1;
    stack.push(v);
    for (const w of graph.get(v) ?? []) {
      if (!graph.has(w)) continue;
      if (!info.has(w)) {
        visit(w);
        info.get(v).low = Math.min(info.get(v).low, info.get(w).low);
      } else if (info.get(w).onStack) {
        info.get(v).low = Math.min(info.get(v).low, info.get(w).index);
      }
    }
    if (info.get(v).low !== info.get(v).index) return;
    const group = [];
    let w;
    do {
      w = stack.pop();
      info.get(w).onStack = false;
      group.push(w);
    } while (w !== v);
    if (group.length > 1 || (graph.get(v) ?? []).includes(v)) cycles.push(group);
  };
  for (const v of graph.keys()) if (!info.has(v)) visit(v);
  return cycles.map((group) => group.map((file) => path.relative(SRC, file)).sort());
}

// Bottom to top. A module of a folder at one layer imports from its own folder
// and from the layers under it: never from above, nor from another folder of
// its layer, which would tie two areas together.
const LAYERS = Object.freeze([
  // shared state and pure helpers: sessions, registries, the catalogues,
  // read state, the desktop interface, JSON, DOM, sizes and texts
  ['base/', 0],
  // the window frame: the sub-windows and the page's own frame
  ['frame/', 1],
  // what draws into a window, given its window as an argument
  ['forms/', 2], ['code/', 2], ['console/', 2],
  // the element window: Save, field collection, Delete
  ['element/', 3],
  // the views
  ['editor/', 4], ['assistant/', 4], ['hero/', 4], ['settings/', 4], ['projects/', 4], ['account/', 4], ['installer/', 4],
  // the pages' entry modules, which wire the views
  ['main.js', 5], ['installer.js', 5],
]);

const placeOf = (name, layers) => layers.find(([place]) => (place.endsWith('/') ? name.startsWith(place) : name === place)) ?? null;

// Each import that breaks the layers, as "importer → imported (why)", and
// each module that has no place in them.
function layerViolations(graph, layers = LAYERS, root = SRC) {
  const problems = [];
  for (const [file, targets] of graph) {
    const name = path.relative(root, file);
    const from = placeOf(name, layers);
    if (!from) {
      problems.push(`${name} has no place in the layers`);
      continue;
    }
    for (const target of targets) {
      if (!graph.has(target)) continue;
      const imported = path.relative(root, target);
      const to = placeOf(imported, layers);
      if (!to || to[0] === from[0]) continue;
      if (to[1] > from[1]) problems.push(`${name} → ${imported} (layer ${from[1]} imports layer ${to[1]} above it)`);
      else if (to[1] === from[1]) problems.push(`${name} → ${imported} (two folders of layer ${from[1]})`);
    }
  }
  return problems.sort();
}

test('no module of the page imports its own importer', () => {
  const graph = importGraph();
  assert.ok(graph.size > 20, 'the page modules were found');
  const cycles = importCycles(graph);
  assert.equal(cycles.length, 0, `import cycles:\n${cycles.map((c) => `  ${c.join(' → ')}`).join('\n')}`);
});

test('the cycle check names each cycle and only the modules in it', () => {
  const g = new Map([
    ['/a', ['/b']], ['/b', ['/c']], ['/c', ['/a', '/d']], ['/d', []], ['/e', ['/e']], ['/f', ['/d']],
  ]);
  const names = importCycles(g).map((c) => c.map((n) => path.basename(n)));
  assert.deepEqual(names.sort(), [['a', 'b', 'c'], ['e']]);
});

test('every module of the page has its layer and imports only from its folder or below', () => {
  const problems = layerViolations(importGraph());
  assert.deepEqual(problems, [], `imports against the layers:\n${problems.map((p) => `  ${p}`).join('\n')}`);
});

test('the layer check names both modules of an import against the layers', () => {
  const layers = [['low/', 0], ['mid/', 1], ['side/', 1], ['top.js', 2]];
  const cases = [
    ['down and within a folder', { 'mid/a.js': ['low/b.js', 'mid/c.js'], 'top.js': ['mid/a.js', 'side/d.js'] }, []],
    ['up', { 'low/b.js': ['mid/a.js'] }, ['low/b.js → mid/a.js (layer 0 imports layer 1 above it)']],
    ['up past a layer', { 'low/b.js': ['top.js'] }, ['low/b.js → top.js (layer 0 imports layer 2 above it)']],
    ['sideways', { 'mid/a.js': ['side/d.js'] }, ['mid/a.js → side/d.js (two folders of layer 1)']],
    ['a module with no place', { 'loose.js': ['low/b.js'] }, ['loose.js has no place in the layers']],
  ];
  const every = ['low/b.js', 'mid/a.js', 'mid/c.js', 'side/d.js', 'top.js', 'loose.js'];
  for (const [name, edges, expected] of cases) {
    const graph = new Map(every.filter((m) => m !== 'loose.js' || edges[m])
      .map((m) => [path.join('/r', m), (edges[m] ?? []).map((t) => path.join('/r', t))]));
    assert.deepEqual(layerViolations(graph, layers, '/r'), expected, name);
  }
});
