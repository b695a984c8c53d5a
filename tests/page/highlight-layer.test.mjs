// Case table for where the code editor's drawn highlight lines go after an
// edit: a line ahead of the change keeps its place, one after it moves by
// the lines the change added or took, one the change touched is drawn anew;
// a line kept wrongly would show another line's colours.
// A pure function, run in node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { linesMoved } from '../../src/code/highlight-layer.js';
import { lineStarts } from '../../src/code/java-syntax.js';

const lines = (...rows) => rows.join('\n');

test('where each drawn line goes after an edit', () => {
  for (const [what, before, after, moved] of [
    ['a letter typed in line 1', lines('a', 'b', 'c', 'd'), lines('a', 'bx', 'c', 'd'), [0, -1, 2, 3]],
    ['a line added after line 0', lines('a', 'b', 'c'), lines('a', 'new', 'b', 'c'), [0, -1, 3]],
    ['two lines pasted into line 1', lines('a', 'b', 'c', 'd'), lines('a', 'b1', 'b2', 'b3', 'c', 'd'), [0, -1, 4, 5]],
    // The change is read as the span between what stayed ahead and behind,
    // which may take in a line it left as it was: that line is drawn anew.
    ['line 1 removed', lines('a', 'b', 'c', 'd'), lines('a', 'c', 'd'), [0, -1, -1, 2]],
    ['lines 1 and 2 joined', lines('a', 'b', 'c', 'd'), lines('a', 'bc', 'd'), [0, -1, -1, 2]],
    ['a line typed at the end', lines('a', 'b'), lines('a', 'b', 'c'), [0, -1]],
    ['the first line changed', lines('a', 'b', 'c'), lines('z', 'b', 'c'), [-1, 1, 2]],
    ['nothing changed', lines('a', 'b'), lines('a', 'b'), [0, -1]],
    ['everything replaced', lines('a', 'b', 'c'), 'q', [-1, -1, -1]],
  ]) {
    const map = linesMoved(before, lineStarts(before), after, lineStarts(after));
    assert.deepEqual(lineStarts(before).map((_, line) => map(line)), moved, what);
  }
});

test('nothing drawn yet: every line is drawn anew', () => {
  const map = linesMoved(null, [0], 'a\nb', lineStarts('a\nb'));
  assert.deepEqual([0, 1, 5].map(map), [-1, -1, -1]);
});
