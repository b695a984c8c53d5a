// What the back end and the service refuse in a conversation, met from the
// page in Chromium through the pagehost, the test playing the model: a reply
// with more tool calls than one message holds, a refused conversation, a
// stored reply style the back end does not know, and the sizes the texts
// count in bytes.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';

import { startStack } from './harness.mjs';
import { callTool, chatModel, chatTurns, say } from './chat-model.mjs';
import { openProjectSignedIn } from './session.mjs';

describe('assistant conversation limits', () => {
  let stack;
  let model;
  let chat;
  const lastTurn = () => stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last();
  const settled = async () => {
    await lastTurn().locator('.chat-bubble.is-streaming').waitFor({ state: 'detached' }).catch(() => {});
    await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
  };

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    model = chatModel(stack.service.url);
    chat = chatTurns(stack, model);
    await model.play();
    // A style an older version stored, or one edited by hand.
    await stack.open('/index.html?skip_setup=1');
    if (!process.env.NO_VERBOSE) assert.equal((await stack.invoke('set_settings', { settings: { aiReplyStyle: 'verbose' } })).ok, true);
    await openProjectSignedIn(stack, { elements: [['RubyOre', 'block', 'Block', 'ruby_ore']] });
  });
  beforeEach(() => chat.reset());
  after(async () => { await stack?.close(); });

  test('a stored reply style outside the set is sent, and shown, as the default', async () => {
    const { page } = stack;
    await chat.send('Hello.');
    const request = await model.next();
    assert.deepEqual(request.body.settings, { reply_style: 'normal' });
    await chat.end(request, 'Hi.');
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'Hi.');
    assert.equal(await page.locator('#setting-ai-replies').inputValue(), 'normal');
  });

  test('a reply of 33 tool calls runs what one message holds and tells the model to send the rest again', async () => {
    await chat.send('Look up lots of things.');
    let request = await model.next();
    const calls = Array.from({ length: 33 }, (_, i) => callTool('vanilla_registry_lookup', { query: `stone ${i}` }, { id: `c${i}` }));
    await model.answer(request.id, [say('Looking.'), ...calls]);
    request = await model.next({ timeoutMs: 30000 });
    const [, reply, answers] = request.body.messages.slice(-3);
    assert.ok(reply.parts.length <= 32 && answers.parts.length <= 32, `${reply.parts.length} and ${answers.parts.length} parts`);
    const sent = reply.parts.filter((part) => part.functionCall).map((part) => part.functionCall.id);
    assert.deepEqual(sent, answers.parts.map((part) => part.functionResponse.id), 'every call kept has its answer');
    assert.deepEqual(sent, Array.from({ length: 31 }, (_, i) => `c${i}`));
    const results = answers.parts.map((part) => part.functionResponse.response);
    assert.ok(results.slice(0, 30).every((result) => result.kind === 'item'), 'the first 30 ran');
    assert.equal(results[30].error, 'This reply held 33 tool calls, more than one reply can carry, so only the first 30 ran. '
      + 'This call and the 2 after it did not run and changed nothing. Send them again in your next reply, at most 30 at a time.');
    assert.equal(await lastTurn().locator('.chat-reasoning-step').count(), 30);
    await chat.end(request, 'Found them.');
    // The next message goes out on the same conversation.
    await chat.send('Thanks.');
    request = await model.next();
    assert.equal(request.body.messages.at(-1).parts[0].text, 'Thanks.');
    await chat.end(request, 'Welcome.');
  });

  test('a conversation the service refuses is not sent again: the next message goes without the refused turn', async () => {
    await chat.send('Something the service will not take.');
    let request = await model.next();
    await model.refuse(request.id, 400);
    await settled();
    assert.match(await lastTurn().textContent(), /The AI request was rejected/);
    await chat.send('Try this instead.');
    request = await model.next();
    const texts = request.body.messages.filter((m) => m.role === 'user').map((m) => m.parts[0].text);
    assert.ok(!texts.includes('Something the service will not take.'), texts.join(' | '));
    assert.equal(texts.at(-1), 'Try this instead.');
    await chat.end(request, 'That works.');
    assert.equal(await lastTurn().locator('.chat-bubble').textContent(), 'That works.');
  });

  test('a texture description over its limit says it counts bytes', async () => {
    await chat.send('Draw something.');
    const { next, results } = await chat.round(await model.next(), [
      ['generate_texture', { name: 'fancy', category: 'item', description: 'é'.repeat(301) }],
    ]);
    assert.match(results[0].error, /^description is too long\. It holds at most 600 bytes: a plain letter is one byte, while accented letters, symbols and emoji take two to four\./);
    await chat.end(next);
  });
});
