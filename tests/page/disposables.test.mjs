// The one store of clean-up steps that windows, their controls and the
// project sessions share: which steps run, in which order, and what a
// failing step leaves undone. A pure module, run in node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { createDisposables } from '../../src/base/disposables.js';

// Runs `script` against a fresh store; gives what ran, per run, and what
// was logged.
function play(options, script) {
  const store = createDisposables(options);
  const ran = [];
  const logged = [];
  const original = console.error;
  console.error = (...args) => logged.push(args.map(String).join(' '));
  try {
    script(store, (name, effect) => (detail) => {
      ran.push(detail === undefined ? name : `${name}:${detail}`);
      effect?.(store);
    });
  } finally {
    console.error = original;
  }
  return { ran, logged, size: store.size };
}

test('steps run newest first, with what the owner passes, and a store empties unless lasting', () => {
  for (const [what, options, script, ran, size] of [
    ['a window closes', {}, (s, step) => { s.add(step('gesture')); s.add(step('dropdown')); s.add(step('preview')); s.dispose(); s.dispose(); },
      ['preview', 'dropdown', 'gesture'], 0],
    ['a session ends twice', { lasting: true }, (s, step) => { s.add(step('editor')); s.add(step('hero')); s.dispose('a'); s.dispose('b'); },
      ['hero:a', 'editor:a', 'hero:b', 'editor:b'], 2],
    ['a step added while they run', {}, (s, step) => { s.add(step('first', (st) => st.add(step('late')))); s.dispose(); s.dispose(); },
      ['first', 'late'], 0],
    ['a lasting store gains a step while it runs', { lasting: true },
      (s, step) => { s.add(step('first', (st) => { if (st.size === 1) st.add(step('late')); })); s.dispose(1); s.dispose(2); },
      ['first:1', 'late:2', 'first:2'], 2],
    ['nothing added', {}, (s) => s.dispose(), [], 0],
  ]) {
    const outcome = play(options, script);
    assert.deepEqual(outcome.ran, ran, what);
    assert.equal(outcome.size, size, `${what}: steps kept`);
    assert.deepEqual(outcome.logged, [], `${what}: nothing logged`);
  }
});

test('a step that throws is logged under the store\'s label and the others still run', () => {
  const { ran, logged, size } = play({ label: '[windows] a window clean-up step' }, (s, step) => {
    s.add(step('gesture'));
    s.add(step('broken', () => { throw new Error('detached'); }));
    s.add(step('preview'));
    s.dispose();
  });
  assert.deepEqual(ran, ['preview', 'broken', 'gesture']);
  assert.equal(size, 0);
  assert.deepEqual(logged, ['[windows] a window clean-up step failed: Error: detached']);
});

test('a step that is not a function is refused when it is added', () => {
  const store = createDisposables({ label: '[projects] a session reset step' });
  for (const bad of [undefined, null, 'close', {}]) {
    assert.throws(() => store.add(bad), { name: 'TypeError', message: '[projects] a session reset step must be a function' });
  }
  assert.equal(store.size, 0);
});
