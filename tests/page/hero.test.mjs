// The one-shot build in Chromium through the pagehost, against the stand-in
// service and engine, the test playing the model: a prompt on the home view
// creates a project, opens it and builds it in one conversation; a build that
// stops (a service failure, a sign-out, Stop, the round ceiling) keeps its
// history and "Try again" continues it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import { callTool, chatModel, say, think } from './chat-model.mjs';
import { recordCommands, signIn } from './session.mjs';

const HOSTILE = '<img src=x onerror="window.__owned=1">';
const COMPLETED = 'Your mod build is complete and the workspace is refreshed.';
const UNCHANGED = 'The build ended without changing the workspace: the assistant made nothing. Press Try again to let it go on.';
const CANCELLED = 'Generation stopped. The workspace and every completed change were kept.';
const ROUND_LIMIT = 'The build paused after 200 rounds so that it cannot spend your credits without end. The workspace and every completed change were kept — press Try again to resume it.';
const INTERRUPTED = { error: 'the build was interrupted, so this change may or may not have been applied; check the workspace before applying it again' };
const PHASES = ['preparing', 'workspace', 'opening', 'generating', 'finishing'];

describe('one-shot build', () => {
  let stack;
  let model;
  const overlay = () => stack.page.locator('#hero-generation-overlay');
  const status = () => stack.page.locator('#hero-generation-status');
  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);

  async function phaseStates() {
    return stack.page.evaluate((names) => names.map((name) => {
      const row = document.querySelector(`#hero-generation-overlay [data-phase="${name}"]`);
      return ['is-done', 'is-active', 'is-failed'].find((c) => row.classList.contains(c)) ?? '';
    }), PHASES);
  }

  async function startBuild(prompt) {
    const { page } = stack;
    await page.locator('#generate-prompt:not([disabled])').waitFor();
    await page.locator('#generate-prompt').fill(prompt);
    await page.locator('#btn-generate').click();
    await overlay().and(page.locator('.active')).waitFor();
  }

  // The card has ended with this text.
  async function ended(text) {
    await overlay().and(stack.page.locator('.is-terminal')).waitFor({ timeout: 20000 })
      .catch(async (error) => { throw new Error(`the card did not end (it reads "${await status().textContent()}"): ${error.message}`); });
    assert.equal(await status().textContent(), text);
  }

  async function acknowledge() {
    await stack.page.locator('#btn-hero-generation-done').click();
    await overlay().and(stack.page.locator('.active')).waitFor({ state: 'detached' });
  }

  async function backHome() {
    const { page } = stack;
    await page.locator('#btn-editor-back').click();
    await page.locator('#main-view.active').waitFor();
  }

  async function screenshots(name) {
    const { page } = stack;
    await page.waitForTimeout(450);
    await stack.screenshot(`${name}-1280`);
    await page.setViewportSize({ width: 720, height: 560 });
    await page.waitForTimeout(100);
    await stack.screenshot(`${name}-720`);
    await page.setViewportSize({ width: 1280, height: 800 });
  }

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    model = chatModel(stack.service.url);
    await model.play();
    await stack.page.addInitScript(recordCommands);
    await stack.open('/index.html?skip_setup=1');
    await stack.page.locator('#btn-auth-login').waitFor({ state: 'visible' });
    await signIn(stack);
    await stack.page.locator('#btn-game-minecraft').click();
    await stack.page.locator('#main-view.active').waitFor({ timeout: 60000 });
    await stack.page.locator('#generate-prompt-bar:not(.hidden)').waitFor();
  });
  after(async () => { await stack?.close(); });

  test('the prompt bar: three chips type their prompt in; refusals are hints and start nothing', async () => {
    const { page } = stack;
    const chips = page.locator('#generate-chips .chip');
    assert.equal(await chips.count(), 3);
    const chip = chips.first();
    const wanted = await chip.getAttribute('data-prompt');
    await chip.click();
    await page.waitForFunction((text) => document.getElementById('generate-prompt').value === text, wanted);
    await page.locator('#btn-generate.attention').waitFor();
    assert.equal(await page.locator('#generate-chips .chip.is-typing').count(), 0);

    await page.locator('#generate-prompt').fill('   ');
    await page.locator('#btn-generate').click();
    await page.locator('#generate-prompt-bar.shake').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'generate-prompt');

    const hint = page.locator('#generate-prompt-bar .prompt-bar-error.show');
    const cases = [
      ['a'.repeat(8001), 'That description is too long. Keep it under 8000 characters.'],
      // Within 8000 characters, over the 8000 bytes the back end takes.
      ['é'.repeat(4001), 'That description is too long for the assistant: it holds at most 8000 bytes, and accented letters, symbols and emoji take two to four bytes each. Shorten it a little.'],
    ];
    for (const [prompt, text] of cases) {
      await page.locator('#generate-prompt').fill(prompt);
      await page.locator('#generate-prompt').press('Enter');
      await hint.waitFor();
      assert.equal(await hint.textContent(), text);
    }
    assert.equal(await overlay().and(page.locator('.active')).count(), 0);
    assert.equal((await calls('create_project')).length, 0);
  });

  test('a prompt creates "ruby_tools_armour", opens it and runs the build in build mode', async () => {
    const { page } = stack;
    const prompt = 'Create a mod that adds ruby tools and armour';
    await startBuild(prompt);
    assert.equal(await page.locator('#hero-generation-summary').textContent(), prompt);
    assert.equal(await page.locator('#app-container').evaluate((el) => [el.inert, el.getAttribute('aria-hidden')].join()), 'true,true');
    assert.equal(await page.locator('.hero-generation-card').getAttribute('aria-busy'), 'true');

    const first = await model.next();
    const [created] = await calls('create_project');
    assert.deepEqual(created.args.args, {
      modid: 'ruby_tools_armour',
      name: 'Create a mod that adds ruby',
      description: prompt,
      version: '1.0.0',
      author: 'Velmora AI',
      license: 'MIT',
      generator: 'neoforge-1.21.1',
      mod_elements_package: 'com.velmoraai.rubytoolsarmour',
    });
    assert.equal(first.body.request_mode, 'homepage_full_mod');
    assert.deepEqual(first.body.messages, [{ role: 'user', parts: [{ text: prompt }] }]);
    assert.equal(first.body.project.modid, 'ruby_tools_armour');
    assert.deepEqual(await phaseStates(), ['is-done', 'is-done', 'is-done', 'is-active', '']);
    // The editor of the new project is open behind the card.
    await page.locator('#editor-view.active').waitFor();
    assert.equal(await page.locator('.project-item.active').getAttribute('data-modid'), 'ruby_tools_armour');
    assert.deepEqual(await page.locator('#hero-generation-activity li').allTextContents(),
      ['Workspace details prepared', 'Workspace created', 'Opening workspace']);
    // Nothing of the build reaches the chat panel, which the build holds.
    assert.equal(await page.locator('#ai-chat-messages .chat-msg.is-turn').count(), 0);
    assert.equal(await page.locator('#btn-chat-send.is-busy').count(), 1);

    await model.answer(first.id, [
      think('Looking at the project first.'),
      callTool('list_workspace', {}, { id: 't1' }),
      callTool('create_mod_element', { element_type: 'creative_tab', name: 'RubyTab', fields_json: { name: 'Ruby Tools' } }, { id: 't2' }),
      callTool('create_mod_element', { element_type: 'enchantment', name: 'RubyEdge' }, { id: 't3' }),
    ]);
    const second = await model.next();
    const responses = second.body.messages.at(-1).parts.map((p) => p.functionResponse);
    assert.deepEqual(responses.map((r) => [r.name, r.id, r.response.error ?? null, r.response.created ?? null]),
      [['list_workspace', 't1', null, null], ['create_mod_element', 't2', null, true], ['create_mod_element', 't3', null, true]]);
    const activity = await page.locator('#hero-generation-activity li').allTextContents();
    assert.deepEqual(activity.slice(0, 4), ['Workspace details prepared', 'Workspace created', 'Opening workspace', 'Reading the project']);
    assert.equal(activity.length, 6);
    await model.answer(second.id, [say('The project is ready for its tools.')], { hold: true });
    await status().and(page.locator(':text("Summarizing the completed work…")')).waitFor();
    await screenshots('hero-running');
    await model.answer(second.id, []);

    await ended(COMPLETED);
    assert.deepEqual(await phaseStates(), ['is-done', 'is-done', 'is-done', 'is-done', 'is-done']);
    assert.equal(await page.locator('#hero-generation-title').textContent(), 'Your mod is built');
    assert.equal(await page.locator('#btn-hero-generation-done').textContent(), 'Open workspace');
    assert.equal(await page.locator('#btn-hero-generation-retry').isVisible(), false);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-hero-generation-done');
    assert.equal(await page.locator('[role="progressbar"]').getAttribute('aria-valuetext'), COMPLETED);
    await screenshots('hero-completed');

    await acknowledge();
    // The two elements the build made are cards of the refreshed editor.
    await page.locator('.element-card-item[data-name="RubyTab"]').waitFor();
    await page.locator('.element-card-item[data-name="RubyEdge"]').waitFor();
    assert.equal(await page.locator('.element-card-item').count(), 2);
    assert.equal(await page.locator('#app-container').evaluate((el) => [el.inert, el.getAttribute('aria-hidden')].join()), 'false,');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'ai-chat-input');
    assert.equal(await page.locator('#editor-view.active').count(), 1, 'the done button does not navigate');
    await backHome();
  });

  test('a failed request stops the build; "Try again" sends the same history, a sign-out mid-round is repaired after signing in', async () => {
    const { page } = stack;
    await setApplyMode('ask');
    const prompt = 'A mod that adds copper golems';
    const createsBefore = (await calls('create_project')).length;
    await startBuild(prompt);
    let request = await model.next();
    await model.answer(request.id, [callTool('frobnicate', { n: 1 }, { id: 'f1' })]);
    request = await model.next();
    const history = request.body.messages;
    assert.equal(history.length, 3);
    await model.refuse(request.id, 402, '{"error":"no credits"}');
    await ended('The build stopped: insufficient credits. The workspace and every completed change were kept.');
    // The cross is on the step that failed, and the heading says how it ended.
    assert.deepEqual(await phaseStates(), ['is-done', 'is-done', 'is-done', 'is-failed', '']);
    assert.equal(await page.locator('#hero-generation-title').textContent(), 'The build did not finish');
    assert.equal(await page.locator('#btn-hero-generation-done').textContent(), 'View workspace');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-hero-generation-retry');

    await page.locator('#btn-hero-generation-retry').click();
    request = await model.next();
    assert.deepEqual(request.body.messages, history, 'the same conversation goes on');
    assert.equal(request.body.request_mode, 'homepage_full_mod');
    assert.equal((await calls('create_project')).length, createsBefore + 1, 'the project is not created again');

    // A change that waits for approval when the user signs out: the call
    // stays open in the history.
    await model.answer(request.id, [say('Adding the golem.'), callTool('create_mod_element', { element_type: 'tool', name: 'GolemWand' }, { id: 'g1' })]);
    await page.locator('#ai-approval-modal.active').waitFor();
    await stack.emit('auth-callback', 'velmora://auth/callback?code=stale&state=stale');
    await page.locator('#auth-gate').waitFor({ state: 'visible' });
    await ended('The build stopped: The session ended before the assistant finished. The workspace and every completed change were kept.');

    // "Try again" while signed out signs in first and then resumes.
    const openedUrls = async () => { const opened = await stack.opened(); return opened.urls ?? opened; };
    const before = (await openedUrls()).length;
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-hero-generation-retry');
    await page.keyboard.press('Enter');
    await status().and(page.locator(':text("Sign in to continue — the build picks up where it stopped once you are back.")')).waitFor();
    let loginUrl;
    for (let i = 0; i < 200 && !loginUrl; i += 1) {
      const urls = await openedUrls();
      if (urls.length > before) loginUrl = urls.at(-1);
      else await page.waitForTimeout(25);
    }
    assert.ok(loginUrl, 'the browser sign-in started');
    const response = await fetch(loginUrl, { redirect: 'manual' });
    await stack.emit('auth-callback', response.headers.get('location'));
    await page.locator('#auth-gate').waitFor({ state: 'hidden' });

    request = await model.next();
    assert.deepEqual(request.body.messages.slice(0, 3), history);
    assert.deepEqual(request.body.messages.slice(3), [
      { role: 'model', parts: [{ text: 'Adding the golem.' }, { functionCall: { name: 'create_mod_element', args: { element_type: 'tool', name: 'GolemWand' }, id: 'g1' } }] },
      { role: 'user', parts: [{ functionResponse: { name: 'create_mod_element', response: INTERRUPTED, id: 'g1' } }] },
    ]);
    await model.answer(request.id, [say('All done.')]);
    await ended(UNCHANGED);
    await acknowledge();
    await backHome();
    await setApplyMode('auto');
  });

  test('the activity list keeps a stopped build\'s failures when it goes on, and a build that made nothing says so', async () => {
    const { page } = stack;
    await startBuild('A mod that adds a silver sword');
    let request = await model.next();
    await model.answer(request.id, [say('I will make the sword first.'), callTool('create_mod_element', { element_type: 'tool', name: '9Sword' }, { id: 'w1' })]);
    request = await model.next();
    await model.refuse(request.id, 503, '{"error":"busy"}');
    await overlay().and(page.locator('.is-terminal')).waitFor();
    const failedRow = page.locator('#hero-generation-activity li.is-failed', { hasText: 'Creating a mod element: 9Sword (tool)' });
    assert.equal(await failedRow.count(), 1);

    await page.locator('#btn-hero-generation-retry').click();
    request = await model.next();
    await model.answer(request.id, [say('Done!')]);
    await ended(UNCHANGED);
    assert.equal(await failedRow.count(), 1, 'the earlier failure is still listed');
    assert.deepEqual(await page.locator('#hero-generation-activity li').allTextContents(), [
      'Workspace details prepared', 'Workspace created', 'Opening workspace',
      'Creating a mod element: 9Sword (tool) — The name must start with a letter and use only letters, digits and underscores.',
      'Trying again', 'Opening workspace',
    ]);
    assert.deepEqual(await phaseStates(), ['is-done', 'is-done', 'is-done', 'is-failed', '']);
    assert.equal(await page.locator('#btn-hero-generation-retry').isVisible(), true);
    await screenshots('hero-unchanged');

    // Once it goes on and makes something, it is complete.
    await page.locator('#btn-hero-generation-retry').click();
    request = await model.next();
    await model.answer(request.id, [callTool('create_mod_element', { element_type: 'creative_tab', name: 'SilverTab' }, { id: 'w2' })]);
    request = await model.next();
    assert.equal(request.body.messages.at(-1).parts[0].functionResponse.response.created, true);
    await model.answer(request.id, [say('Made the tab.')]);
    await ended(COMPLETED);
    await acknowledge();
    await backHome();
  });

  async function setApplyMode(mode) {
    const { page } = stack;
    await page.locator('#btn-open-settings').click();
    await page.locator('#setting-ai-apply').selectOption(mode);
    await page.locator('#btn-close-settings').click();
  }

  test('Stop during a held stream ends the build "cancelled"; "Try again" resumes without the cut-off reply', async () => {
    const { page } = stack;
    await startBuild('A mod that adds ruby ore');
    let request = await model.next();
    await model.answer(request.id, [callTool('frobnicate', {}, { id: 's1' })]);
    request = await model.next();
    const history = request.body.messages;
    await model.answer(request.id, [say('Now the ore block')], { hold: true });
    const stop = page.locator('#btn-hero-generation-stop');
    await stop.waitFor();
    // While it runs: Escape is swallowed, Tab stays on the card.
    await page.keyboard.press('Escape');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-hero-generation-stop');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-hero-generation-stop');
    assert.equal(await overlay().and(page.locator('.active')).count(), 1);

    const stream = (await calls('ai_chat_stream')).at(-1);
    await stop.click();
    await ended(CANCELLED);
    assert.deepEqual(await phaseStates(), ['is-done', 'is-done', 'is-done', 'is-failed', '']);
    assert.equal(await page.locator('#hero-generation-title').textContent(), 'The build was stopped');
    assert.deepEqual((await calls('ai_chat_cancel')).at(-1).args, { requestId: stream.args.requestId });
    assert.equal(await stop.isVisible(), false);
    await screenshots('hero-stopped');

    await page.locator('#btn-hero-generation-retry').click();
    request = await model.next();
    assert.deepEqual(request.body.messages, history);
    await model.answer(request.id, [say('Done.')]);
    await ended(UNCHANGED);
    await acknowledge();
    await backHome();
  });

  test('a model that never stops calling tools is paused at 200 rounds', async () => {
    const { page } = stack;
    await startBuild('A mod that adds endless things');
    let longest = 0;
    for (let round = 0; round < 200; round += 1) {
      const request = await model.next().catch(async (e) => { throw new Error(`round ${round}: ${await status().textContent()} ${stack.consoleLines.slice(-15).join('\n')} ${JSON.stringify((await calls('ai_chat_stream')).slice(-2).map((c) => [c.done, c.reply]))}`); });
      if (round % 25 === 0) console.log('round', round, Date.now());
      longest = Math.max(longest, request.body.messages.length);
      await model.answer(request.id, [callTool('frobnicate', { n: round }, { id: `r${round}` })]);
    }
    await ended(ROUND_LIMIT);
    assert.equal(await model.none({ timeoutMs: 300 }), null, 'no 201st request');
    assert.equal(longest, 31, 'the history was compacted');
    assert.equal(await page.locator('#btn-hero-generation-retry').isVisible(), true);
    await page.locator('#btn-hero-generation-retry').click();
    const request = await model.next();
    assert.equal(request.body.messages.at(-1).parts[0].functionResponse.id, 'r199');
    await model.answer(request.id, [say('Finished.')]);
    await ended(UNCHANGED);
    await acknowledge();
    await backHome();
  });

  test('a failed creation shows the back end\'s text as text; "Try again" runs the prompt again', async () => {
    const { page } = stack;
    // The engine cannot be made to fail with markup in its text: the host's
    // reply is replaced, once.
    let refused = false;
    await page.route('**/__ipc/invoke', async (route) => {
      const body = route.request().postDataJSON();
      if (body?.cmd !== 'create_project' || refused) return route.fallback();
      refused = true;
      return route.fulfill({ json: { ok: false, error: `backend error: ${HOSTILE}` } });
    });
    const before = (await calls('create_project')).length;
    await startBuild('A mod that adds 1000 swords');
    await ended(`The workspace could not be created. backend error: ${HOSTILE}`);
    assert.deepEqual(await phaseStates(), ['is-done', 'is-failed', '', '', '']);
    assert.equal(await page.locator('#btn-hero-generation-done').textContent(), 'Back to home');
    assert.equal(await page.locator('#hero-generation-overlay img').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);

    await page.locator('#btn-hero-generation-retry').click();
    const request = await model.next();
    const created = (await calls('create_project')).slice(before);
    assert.equal(created.length, 2);
    assert.deepEqual(created[1].args, created[0].args, 'the same project is asked for again');
    assert.equal(created[1].args.args.modid, 'mod_1000_swords');
    assert.equal(created[1].args.args.mod_elements_package, 'com.velmoraai.mod1000swords');
    await page.unroute('**/__ipc/invoke');
    await model.answer(request.id, [say('Done.')]);
    await ended(UNCHANGED);
    await acknowledge();
    assert.deepEqual(stack.pageErrors, []);
  });
});
