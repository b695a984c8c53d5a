// Case tables for how a one-shot build ends on its card, what it asks
// create_project, and where Tab goes on the card: pure modules, run in node.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { END_TEXTS, heroBuildEnding, heroCreateArgs } from '../../src/hero/hero-endings.js';
import { AI_RECONCILIATION_FAILED } from '../../src/base/ai-reconciliation.js';
import { nextControlIndex } from '../../src/hero/hero-card.js';

const refreshFailed = (generationOutcome) =>
  Object.assign(new Error('list_elements: engine busy'), { code: AI_RECONCILIATION_FAILED, generationOutcome });

test('the ending of a build whose conversation ran', () => {
  const view = 'View workspace';
  for (const [what, ran, phase, kind, message, button, retry] of [
    ['made changes', { outcome: 'completed', changeCount: () => 3 },
      'finishing', 'completed', END_TEXTS.completed, 'Open workspace', false],
    ['ran without counting its changes', { outcome: 'completed' },
      'finishing', 'completed', END_TEXTS.completed, 'Open workspace', false],
    ['made nothing', { outcome: 'completed', changeCount: () => 0 },
      'generating', 'failed', END_TEXTS.unchanged, view, true],
    ['was stopped', { outcome: 'cancelled', changeCount: () => 0 },
      'generating', 'cancelled', END_TEXTS.cancelled, view, true],
    ['reached the round limit', { outcome: 'round_limit', changeCount: () => 5 },
      'generating', 'paused', END_TEXTS.roundLimit, view, true],
    ['failed', { failure: new Error('the service closed the stream'), changeCount: () => 2 },
      'generating', 'failed', 'The build stopped: the service closed the stream. The workspace and every completed change were kept.', view, true],
    ['completed, and the refresh failed', { failure: refreshFailed('completed'), outcome: 'completed' },
      'finishing', 'refresh_failed', 'The build completed, but the workspace view could not be refreshed: list_elements: engine busy. Every completed change was kept.', view, true],
    ['was stopped, and the refresh failed', { failure: refreshFailed('cancelled') },
      'finishing', 'refresh_failed', 'Generation stopped, and the workspace view could not be refreshed: list_elements: engine busy. The workspace and every completed change were kept.', view, true],
    ['failed to refresh with no outcome', { failure: Object.assign(new Error('gone.'), { code: AI_RECONCILIATION_FAILED }) },
      'generating', 'failed', 'The build stopped: gone. The workspace and every completed change were kept.', view, true],
  ]) {
    assert.deepEqual({ ...heroBuildEnding(ran) }, { phase, kind, message, button, retry }, what);
  }
});

test('what a build asks create_project', () => {
  const identity = { modid: 'ruby_tools_2', name: 'Ruby Tools 2' };
  const long = 'é'.repeat(299) + '🐉' + 'x'.repeat(50);
  for (const [what, prompt, settings, args] of [
    ['the user\'s author', 'Ruby tools', { defaultAuthor: '  Ann  ' }, { description: 'Ruby tools', author: 'Ann' }],
    ['no author set', 'Ruby tools', {}, { description: 'Ruby tools', author: 'Velmora AI' }],
    ['a blank author', 'Ruby tools', { defaultAuthor: '   ' }, { description: 'Ruby tools', author: 'Velmora AI' }],
    ['an author that is not text', 'Ruby tools', { defaultAuthor: 7 }, { description: 'Ruby tools', author: 'Velmora AI' }],
    ['a prompt past 300 characters', long, {}, { description: 'é'.repeat(299) + '🐉', author: 'Velmora AI' }],
  ]) {
    assert.deepEqual(heroCreateArgs(prompt, identity, 'neoforge-26.1.2', settings, 'org.ann'), {
      modid: 'ruby_tools_2',
      name: 'Ruby Tools 2',
      version: '1.0.0',
      license: 'MIT',
      generator: 'neoforge-26.1.2',
      mod_elements_package: 'org.ann.rubytools2',
      ...args,
    }, what);
  }
});

test('Tab and Shift+Tab go round the card\'s controls and never leave it', () => {
  for (const [at, count, back, next] of [
    [-1, 3, false, 0], [0, 3, false, 1], [2, 3, false, 0],
    [-1, 3, true, 2], [0, 3, true, 2], [2, 3, true, 1],
    [0, 1, false, 0], [0, 1, true, 0],
  ]) {
    assert.equal(nextControlIndex(at, count, back), next, `${back ? 'Shift+Tab' : 'Tab'} from ${at} of ${count}`);
  }
});
