// The test plays the assistant's model. The stand-in service holds each chat
// request until the test answers it, so a test reads what the page sent
// (tool results included) and answers turn by turn:
//
//   const model = chatModel(stack.service.url);
//   await model.play();                               // hold every chat request
//   const request = await model.next();               // {id, body: {messages, project, settings}}
//   await model.answer(request.id, [say('Hi'), callTool('list_workspace', {}, { id: 'c1' })]);
//   await model.answer(id, [say('more')], { hold: true });   // the stream stays open ...
//   await model.answer(id, [say('done')]);                   // ... until an answer without hold
//   await model.refuse(request.id, 402);              // an HTTP failure instead of a stream
//
// Signing in, seeding a project and recording commands are in session.mjs.
import assert from 'node:assert/strict';

export const think = (text) => ({ type: 'reasoning', text });
export const say = (text, signature) => (signature === undefined ? { type: 'text', text } : { type: 'text', text, signature });
export function callTool(name, args, { id, signature } = {}) {
  const event = { type: 'tool_call', name };
  if (args !== undefined) event.args = args;
  if (id !== undefined) event.id = id;
  if (signature !== undefined) event.signature = signature;
  return event;
}

export function chatModel(serviceUrl) {
  async function call(method, endpoint, body) {
    const response = await fetch(serviceUrl + endpoint, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json().catch(() => ({}));
    return { status: response.status, reply };
  }
  return {
    async play({ waitMs = 20000 } = {}) { await call('POST', '/__chat/play', { on: true, wait_ms: waitMs }); },
    async reset() { await call('POST', '/__chat/reset', {}); },
    async stats() { return (await call('GET', '/__chat/stats')).reply; },
    // The next chat request the page sent, waiting for its answer.
    async next({ timeoutMs = 10000 } = {}) {
      const { status, reply } = await call('GET', `/__chat/next?timeout_ms=${timeoutMs}`);
      assert.equal(status, 200, `a chat request arrived within ${timeoutMs} ms`);
      return reply;
    },
    // Nothing waits; resolves with null when no request came in `timeoutMs`.
    async none({ timeoutMs = 300 } = {}) {
      const { status, reply } = await call('GET', `/__chat/next?timeout_ms=${timeoutMs}`);
      return status === 200 ? reply : null;
    },
    // Streams the events; false when the request is no longer open (the
    // client left, or the stream was already ended).
    async answer(id, events, { hold = false } = {}) {
      const { status } = await call('POST', '/__chat/answer', { id, events, hold });
      return status === 200;
    },
    async refuse(id, status, body = '{}') {
      await call('POST', '/__chat/answer', { id, status, body });
    },
  };
}

// Turn by turn through the panel, as the assistant suites play it:
//
//   const chat = chatTurns(stack, model);
//   await chat.send('Make a ruby.');                  // typed into the panel
//   let request = await model.next();
//   const { next, results } = await chat.round(request, [['list_workspace', {}]]);
//   await chat.end(next);                             // a closing answer; the panel is free again
export function chatTurns(stack, model) {
  return {
    async send(text) {
      const { page } = stack;
      await page.locator('#ai-chat-input:not([disabled])').waitFor();
      await page.locator('#ai-chat-input').fill(text);
      await page.locator('#ai-chat-input').press('Enter');
    },
    // Answers the waiting request with these tool calls (ids c0, c1, ...) and
    // hands back the next request and the results it carries, in call order.
    async round(request, calls) {
      await model.answer(request.id, calls.map(([name, args], i) => callTool(name, args, { id: `c${i}` })));
      const next = await model.next({ timeoutMs: 30000 });
      const results = next.body.messages.at(-1).parts.map((part) => part.functionResponse?.response);
      return { next, results };
    },
    // After a test that failed part way: closes whatever turn it left running.
    async reset() {
      const busy = stack.page.locator('#btn-chat-send.is-busy');
      if (await busy.count() === 0) return;
      await busy.click();
      await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
    },
    async end(request, text = 'Done.') {
      await model.answer(request.id, [say(text)]);
      const turn = stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last();
      await turn.locator('.chat-bubble.is-streaming').waitFor({ state: 'detached' }).catch(() => {});
      await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
    },
  };
}
