// Case tables for what the set-up page says about its installation: the
// rows a progress event changes, the row a failed run stopped at, and the
// summary. A pure module, run in node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { failedRowText, firstLine, megabytes, progressRows, shortcutSummary } from '../../src/installer/texts.js';

test('the rows a progress event changes', () => {
  for (const [payload, rows] of [
    [{ component: 'minecraft', percent: 40 }, []],
    [{ component: 'minecraft', percent: 85 }, [['comp-minecraft', 'Ayiklaniyor...']]],
    [{ component: 'minecraft', percent: '99' }, [['comp-minecraft', 'Ayiklaniyor...']]],
    [{ component: 'minecraft', percent: 100 }, [['comp-minecraft', 'Hazir ✓', 'status-success', 'Dosyalar hazirlandi']]],
    [{ component: 'minecraft' }, []],
    [{ component: 'java', message: 'Java 25 indiriliyor' }, [['comp-java', 'Hazirlaniyor...', 'status-loading', 'Java 25 indiriliyor']]],
    [{ component: 'java' }, [['comp-java', 'Hazirlaniyor...', 'status-loading', '']]],
    [{ component: 'all', percent: 100 }, [['comp-java', 'Hazir ✓', 'status-success', 'Java 25 uyumlu']]],
    [{ component: 'shortcut' }, []],
    [{}, []],
  ]) {
    assert.deepEqual(progressRows(payload), rows, JSON.stringify(payload));
  }
});

test('the row a failed run stopped at, the summary and the sizes', () => {
  for (const [row, was, text] of [
    ['comp-minecraft', 'Indiriliyor...', 'Indirilemedi'],
    ['comp-minecraft', 'Ayiklaniyor...', 'Ayiklanamadi'],
    ['comp-java', 'Bekleniyor', 'Kurulamadi'],
    ['comp-java', 'Hazirlaniyor...', 'Kurulamadi'],
  ]) {
    assert.equal(failedRowText(row, was), text, `${row} at ${was}`);
  }
  for (const [shortcut, summary] of [
    [{}, 'Atlandi'],
    [{ created: true }, 'Olusturuldu ✓'],
    [{ failure: 'no desktop folder' }, 'Olusturulamadi: no desktop folder'],
  ]) {
    assert.equal(shortcutSummary(shortcut), summary, JSON.stringify(shortcut));
  }
  assert.deepEqual([54811676, 0, 1048576 * 1.25].map(megabytes), ['52.3', '0.0', '1.3']);
  assert.equal(firstLine('  no desktop folder  \nat create_desktop_shortcut'), 'no desktop folder');
});
