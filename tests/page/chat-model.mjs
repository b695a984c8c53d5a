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
// Helpers for the page side: `openProjectSignedIn(stack)` signs in through the
// stand-in's login page and opens a project seeded in the engine's folder.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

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

// ----- the page side -----

export function runtimeRoot(stack) {
  return path.join(stack.folders.appData, '.velMoraAI', 'minecraft');
}

// A project the stand-in engine finds in its scan folder, with elements
// given as [name, back-end type, subtype, registry name, fields] and texture
// files as [category, name, PNG bytes].
export function seedProject(stack, modid, { name = modid, generator = 'neoforge-1.21.1', elements = [], textures = [] } = {}) {
  const folder = path.join(runtimeRoot(stack), modid);
  fs.mkdirSync(path.join(folder, 'elements'), { recursive: true });
  fs.writeFileSync(path.join(folder, `${modid}.mcreator`), JSON.stringify({
    workspaceSettings: { modid, modName: name, currentGenerator: generator, targets: [generator] },
  }));
  for (const [element, type, subtype, registryName = '', fields = {}] of elements) {
    fs.writeFileSync(path.join(folder, 'elements', `${element}.json`),
      JSON.stringify({ name: element, type, subtype, registry_name: registryName, fields }));
  }
  const textureFolder = path.join(folder, 'src', 'main', 'resources', 'assets', modid, 'textures');
  for (const [category, texture, png] of textures) {
    fs.mkdirSync(path.join(textureFolder, category), { recursive: true });
    fs.writeFileSync(path.join(textureFolder, category, `${texture}.png`), png);
  }
  return folder;
}

// The login page the back end opened answers with a redirect to the
// callback, which the desktop shell would hand to the page.
export async function signIn(stack) {
  const { page } = stack;
  const before = (await stack.opened()).urls?.length ?? 0;
  await page.locator('#btn-auth-login').click();
  let loginUrl;
  for (let i = 0; i < 400 && !loginUrl; i += 1) {
    const opened = await stack.opened();
    const urls = opened.urls ?? opened;
    if (urls.length > before) loginUrl = urls.at(-1);
    else await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.ok(loginUrl, 'the back end opened the sign-in page');
  const response = await fetch(loginUrl, { redirect: 'manual' });
  assert.equal(response.status, 302);
  await stack.emit('auth-callback', response.headers.get('location'));
  await page.locator('#auth-gate').waitFor({ state: 'hidden' });
}

// Signed in, the engine started and the seeded project open in the editor.
export async function openProjectSignedIn(stack, { modid = 'chat_mod', elements = [], path: pagePath = '/index.html?skip_setup=1' } = {}) {
  const { page } = stack;
  seedProject(stack, modid, { elements });
  await stack.open(pagePath);
  await page.locator('#btn-auth-login').waitFor({ state: 'visible' });
  await signIn(stack);
  await page.locator('#btn-game-minecraft').click();
  await page.locator('#main-view.active').waitFor({ timeout: 60000 });
  const row = page.locator(`.project-item[data-modid="${modid}"]`);
  await row.waitFor();
  await row.click();
  await page.locator('#editor-view.active').waitFor();
  await page.locator('#ai-chat-input:not([disabled])').waitFor();
}

// Every command the page sends and how it ended, recorded in the page as
// window.__calls (add with page.addInitScript before the page loads).
export function recordCommands() {
  window.__calls = [];
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input?.url ?? '';
    let call = null;
    if (url.endsWith('/__ipc/invoke') && init?.body) {
      try { call = { ...JSON.parse(init.body), done: false }; window.__calls.push(call); } catch { /* not ours */ }
    }
    const response = await realFetch(input, init);
    if (call) response.clone().json().then((reply) => { call.done = true; call.ok = reply.ok; call.reply = reply; });
    return response;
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
