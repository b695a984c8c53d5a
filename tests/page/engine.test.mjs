// The engine start through the pagehost in Chromium: with an empty runtime
// root, init_bridge installs the runtime package and the Java runtime from
// the stand-in service, starts the stand-in engine, and the page receives the
// "mcreator-init-progress" events in order.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startStack } from './harness.mjs';

describe('engine start from the page', () => {
  let stack;
  before(async () => {
    stack = await startStack();
    // skip_setup=1: the main page would replace itself by the set-up page.
    await stack.open('/?skip_setup=1');
  });
  after(async () => { await stack?.close(); });

  test('init_bridge reports its progress and the engine answers', async () => {
    const outcome = await stack.page.evaluate(async () => {
      const events = [];
      const unlisten = await window.__VELMORA__.event.listen('mcreator-init-progress', (e) => events.push(e.payload));
      let reply;
      try { reply = { ok: true, value: await window.__VELMORA__.core.invoke('init_bridge', {}) }; }
      catch (error) { reply = { ok: false, error }; }
      // Events travel on their own stream; let the last one land.
      for (let i = 0; i < 200 && !(events.length && events[events.length - 1].percent === 100); i++) {
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
      unlisten();
      return { reply, events };
    });
    assert.deepEqual(outcome.reply, { ok: true, value: { status: 'ready' } }, JSON.stringify(outcome.reply));

    const messages = outcome.events.map((e) => `${e.percent} ${e.message}`);
    const at = (text) => messages.indexOf(text);
    const order = [
      '5 Locating Minecraft backend...',
      '5 Connecting to download server...',
      '26 Extracting Minecraft backend files...',
      '30 Minecraft backend ready.',
      '32 Checking the Java runtime...',
      '38 Reading the backend classpath...',
      '42 Starting the Minecraft backend...',
      '45 Waiting for the Minecraft backend to initialize...',
      '100 The Minecraft backend is ready!',
    ];
    for (const text of order) assert.notEqual(at(text), -1, `missing "${text}" in ${JSON.stringify(messages)}`);
    for (let i = 1; i < order.length; i++) assert.ok(at(order[i - 1]) < at(order[i]), `${order[i - 1]} before ${order[i]}`);
    assert.equal(messages[messages.length - 1], '100 The Minecraft backend is ready!');
    assert.ok(messages.some((m) => /^2[0-5] Downloading Minecraft backend \(\d+\.\d MB \/ \d+\.\d MB\)\.\.\.$/.test(m)));

    const again = await stack.invoke('init_bridge');
    assert.deepEqual(again, { ok: true, value: { status: 'already_initialized' } });
    const pong = await stack.invoke('ping_mcreator');
    assert.equal(pong.ok, true, JSON.stringify(pong));
    assert.equal(pong.value.pong, true);
  });
});
