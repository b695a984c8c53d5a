// The page's modules form layers: a module never imports, directly or through
// others, the module that imports it. A cycle makes load order decide which
// bindings exist when a module's top level runs, and ties the layers together.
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
