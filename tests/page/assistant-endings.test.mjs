// How an assistant turn ends, as the user sees it, with the test playing the
// model: a removal the user asked to approve waits for the approval, a
// stopped turn is marked stopped, a failed step stays in sight with words for
// the user, and a service that gives up is drawn as a failure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { insideWindow, itemIcon, screenshotPath, startStack } from './harness.mjs';
import { callTool, chatModel, chatTurns, say } from './chat-model.mjs';
import { openProjectSignedIn, recordCommands, seedProject } from './session.mjs';

const SIZES = [{ width: 1280, height: 800 }, { width: 720, height: 560 }];
const REFUSAL = 'The user chose not to apply this change, so nothing was changed. Do not call this tool again for the same change; ask the user how to proceed instead.';

describe('how an assistant turn ends', () => {
  let stack;
  let model;
  let chat;
  let folder;
  const lastTurn = () => stack.page.locator('#ai-chat-messages .chat-msg.is-turn').last();

  async function post(endpoint, body) {
    await fetch(stack.service.url + endpoint, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
  }

  async function settled() {
    await lastTurn().locator('.chat-bubble.is-streaming').waitFor({ state: 'detached' }).catch(() => {});
    await stack.page.locator('#btn-chat-send:not(.is-busy)').waitFor();
  }

  // Screenshots at both sizes; what a user must see of the ending (`shown`,
  // locators) lies inside the window at each.
  async function shoot(name, shown = []) {
    for (const size of SIZES) {
      await stack.page.setViewportSize(size);
      await stack.page.evaluate(() => {
        const list = document.getElementById('ai-chat-messages');
        list.scrollTop = list.scrollHeight;
      });
      await stack.page.waitForTimeout(150);
      for (const locator of shown) {
        const box = await locator.boundingBox();
        assert.ok(box && box.width > 0 && insideWindow(box, size),
          `${name}: ${locator} in view at ${size.width}x${size.height}: ${JSON.stringify(box)}`);
      }
      await stack.page.screenshot({ path: screenshotPath(`${name}-${size.width}x${size.height}`) });
    }
    await stack.page.setViewportSize(SIZES[0]);
  }

  async function setApplyMode(mode) {
    const { page } = stack;
    await page.locator('#btn-open-settings').click();
    await page.locator('#setting-ai-apply').selectOption(mode);
    await page.locator('#btn-close-settings').click();
  }

  before(async () => {
    stack = await startStack({ viewport: SIZES[0] });
    model = chatModel(stack.service.url);
    chat = chatTurns(stack, model);
    await model.play();
    await stack.page.addInitScript(recordCommands);
    folder = seedProject(stack, 'chat_mod', { textures: [['block', 'ruby_ore', itemIcon('diamond')]] });
    await openProjectSignedIn(stack, { elements: [['RubyOre', 'block', 'Block', 'ruby_ore'], ['Disc', 'item', 'Music disc']] });
  });
  after(async () => { await stack?.close(); });

  test('with "ask", the confirming call of a removal waits for the user: Skip removes nothing, Apply removes it', async () => {
    const { page } = stack;
    await setApplyMode('ask');
    const elementFile = path.join(folder, 'elements', 'RubyOre.json');
    const textureFile = path.join(folder, 'src', 'main', 'resources', 'assets', 'chat_mod', 'textures', 'block', 'ruby_ore.png');
    const cases = [
      { tool: 'delete_mod_element', args: { name: 'RubyOre' }, title: 'Deleting a mod element: RubyOre', file: elementFile, shot: 'approval-delete-element' },
      { tool: 'remove_resource', args: { name: 'ruby_ore', resource_kind: 'texture' }, title: 'Removing a resource: ruby_ore', file: textureFile },
    ];
    for (const { tool, args, title, file, shot } of cases) {
      for (const choice of ['skip', 'apply']) {
        await chat.send(`Remove ${args.name}`);
        let request = await model.next();
        // The review removes nothing and asks nobody.
        let { next, results } = await chat.round(request, [[tool, args]]);
        assert.equal(results[0].confirmation_required, true, JSON.stringify(results[0]));
        assert.equal(await page.locator('#ai-approval-modal.active').count(), 0);
        await model.answer(next.id, [callTool(tool, { ...args, confirm_token: results[0].confirm_token }, { id: 'c1' })]);
        await page.locator('#ai-approval-modal.active').waitFor();
        assert.equal(await page.locator('#ai-approval-title').textContent(), title);
        assert.equal(await page.locator('#ai-approval-detail').textContent(), 'The assistant wants to remove this from the project. This cannot be undone.');
        assert.ok(fs.existsSync(file), `${tool}: nothing is removed while the user decides`);
        if (shot && choice === 'skip') await shoot(shot, [page.locator('#ai-approval-title'), page.locator('#btn-ai-approval-skip'), page.locator('#btn-ai-approval-apply')]);
        await page.locator(`#btn-ai-approval-${choice}`).click();
        request = await model.next();
        const response = request.body.messages.at(-1).parts[0].functionResponse.response;
        if (choice === 'skip') {
          assert.deepEqual(response, { error: REFUSAL });
          assert.ok(fs.existsSync(file), `${tool}: Skip removes nothing`);
        } else {
          assert.equal(response.error, undefined, JSON.stringify(response));
          assert.equal(fs.existsSync(file), false, `${tool}: Apply removes it`);
        }
        await chat.end(request);
      }
    }
    await setApplyMode('auto');
  });

  test('a stopped turn is marked stopped under its partial text, and its header says it ended', async () => {
    const { page } = stack;
    await chat.send('Build a castle');
    const request = await model.next();
    const { next } = await chat.round(request, [['list_workspace', {}]]);
    await model.answer(next.id, [say('I will build a castle with four towers and')], { hold: true });
    await lastTurn().locator('.chat-bubble', { hasText: 'four towers' }).waitFor();
    await page.waitForTimeout(400);
    await page.locator('#btn-chat-send').click();
    await settled();
    const turn = lastTurn();
    assert.equal(await turn.locator('.chat-bubble').textContent(), 'I will build a castle with four towers and');
    assert.equal(await turn.locator('.chat-turn-note.is-stopped').textContent(), 'Stopped.');
    assert.equal(await turn.locator('.chat-reasoning-label').textContent(), 'Stopped');
    assert.ok((await turn.getAttribute('class')).includes('ended-stopped'));
    await shoot('turn-stopped', [turn.locator('.chat-turn-note.is-stopped')]);
    await model.answer(request.id, [say('late')]).catch(() => {});
  });

  test('a failed step stays in sight in words for the user, and the header says the turn ended with a failed step', async () => {
    const { page } = stack;
    await post('/__texture/script', { path: '/v1/textures/generate', replies: [{ status: 500, json: { error: 'boom' } }] });
    await chat.send('Draw a ruby texture');
    const request = await model.next();
    const { next, results } = await chat.round(request, [['generate_texture', {
      name: 'ruby_gem', category: 'item', description: 'a red faceted gem', operation_id: 'op_ruby_gem_000000001',
    }]]);
    assert.equal(results[0].error, 'The generation outcome is uncertain. Do not create a replacement operation.');
    await model.answer(next.id, [say('The texture service did not answer; I will try again later.')]);
    await settled();
    const turn = lastTurn();
    const step = turn.locator('.chat-reasoning-step.is-failed');
    assert.equal(await step.isVisible(), true, 'the failed step is not folded away when the model writes');
    // The model is told the outcome is uncertain and not to start another.
    assert.equal(await step.textContent(), 'Creating an original texture… — The texture service did not say whether the texture was made.');
    assert.equal(await turn.locator('.chat-reasoning-label').textContent(), 'Finished · 1 step failed');
    await shoot('turn-failed-step', [step]);
  });

  test('a service that gives up after its retries, or a turn with nothing to show, is drawn as a failure', async () => {
    await chat.send('Anything?');
    // The back end tries six times before it gives up.
    for (let attempt = 0; attempt < 6; attempt += 1) {
      const request = await model.next({ timeoutMs: 20000 });
      await model.refuse(request.id, 503);
    }
    await settled();
    let turn = lastTurn();
    assert.equal(await turn.locator('.chat-bubble.is-failure[role="alert"]').textContent(), 'The AI service is temporarily unavailable');
    assert.ok((await turn.getAttribute('class')).includes('ended-failed'));
    await shoot('turn-service-failed', [turn.locator('.chat-bubble.is-failure')]);

    await chat.send('And now?');
    const request = await model.next();
    await model.answer(request.id, []);
    await settled();
    turn = lastTurn();
    assert.equal(await turn.locator('.chat-bubble.is-failure[role="alert"]').textContent(), 'The assistant did not return a response.');
    assert.deepEqual(stack.pageErrors, []);
  });
});
