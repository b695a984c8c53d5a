// The assistant panel in Chromium through the pagehost, signed in with a
// project open, the test playing the model through the stand-in service:
// streaming, tool rounds and their results, approval, Stop, service
// failures, untrusted text, the round limit and message sizes.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack, SOURCE_MODULES_ONLY } from './harness.mjs';
import { callTool, chatModel, say, think } from './chat-model.mjs';
import { openProjectSignedIn, recordCommands } from './session.mjs';

const HOSTILE = '<img src=x onerror="window.__owned=1">';
const ROUND_LIMIT = 'This request is very large. Everything done so far is kept — send "continue" and the assistant will finish the rest.';
const REFUSAL = 'The user chose not to apply this change, so nothing was changed. Do not call this tool again for the same change; ask the user how to proceed instead.';

describe('assistant conversation', () => {
  let stack;
  let model;
  const turns = () => stack.page.locator('#ai-chat-messages .chat-msg.is-turn');
  const lastTurn = () => turns().last();

  async function post(endpoint, body) {
    await fetch(stack.service.url + endpoint, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  }

  async function send(text) {
    const { page } = stack;
    await page.locator('#ai-chat-input:not([disabled])').waitFor();
    await page.locator('#ai-chat-input').fill(text);
    await page.locator('#ai-chat-input').press('Enter');
  }

  // The turn's display has settled: no caret, the step list no longer active.
  async function settled(turn = lastTurn()) {
    await turn.locator('.chat-bubble.is-streaming').waitFor({ state: 'detached' }).catch(() => {});
    await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
  }

  const calls = (cmd) => stack.page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    model = chatModel(stack.service.url);
    await model.play();
    await stack.page.addInitScript(recordCommands);
    await openProjectSignedIn(stack, { elements: [['RubyOre', 'block', 'Block', 'ruby_ore'], ['Disc', 'item', 'Music disc']] });
  });
  after(async () => { await stack?.close(); });

  test('a turn of three rounds: text without markers, a tool call and its result, then the answer', async () => {
    const { page } = stack;
    await post('/__auth/credits', { status: 200, body: '{"balance":77,"lifetime_purchased":500}' });
    await send('What is in my project?');

    const first = await model.next();
    assert.deepEqual(first.body.messages, [{ role: 'user', parts: [{ text: 'What is in my project?' }] }]);
    assert.deepEqual(first.body.project, { modid: 'chat_mod', folder: first.body.project.folder, generator: 'neoforge-1.21.1', element_count: 2 });
    assert.ok(first.body.project.folder.endsWith('chat_mod'));
    assert.deepEqual(first.body.settings, { reply_style: 'normal' });
    await model.answer(first.id, [
      think('The user wants a list.'),
      say('## Checking\nLet me **look** at '),
      say('your `project` first.'),
      callTool('list_workspace', {}, { id: 'call-1', signature: 'sig-1' }),
    ]);

    const second = await model.next();
    const [, modelMessage, toolMessage] = second.body.messages;
    assert.deepEqual(modelMessage, {
      role: 'model',
      parts: [
        { text: 'Checking\nLet me look at your project first.' },
        { functionCall: { name: 'list_workspace', args: {}, id: 'call-1' }, thoughtSignature: 'sig-1' },
      ],
    });
    assert.equal(toolMessage.role, 'user');
    assert.equal(toolMessage.parts.length, 1);
    assert.equal(toolMessage.parts[0].functionResponse.name, 'list_workspace');
    assert.equal(toolMessage.parts[0].functionResponse.id, 'call-1');
    assert.equal(typeof toolMessage.parts[0].functionResponse.response, 'object');
    await expectStep(lastTurn(), 0, 'Reading the project', 'is-done');
    assert.deepEqual(toolMessage.parts[0].functionResponse.response, {
      modid: 'chat_mod', generator: 'neoforge-1.21.1', truncated: false, textures: [],
      elements: [{ name: 'Disc', type: 'music_disc', registry_name: '' }, { name: 'RubyOre', type: 'block', registry_name: 'ruby_ore' }],
    });

    // A call without an id or a known name: its response carries no id.
    await model.answer(second.id, [callTool('frobnicate', { query: ' oak ', kind: 'item' })]);
    const third = await model.next();
    assert.deepEqual(third.body.messages.at(-1), {
      role: 'user',
      parts: [{ functionResponse: { name: 'frobnicate', response: { error: 'That tool does not exist.' } } }],
    });
    assert.equal(third.body.messages.length, 5);
    await expectStep(lastTurn(), 1, 'Running frobnicate: oak (item) — That tool does not exist.', 'is-failed');

    await model.answer(third.id, [say(' All *done*.')]);
    await settled();
    // Each round's text is a paragraph of its own.
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'Checking\nLet me look at your project first.\n\nAll done.');
    await page.locator('#header-credits-amount', { hasText: '77' }).waitFor();
    assert.equal(await lastTurn().locator('.chat-reasoning.is-active').count(), 0);
    assert.equal(await model.none(), null, 'the turn ended without a fourth request');
    await stack.screenshot('assistant-streamed-turn');
  });

  async function expectStep(turn, index, text, state) {
    const step = turn.locator('.chat-reasoning-step').nth(index);
    await step.and(stack.page.locator(`.${state}`)).waitFor();
    assert.equal(await step.textContent(), text);
  }

  test('with "ask", a change waits for approval; Skip sends the refusal and runs nothing', async () => {
    const { page } = stack;
    await page.locator('#btn-open-settings').click();
    await page.locator('#setting-ai-apply').selectOption('ask');
    await page.locator('#btn-close-settings').click();
    const createsBefore = (await calls('create_element')).length;

    await send('Add a ruby ore');
    let request = await model.next();
    // Reading tools never ask.
    await model.answer(request.id, [callTool('get_element_schema', { element_type: 'block' }, { id: 's1' })]);
    request = await model.next();
    assert.equal(await page.locator('#ai-approval-modal.active').count(), 0);
    const description = 'A glowing ore that appears deep underground. '.repeat(12).trim();
    const fields = { hardness: 3, description, drops: ['ruby', 'stone'], light: { level: 7, colour: '#ff2040' } };
    const args = { name: 'RubyOre', element_type: 'block', fields_json: JSON.stringify(fields), empty: '', none: null };
    await model.answer(request.id, [callTool('create_mod_element', args, { id: 'c1' })]);

    const modal = page.locator('#ai-approval-modal.active');
    await modal.waitFor();
    assert.equal(await page.locator('#ai-approval-title').textContent(), 'Creating a mod element: RubyOre (block)');
    assert.equal(await page.locator('#ai-approval-detail').textContent(), 'The assistant wants to change the project.');
    // The back end passes the arguments on with their keys sorted. Values
    // that are empty are left out; every other one is shown whole, JSON laid
    // out over lines, in a block that scrolls.
    const block = page.locator('#ai-approval-body .ai-approval-args');
    assert.equal(await block.textContent(),
      `element_type: block\nfields_json: ${JSON.stringify(fields, null, 2)}\nname: RubyOre`);
    assert.doesNotMatch(await block.textContent(), /…/);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'btn-ai-approval-apply');
    await page.waitForTimeout(300);
    await stack.screenshot('assistant-approval-1280');
    for (const size of [{ width: 1280, height: 800 }, { width: 720, height: 560 }]) {
      await page.setViewportSize(size);
      const fit = await page.evaluate(() => {
        const args = document.querySelector('#ai-approval-body .ai-approval-args');
        const dialog = document.querySelector('#ai-approval-modal .modal').getBoundingClientRect();
        const apply = document.getElementById('btn-ai-approval-apply').getBoundingClientRect();
        args.scrollTop = args.scrollHeight;
        return { scrolls: args.scrollHeight > args.clientHeight && args.scrollTop > 0, inside: dialog.top >= 0 && apply.bottom <= window.innerHeight };
      });
      assert.deepEqual(fit, { scrolls: true, inside: true }, `at ${size.width}x${size.height}`);
    }
    await stack.screenshot('assistant-approval-720');
    await page.setViewportSize({ width: 1280, height: 800 });

    await page.locator('#btn-ai-approval-skip').click();
    request = await model.next();
    assert.deepEqual(request.body.messages.at(-1).parts, [{ functionResponse: { name: 'create_mod_element', id: 'c1', response: { error: REFUSAL } } }]);
    await expectStep(lastTurn(), 1, 'Creating a mod element: RubyOre (block) — Skipped: you chose not to apply this change, so nothing was changed.', 'is-failed');
    assert.equal(await page.locator('#ai-approval-modal.active').count(), 0);

    // Hostile text in the title and the arguments shows as text; Apply
    // passes the call on to its handler.
    await model.answer(request.id, [callTool('create_mod_element', { name: HOSTILE, element_type: 'block' }, { id: 'c2' })]);
    await modal.waitFor();
    assert.equal(await page.locator('#ai-approval-title').textContent(), `Creating a mod element: ${HOSTILE} (block)`);
    assert.equal(await page.locator('#ai-approval-modal img').count(), 0);
    await page.locator('#btn-ai-approval-apply').click();
    request = await model.next();
    assert.deepEqual(request.body.messages.at(-1).parts[0].functionResponse.response,
      { error: 'The name must start with a letter and use only letters, digits and underscores.' });
    await model.answer(request.id, [say('I left it for now.')]);
    await settled();
    assert.equal((await calls('create_element')).length, createsBefore, 'no element was created');

    await page.locator('#btn-open-settings').click();
    await page.locator('#setting-ai-apply').selectOption('auto');
    await page.locator('#btn-close-settings').click();
  });

  test('Stop during a held stream shows "Stopped." and drops the stream\'s later events', async () => {
    const { page } = stack;
    await send('Build a castle');
    const request = await model.next();
    await model.answer(request.id, [think('Planning a castle.')], { hold: true });
    await page.locator('#btn-chat-send.is-busy').waitFor();
    assert.equal(await page.locator('#btn-chat-send').getAttribute('title'), 'Stop');
    assert.equal(await page.locator('#ai-chat-input').isDisabled(), true);
    const stream = (await calls('ai_chat_stream')).at(-1);
    await page.locator('#btn-chat-send').click();
    await settled();
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'Stopped.');
    assert.deepEqual((await calls('ai_chat_cancel')).at(-1).args, { requestId: stream.args.requestId });

    // Whatever still arrives for that request is dropped.
    await model.answer(request.id, [say('late text'), callTool('create_mod_element', { name: 'Late' })]);
    await stack.emit('ai-chat-event', { request_id: stream.args.requestId, event: { type: 'text', text: 'late event' } });
    await page.waitForTimeout(200);
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'Stopped.');
    assert.equal(await lastTurn().locator('.chat-reasoning-step').count(), 0);

    // The stopped turn left nothing in the history but the user's words.
    await send('Never mind');
    const next = await model.next();
    assert.deepEqual(next.body.messages.slice(-2).map((m) => [m.role, m.parts[0].text]), [['user', 'Build a castle'], ['user', 'Never mind']]);
    await model.answer(next.id, [say('OK.')]);
    await settled();
  });

  test('untrusted text, tool names and arguments are shown literally and run nothing', async () => {
    const { page } = stack;
    await send(HOSTILE);
    let request = await model.next();
    await model.answer(request.id, [say(`Look: ${HOSTILE} **bold**`), callTool(HOSTILE, { name: HOSTILE })]);
    request = await model.next();
    assert.equal(request.body.messages.at(-1).parts[0].functionResponse.response.error, 'That tool does not exist.');
    await model.answer(request.id, [say(' and `done`')]);
    await settled();
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), `Look: ${HOSTILE} bold\n\nand done`);
    assert.equal(await lastTurn().locator('.chat-reasoning-step').textContent(), `Running ${HOSTILE}: ${HOSTILE} — That tool does not exist.`);
    assert.equal(await page.locator('.chat-msg.user').last().textContent(), HOSTILE);
    assert.equal(await page.locator('#ai-chat-messages img, #ai-chat-messages b').count(), 0);
    assert.equal(await page.evaluate(() => window.__owned), undefined);
  });

  test('a turn of 45 tool rounds stays within the back end\'s limits and ends at the round limit', async () => {
    const { page } = stack;
    await send('Make fifty blocks');
    const sizes = [];
    for (let round = 0; round < 40; round += 1) {
      const request = await model.next();
      sizes.push(request.body.messages.length);
      // Each round brings text too (long words, which the typewriter shows
      // at once), so the turn's text outgrows the back end's 48,000 bytes.
      await model.answer(request.id, [say(`Round ${round}. ${'x'.repeat(1500)} `), callTool('frobnicate', { n: round }, { id: `r${round}` })]);
    }
    assert.equal(await model.none({ timeoutMs: 500 }), null, 'no 41st request');
    await settled();
    assert.ok(Math.max(...sizes) <= 40, `request sizes ${sizes}`);
    assert.equal(await lastTurn().locator('.chat-turn-note').textContent(), ROUND_LIMIT);
    assert.equal(await lastTurn().locator('.chat-reasoning-step').count(), 40);
    assert.doesNotMatch(await page.locator('#ai-chat-messages').textContent(), /too long|too large/i);
  });

  test('a message is measured in UTF-8: 6,000 bytes go, 12,003 bytes are refused on the page', async () => {
    const { page } = stack;
    const fits = 'é'.repeat(3000);
    await send(fits);
    let request = await model.next();
    assert.equal(request.body.messages.at(-1).parts[0].text, fits);
    await model.answer(request.id, [say('Got it.')]);
    await settled();

    const tooLarge = '€'.repeat(4001);
    await send(tooLarge);
    await page.locator('.chat-msg.assistant .chat-bubble', { hasText: 'That message is too long. A message holds at most 8000 bytes: a plain letter is one byte, while accented letters, symbols and emoji take two to four.' }).waitFor();
    assert.equal(await model.none(), null, 'nothing was sent');
    assert.equal(await page.locator('#ai-chat-input').inputValue(), tooLarge, 'the box keeps the message');

    await send('and now?');
    request = await model.next();
    assert.equal(request.body.messages.at(-1).parts[0].text, 'and now?');
    assert.ok(!request.body.messages.some((m) => m.parts.some((p) => p.text === tooLarge)));
    await model.answer(request.id, [say('Fine.')]);
    await settled();
  });

  test('a turn with text, steps and changes, as the user sees it', SOURCE_MODULES_ONLY, async () => {
    const { page } = stack;
    await page.evaluate(async () => {
      const { appendChatMessage, createAssistantTurn } = await import('/assistant/ai-turn-view.js');
      const list = document.getElementById('ai-chat-messages');
      list.replaceChildren();
      appendChatMessage(list, 'user', 'Add a ruby ore that drops a ruby gem.');
      const turn = createAssistantTurn(list);
      turn.addStep('Reading the project').done('done');
      turn.addStep('Creating a mod element: RubyOre (block)').done('done');
      turn.addStep('Creating a mod element: Ruby (item)').done('failed', 'That element type is not supported.');
      turn.pushText('I added a ruby ore block and a ruby gem. The ore drops the gem and needs an iron pickaxe.');
      turn.addChange({ label: '+1 Mod element', details: [['Name', 'RubyOre'], ['Type', 'block']] });
      turn.addChange({ label: '+1 Texture', details: [['Name', 'ruby_ore']] });
      turn.finish('');
    });
    await page.locator('#ai-chat-messages .chat-bubble.is-streaming').waitFor({ state: 'detached' });
    await page.locator('.chat-change-chip').first().click();
    assert.equal(await page.locator('.chat-change-chip.is-open').count(), 1);
    await page.locator('.chat-reasoning-head').last().click();
    await stack.screenshot('assistant-turn-1280');
    await page.setViewportSize({ width: 720, height: 560 });
    await stack.screenshot('assistant-turn-720');
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  test('the service\'s failures: 402 shows its text, a 401 the refresh cannot mend signs the page out', async () => {
    const { page } = stack;
    await send('One more thing');
    let request = await model.next();
    await model.refuse(request.id, 402, '{"error":"no credits"}');
    await settled();
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'Insufficient credits');

    await post('/__auth/expire', {});
    await post('/__auth/token-mode', { mode: 'reject' });
    await send('Still there?');
    await page.locator('#auth-gate').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#auth-gate-error').textContent(), 'Your session expired. Please sign in again.');
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'Session expired');
    assert.equal(await page.locator('#ai-chat-input').getAttribute('placeholder'), 'Sign in to use the assistant');
    assert.equal(await page.locator('#btn-chat-send').isDisabled(), true);
    assert.deepEqual(stack.pageErrors, []);
  });
});
