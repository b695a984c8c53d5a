// Loads that the page starts again while an earlier one is still out: the
// older answer, landing last, must not undo what the newer one drew and the
// user did since. Chromium through the pagehost against the stand-ins, with
// the first answer held back by a route.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { hideAuthGate, installEngine, startStack } from './harness.mjs';
import { chatModel, say } from './chat-model.mjs';
import { openProjectSignedIn } from './session.mjs';

describe('overlapping loads', { timeout: 120000 }, () => {
  let stack;
  let page;

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    installEngine(stack.folders.appData);
    page = stack.page;
  });
  after(async () => { await stack?.close(); });

  test('the versions of New Project answered late keep the targets chosen meanwhile', async () => {
    let held = null;
    await page.route('**/__ipc/invoke', (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.cmd === 'list_generators' && held === null) held = route;
      else route.continue();
    });
    await stack.open('/index.html?skip_setup=1');
    await hideAuthGate(page);
    await page.locator('#btn-game-minecraft').click();
    await page.locator('#main-view.active').waitFor({ timeout: 60000 });
    for (let i = 0; i < 100 && held === null; i += 1) await page.waitForTimeout(50);
    assert.ok(held, 'the first load of the versions is held');

    await page.locator('#btn-new-project').click();
    const table = page.locator('#new-mod-generator-table');
    await table.locator('.generator-row[data-gen-id="fabric-1.21.1"]').click();
    const chosen = () => table.locator('.generator-row.selected').evaluateAll((rows) => rows.map((r) => r.dataset.genId).sort());
    assert.deepEqual(await chosen(), ['fabric-1.21.1', 'neoforge-1.21.1']);

    await held.continue();
    await page.waitForTimeout(500);
    assert.deepEqual(await chosen(), ['fabric-1.21.1', 'neoforge-1.21.1']);
    await page.unroute('**/__ipc/invoke');
  });
});

describe('overlapping balance requests', { timeout: 120000 }, () => {
  let stack;
  let model;
  const send = async (text) => {
    await stack.page.locator('#ai-chat-input:not([disabled])').waitFor();
    await stack.page.locator('#ai-chat-input').fill(text);
    await stack.page.locator('#ai-chat-input').press('Enter');
  };

  before(async () => {
    stack = await startStack({ viewport: { width: 1280, height: 800 } });
    model = chatModel(stack.service.url);
    await model.play();
    await openProjectSignedIn(stack, { modid: 'credits_mod' });
  });
  after(async () => { await stack?.close(); });

  test('a balance answered late does not replace the newer one', async () => {
    const { page } = stack;
    await fetch(`${stack.service.url}/__auth/credits`, {
      method: 'POST', headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ status: 200, body: '{"balance":77,"lifetime_purchased":500}' }),
    });
    let held = null;
    await page.route('**/__ipc/invoke', (route) => {
      const body = JSON.parse(route.request().postData() ?? '{}');
      if (body.cmd === 'auth_get_credits' && held === null) held = route;
      else route.continue();
    });
    try {
      // Each finished turn asks for the balance: the first answer is held.
      await send('first');
      await model.answer((await model.next()).id, [say('One.')]);
      for (let i = 0; i < 100 && held === null; i += 1) await page.waitForTimeout(50);
      assert.ok(held, 'the first balance request is held');
      await send('second');
      await model.answer((await model.next()).id, [say('Two.')]);
      await page.locator('#header-credits-amount', { hasText: '77' }).waitFor();
      await held.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: true, value: { balance: 500, lifetime_purchased: 500 } }) });
      await page.waitForTimeout(300);
      assert.equal(await page.locator('#header-credits-amount').textContent(), '77');
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });
});
