// From a fresh APPDATA to an open project, in Chromium through the pagehost
// against the stand-in service and the stand-in engine: the set-up page with
// the runtime install, the engine start, the project list, a new project and
// a late engine reply for a project that was already left.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { engineGate, motionEnded, newPage, startStack } from './harness.mjs';
import { recordCommands, runtimeRoot, signIn } from './session.mjs';

const DOWNLOAD_BYTES = 54811676;

// Every text an element shows over time.
function watchTexts(ids) {
  window.__texts = {};
  for (const id of ids) {
    const node = document.getElementById(id);
    window.__texts[id] = [node.textContent];
    new MutationObserver(() => window.__texts[id].push(node.textContent))
      .observe(node, { childList: true, characterData: true, subtree: true });
  }
}

describe('first-run set-up page', () => {
  let stack;
  before(async () => { stack = await startStack({ viewport: { width: 900, height: 700 } }); });
  after(async () => { await stack?.close(); });

  test('a fresh APPDATA goes to the set-up page, which installs the runtime and completes', async () => {
    const { page } = stack;
    await page.addInitScript(recordCommands);
    await stack.open('/index.html');
    // The main page finds no set-up: the window goes to the set-up page,
    // whose first step is the sign-in.
    await page.waitForURL(/installer\.html$/, { timeout: 15000 });
    await page.locator('#auth-unauthed').waitFor({ state: 'visible' });
    await signIn(stack, { button: '#btn-login', untilSignedIn: false });
    await page.locator('#auth-authed').waitFor({ state: 'visible' });
    assert.equal(await page.locator('#user-name').textContent() !== '', true);
    await stack.screenshot('setup-1-signed-in');

    await page.locator('#btn-step-1-next').click();
    await page.locator('#step-2.active').waitFor();
    const mark = page.locator('#card-minecraft .game-mark');
    await page.locator('#card-minecraft').click();
    assert.equal(await page.locator('#game-warning').isVisible(), true);
    assert.equal(await page.locator('#btn-step-2-next').isDisabled(), true);
    assert.deepEqual([await mark.textContent(), await page.locator('#card-minecraft.selected').count()], ['○', 0],
      'an unticked card shows no tick');
    await page.locator('#card-minecraft').click();
    assert.equal(await page.locator('#game-warning').isVisible(), false);
    assert.equal(await mark.textContent(), '✓');

    // The desktop refuses the shortcut: the set-up goes on without it.
    await page.route('**/__ipc/invoke', async (route) => {
      const cmd = JSON.parse(route.request().postData() || '{}').cmd;
      if (cmd !== 'create_desktop_shortcut') return route.fallback();
      return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'no desktop folder' }) });
    });
    await page.evaluate(() => {
      window.__progress = [];
      window.__VELMORA__.event.listen('installer-progress', (e) => window.__progress.push(e.payload));
    });
    await page.evaluate(watchTexts, ['install-percent-val']);
    await page.locator('#btn-step-2-next').click();
    await page.locator('#step-4.active').waitFor({ timeout: 60000 });

    const progress = await page.evaluate(() => window.__progress);
    const engine = progress.filter((e) => e.component === 'minecraft').map((e) => e.percent);
    assert.equal(engine[0], 2, `engine steps ${engine}`);
    assert.ok(engine.includes(88), `engine steps ${engine}`);
    assert.equal(engine.at(-1), 100);
    for (const p of engine.slice(1, engine.indexOf(88))) assert.ok(p >= 2 && p <= 85, `download step ${p}`);
    const last = progress.at(-1);
    assert.equal(last.component, 'all');
    assert.equal(last.total, DOWNLOAD_BYTES);
    const shown = (await page.evaluate(() => window.__texts['install-percent-val'])).map((t) => Number.parseInt(t, 10));
    assert.equal(shown.at(-1), 100);
    assert.ok(shown.some((p) => p > 5 && p < 100), `the bar moved: ${shown}`);

    assert.equal(await page.locator('#summary-shortcut').textContent(), 'Olusturulamadi: no desktop folder');
    assert.equal(await page.locator('#comp-shortcut .comp-badge').textContent(), 'Olusturulamadi');
    assert.equal(await page.locator('#install-metrics-down').textContent(), '52.3 MB / 52.3 MB');
    const setup = JSON.parse(fs.readFileSync(path.join(runtimeRoot(stack), 'setup.json'), 'utf8'));
    assert.equal(setup.completed, true);
    assert.deepEqual(setup.installed_games, ['minecraft']);
    assert.equal(setup.desktop_shortcut, true);
    await stack.screenshot('setup-4-done');

    await page.locator('#btn-launch-app').click();
    await page.waitForURL(/index\.html$/);
    await page.locator('#btn-game-minecraft').waitFor({ state: 'visible' });
    await page.waitForTimeout(300);
    assert.match(page.url(), /index\.html$/, 'the main page stays once set up');
  });

  test('every step fits the window with its buttons in view, and the window buttons are not a drag', async () => {
    const { page } = stack;
    // The back end's answers are scripted here: what is measured is the page.
    let installReply;
    let releaseMark;
    await page.route('**/__ipc/invoke', async (route) => {
      const cmd = JSON.parse(route.request().postData() || '{}').cmd;
      const fulfil = (reply) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(reply) });
      if (cmd === 'auth_restore') return fulfil({ ok: true, value: { authenticated: true, user: { display_name: 'Ada Lovelace', email: 'ada@example.com' } } });
      if (cmd === 'install_minecraft_runtime') return fulfil(installReply);
      if (cmd === 'create_desktop_shortcut') return fulfil({ ok: false, error: 'no desktop folder' });
      if (cmd === 'mark_setup_completed') {
        await new Promise((resolve) => { releaseMark = resolve; });
        return fulfil({ ok: true, value: null });
      }
      return route.fallback();
    });
    // Once the step's own motion has ended: how far the page would have to
    // scroll, and which of the named elements lie outside the window.
    const layout = async (ids) => {
      await page.waitForFunction(() => !document.querySelector('.step.exit-left'));
      await motionEnded(page);
      return page.evaluate((names) => {
        const main = document.querySelector('.installer-main');
        const outside = names.filter((id) => {
          const r = document.getElementById(id).getBoundingClientRect();
          return r.width === 0 || r.top < 0 || r.left < 0 || r.bottom > innerHeight || r.right > innerWidth;
        });
        return { overflow: main.scrollHeight - main.clientHeight, outside };
      }, ids);
    };
    const assertFits = async (label, ids) => {
      assert.deepEqual(await layout(ids), { overflow: 0, outside: [] }, label);
    };

    for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
      const at = `${size.width}x${size.height}`;
      await page.setViewportSize(size);
      await stack.open('/installer.html');
      await page.locator('#auth-authed').waitFor({ state: 'visible' });
      await assertFits(`${at} step 1`, ['btn-step-1-next', 'btn-logout']);

      await page.locator('#btn-step-1-next').click();
      await page.locator('#step-2.active').waitFor();
      await assertFits(`${at} step 2`, ['btn-step-2-back', 'btn-step-2-next', 'opt-shortcut']);
      // The wide card is as wide as the window allows, and each game's
      // description runs across its card rather than a word a line.
      const cards = await page.evaluate(() => ({
        card: document.querySelector('#step-2 .step-card').getBoundingClientRect().width,
        descriptions: [...document.querySelectorAll('.game-card')].map((card) =>
          card.querySelector('.comp-sub').getBoundingClientRect().width / card.getBoundingClientRect().width),
      }));
      assert.equal(cards.card, Math.min(650, size.width - 40), `${at} step 2 card width`);
      for (const share of cards.descriptions) assert.ok(share > 0.75, `${at} description width ${cards.descriptions}`);
      await page.locator('#card-minecraft').click();
      await assertFits(`${at} step 2 without a game`, ['btn-step-2-back', 'btn-step-2-next', 'game-warning']);
      await page.locator('#card-minecraft').click();

      installReply = { ok: false, error: 'Arsiv indirilemedi: sunucu 503 dondurdu' };
      await page.locator('#btn-step-2-next').click();
      await page.locator('#install-error-box').waitFor({ state: 'visible' });
      await assertFits(`${at} step 3 failed`, ['install-error-msg', 'btn-retry-install']);
      // Each row's name and its smaller line stand on lines of their own.
      const rows = await page.evaluate(() => [...document.querySelectorAll('.component-row')].map((row) =>
        row.querySelector('.comp-sub').getBoundingClientRect().top - row.querySelector('.comp-name').getBoundingClientRect().bottom));
      for (const gap of rows) assert.ok(gap >= 0, `${at} name above subtext: ${rows}`);

      installReply = { ok: true, value: null };
      await page.locator('#btn-retry-install').click();
      const skipped = page.locator('#comp-shortcut .comp-badge', { hasText: 'Olusturulamadi' });
      await skipped.waitFor();
      assert.equal(await skipped.getAttribute('class'), 'comp-badge status-failed', `${at} a failed shortcut is not busy`);
      await assertFits(`${at} step 3 done`, ['comp-shortcut']);
      for (let i = 0; i < 500 && !releaseMark; i += 1) await page.waitForTimeout(10);
      assert.ok(releaseMark, `${at} the set-up is recorded`);
      releaseMark();
      releaseMark = null;
      await page.locator('#step-4.active').waitFor();
      await assertFits(`${at} step 4`, ['btn-launch-app', 'btn-open-folder']);
    }

    // The header drags the window from the brand and its empty middle; its
    // window buttons only click.
    const ops = async () => (await stack.windowState()).ops.map((o) => o.op);
    const seen = (await ops()).length;
    for (const selector of ['#btn-win-minimize', '#btn-win-close', '.installer-brand', '.installer-drag-fill']) {
      const count = (await ops()).length;
      await page.click(selector);
      for (let i = 0; i < 200 && (await ops()).length === count; i += 1) await page.waitForTimeout(10);
    }
    assert.deepEqual((await ops()).slice(seen), ['window.minimize', 'window.close', 'window.start_dragging', 'window.start_dragging']);
    await page.unrouteAll({ behavior: 'ignoreErrors' });
  });

  test('a failed download or unpacking marks its row and stops the bar; a failed shortcut and folder say why', async () => {
    const { page } = stack;
    const downloads = (fault) => fetch(`${stack.service.url}/__standin/downloads/minecraft`, { method: 'POST', body: JSON.stringify(fault) });
    const row = (id) => page.evaluate((rowId) => {
      const node = document.getElementById(rowId);
      const badge = node.querySelector('.comp-badge');
      return [badge.textContent, badge.className, node.querySelector('.comp-sub').textContent];
    }, id);
    const bar = () => page.evaluate(() => ({
      message: document.getElementById('install-status-msg').textContent,
      percent: document.getElementById('install-percent-val').textContent,
      stopped: document.querySelector('.progress-track').classList.contains('failed'),
      colour: getComputedStyle(document.getElementById('install-progress-fill')).backgroundImage,
    }));
    try {
      for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
        const at = `${size.width}x${size.height}`;
        await page.setViewportSize(size);
        // The runtime is installed again each round; Java stays.
        fs.rmSync(path.join(runtimeRoot(stack), 'backend'), { recursive: true, force: true });
        await stack.open('/installer.html');
        await page.locator('#btn-step-1-next').click();
        for (const [fault, failedStep, percent] of [
          [{ status: 503 }, 'Indirilemedi', '2%'],
          [{ body_text: 'not an archive' }, 'Ayiklanamadi', '88%'],
        ]) {
          await downloads(fault);
          await page.locator(fault.status ? '#btn-step-2-next' : '#btn-retry-install').click();
          await page.locator('#install-error-box').waitFor({ state: 'visible', timeout: 30000 });
          assert.deepEqual(await row('comp-minecraft'), ['Basarisiz', 'comp-badge status-failed', failedStep], `${at} ${failedStep}`);
          assert.deepEqual(await row('comp-java'), ['Bekleniyor', 'comp-badge status-pending', 'Uyumluluk kontrol ediliyor...']);
          const shown = await bar();
          assert.deepEqual({ ...shown, colour: undefined }, { message: 'Kurulum tamamlanamadi', percent, stopped: true, colour: undefined });
          assert.equal(shown.colour, 'none', `${at} a stopped bar is drawn in one colour`);
          await stack.screenshot(`setup-failed-${failedStep}-${at}`);
        }

        // The next try starts its rows afresh; the desktop of this HOME does
        // not exist, so the shortcut fails with the back end's reason.
        await downloads({});
        await page.locator('#btn-retry-install').click();
        await page.locator('#step-4.active').waitFor({ timeout: 60000 });
        assert.equal(await bar().then((b) => b.stopped), false);
        const [badge, look, reason] = await row('comp-shortcut');
        assert.deepEqual([badge, look], ['Olusturulamadi', 'comp-badge status-failed']);
        assert.match(reason, /^cannot write .*Desktop/);
        assert.equal(await page.locator('#summary-shortcut').textContent(), `Olusturulamadi: ${reason}`);

        await page.route('**/__ipc/invoke', (route) => {
          if (JSON.parse(route.request().postData() || '{}').cmd !== 'open_appdata_folder') return route.fallback();
          return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: 'no file manager\nexit status 3' }) });
        });
        await page.locator('#btn-open-folder').click();
        await page.locator('#open-folder-error').waitFor();
        assert.equal(await page.locator('#open-folder-error').textContent(), 'Kurulum klasoru acilamadi: no file manager');
        const main = await page.evaluate(() => {
          const node = document.querySelector('.installer-main');
          return { overflow: node.scrollHeight - node.clientHeight, scrolled: node.scrollTop };
        });
        assert.deepEqual(main, { overflow: 0, scrolled: 0 }, `${at} step 4 fits with both failures shown`);
        await stack.screenshot(`setup-failed-shortcut-folder-${at}`);
        await page.unrouteAll({ behavior: 'ignoreErrors' });
      }
    } finally {
      await downloads({});
      await page.unrouteAll({ behavior: 'ignoreErrors' });
    }
  });

  test('the preview without the application counts its download up from 5 % in steps of 5', async () => {
    const { page: preview, context } = await newPage(stack.browser, { withInterface: false });
    try {
      for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
        await preview.setViewportSize(size);
        await preview.goto(stack.url('/installer.html'), { waitUntil: 'load' });
        await preview.locator('#auth-authed').waitFor({ state: 'visible' });
        await preview.locator('#btn-step-1-next').click();
        await preview.evaluate(watchTexts, ['install-percent-val']);
        await preview.locator('#btn-step-2-next').click();
        await preview.locator('#step-4.active').waitFor({ timeout: 30000 });
        const shown = await preview.evaluate(() => window.__texts['install-percent-val']);
        // 0 % as loaded, 5 % while connecting, then one step of 5 per tick.
        const climb = Array.from({ length: 21 }, (_, i) => `${i * 5}%`);
        assert.deepEqual(shown, climb, `${size.width}x${size.height}`);
      }
    } finally {
      await context.close();
    }
  });
});

describe('start-up, project list and new project', () => {
  let stack;
  let controlDir;
  let controlFile;
  const setControl = (control) => {
    fs.writeFileSync(controlFile + '.tmp', JSON.stringify(control));
    fs.renameSync(controlFile + '.tmp', controlFile);
  };
  const HOSTILE = '<img src=x onerror="window.__owned=1">Seed & <b>Co</b>';

  before(async () => {
    controlDir = fs.mkdtempSync(path.join(process.env.TMPDIR || '/tmp', 'velmora-engine-control-'));
    controlFile = path.join(controlDir, 'control.json');
    setControl({});
    process.env.VELMORA_ENGINE_STANDIN_CONTROL = controlFile;
    stack = await startStack({ viewport: { width: 1100, height: 720 } });
    delete process.env.VELMORA_ENGINE_STANDIN_CONTROL;
    // A project the stand-in engine finds in its scan folder, with a name
    // that would run script if it were put in as markup.
    const seed = path.join(runtimeRoot(stack), 'seed_mod');
    fs.mkdirSync(path.join(seed, 'elements'), { recursive: true });
    fs.writeFileSync(path.join(seed, 'seed_mod.mcreator'), JSON.stringify({
      workspaceSettings: { modid: 'seed_mod', modName: HOSTILE, currentGenerator: 'fabric-1.21.1', targets: ['fabric-1.21.1'] },
    }));
    fs.writeFileSync(path.join(seed, 'elements', 'Ruby.json'), '{}');
  });
  after(async () => {
    await stack?.close();
    fs.rmSync(controlDir, { recursive: true, force: true });
  });

  test('choosing Minecraft starts the engine, lists projects, and a new project opens in the editor', async () => {
    const { page } = stack;
    await page.addInitScript(recordCommands);
    await stack.open('/index.html?skip_setup=1');
    await signIn(stack, { untilSignedIn: false });
    await page.locator('#auth-gate').waitFor({ state: 'hidden' });

    await page.locator('#btn-game-terraria').click();
    await page.locator('#btn-game-stardew').click();
    assert.equal(await page.locator('#game-picker-message').textContent(), 'Stardew Valley support is coming soon.');

    await page.evaluate(watchTexts, ['loading-status-msg', 'loading-progress-percent']);
    await page.locator('#btn-game-minecraft').click();
    await page.locator('#main-view.active').waitFor({ timeout: 60000 });
    const statuses = await page.evaluate(() => window.__texts['loading-status-msg']);
    assert.ok(statuses.includes('Connecting to Velmora backend...'), statuses.join(' | '));
    assert.equal(statuses.at(-1), 'Ready!');
    const percents = await page.evaluate(() => window.__texts['loading-progress-percent']);
    assert.equal(percents.at(-1), '100%');
    assert.ok(percents.length > 3, `live engine progress: ${percents}`);
    assert.equal(await page.locator('#btn-game-minecraft').isDisabled(), true);

    const seedRow = page.locator('.project-item[data-modid="seed_mod"]');
    await seedRow.waitFor();
    assert.equal(await seedRow.locator('.project-name').textContent(), HOSTILE);
    assert.equal(await seedRow.locator('.project-desc').textContent(), '1 element');
    assert.equal(await seedRow.locator('.project-version').textContent(), 'fabric · 1.21.1');
    assert.equal(await seedRow.locator('img').count(), 0);
    assert.equal(await seedRow.getAttribute('data-targets'), null, 'one target carries no target list');
    assert.equal(await page.evaluate(() => window.__owned), undefined);
    await stack.screenshot('projects-list');

    // The dialog comes out of `hidden` and fades in rather than popping up.
    const fades = await page.evaluate(() => {
      document.getElementById('btn-new-project').click();
      return document.getElementById('new-project-modal').getAnimations()
        .map((a) => ({ property: a.transitionProperty, ms: a.effect.getTiming().duration }));
    });
    assert.ok(fades.some((f) => f.property === 'opacity' && f.ms === 250), JSON.stringify(fades));
    await page.locator('#new-project-modal.active').waitFor();
    await page.locator('.generator-row').first().waitFor();
    await page.locator('#new-mod-name').fill('My Cool Mod!');
    // Focus and ticks are drawn in the accent, not the engine's own ring and blue.
    const look = await page.evaluate(() => {
      const field = document.getElementById('new-mod-name');
      field.focus();
      const box = document.querySelector('.generator-row.selected input');
      for (const a of [...field.getAnimations(), ...box.getAnimations()]) a.finish();
      const f = getComputedStyle(field);
      const b = getComputedStyle(box);
      return { outline: f.outlineStyle, border: f.borderTopColor, ring: f.boxShadow !== 'none', box: b.appearance, tick: b.backgroundColor };
    });
    assert.deepEqual(look, { outline: 'none', border: 'rgb(156, 176, 128)', ring: true, box: 'none', tick: 'rgb(156, 176, 128)' });
    assert.equal(await page.locator('#new-mod-id').inputValue(), 'my_cool_mod');
    assert.equal(await page.locator('#new-mod-package').inputValue(), 'com.velmoraai.mycoolmod');
    // The stand-in offers no neoforge-26.1.2: the engine's first version is ticked.
    assert.equal(await page.locator('#new-mod-primary-generator').inputValue(), 'neoforge-1.21.1');
    await stack.screenshot('new-project-form');

    await page.evaluate(watchTexts, ['progress-msg', 'create-progress-percent']);
    await page.locator('#btn-submit-new-project').click();
    await page.locator('#editor-view.active').waitFor({ timeout: 30000 });
    const messages = await page.evaluate(() => window.__texts['progress-msg']);
    assert.ok(messages.includes('Preparing project creation...'), messages.join(' | '));
    assert.ok(messages.includes('Project ready'), messages.join(' | '));

    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'create_project').map((c) => c.args.args));
    assert.equal(sent.length, 1);
    assert.deepEqual(Object.keys(sent[0]), ['modid', 'name', 'description', 'version', 'author', 'license', 'generator', 'mod_elements_package']);
    assert.equal(sent[0].modid, 'my_cool_mod');
    assert.equal(sent[0].mod_elements_package, 'com.velmoraai.mycoolmod');
    const file = path.join(runtimeRoot(stack), 'my_cool_mod', 'my_cool_mod.mcreator');
    const settings = JSON.parse(fs.readFileSync(file, 'utf8')).workspaceSettings;
    assert.equal(settings.modName, 'My Cool Mod!');
    assert.equal(settings.modElementsPackage, 'com.velmoraai.mycoolmod');
    const active = page.locator('.project-item.active');
    assert.equal(await active.getAttribute('data-modid'), 'my_cool_mod');
    const opened = async () => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'list_elements' && c.done).length);
    for (let i = 0; i < 200 && (await opened()) < 1; i += 1) await page.waitForTimeout(25);
    assert.equal((await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'list_elements').map((c) => c.args.modid))).at(-1), 'my_cool_mod');
    await stack.screenshot('new-project-editor');
  });

  test('a late failure for a project that was left is dropped without a word', async () => {
    const { page } = stack;
    await page.locator('#btn-editor-back').click();
    await page.locator('#main-view.active').waitFor();

    // The engine answers the element list of the next opening late, and then
    // dies: a failure that belongs to a session the user has already left.
    // It holds the reply until the user has gone back.
    const gate = engineGate(path.dirname(controlFile), 'list-released');
    gate.hold();
    setControl({ commands: { list_elements: { lines: [{ until: gate.file }], exit_code: 3 } } });
    const before = await page.evaluate(() => window.__calls.length);
    await page.locator('.project-item[data-modid="seed_mod"]').click();
    await page.locator('#editor-view.active').waitFor();
    // The opening's overlay covers the toolbar, so the press goes to the
    // button itself while the engine still holds the reply.
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'list_elements' && !c.done && c.args.modid === 'seed_mod'));
    await page.evaluate(() => document.getElementById('btn-editor-back').click());
    await page.locator('#main-view.active').waitFor();
    gate.release();

    const lateCall = () => page.evaluate((from) => window.__calls.slice(from).find((c) => c.cmd === 'list_elements'), before);
    for (let i = 0; i < 400 && !(await lateCall())?.done; i += 1) await page.waitForTimeout(25);
    const late = await lateCall();
    assert.equal(late?.done, true, 'the late reply arrived');
    assert.equal(late.ok, false, 'and it was a failure');
    setControl({});
    await page.waitForTimeout(100);

    assert.equal(await page.locator('#main-view.active').count(), 1, 'the view stays where the user went');
    const reported = stack.consoleLines.filter((line) => /opening the project failed|Could not load workspace|Project session changed/.test(line));
    assert.deepEqual(reported, []);
    assert.deepEqual(stack.pageErrors, []);
    assert.equal(await page.locator('#editor-main .vm-loading-overlay').count(), 0);
  });

  // The engine of the test before has ended; the next start runs a fresh one.
  test('an engine that cannot start says so, with the first line of the back end\'s text as the detail', async () => {
    const { page } = stack;
    setControl({ startup: { lines: ['Picked up JAVA_TOOL_OPTIONS: -Xmx2G', 'Error: could not find the main class'] } });
    const footer = () => page.evaluate(() => ({
      status: document.getElementById('loading-status-msg').textContent,
      percent: document.getElementById('loading-progress-percent').textContent,
      detail: document.getElementById('loading-error-detail').textContent,
      colour: getComputedStyle(document.getElementById('loading-status-msg')).color,
      retry: !document.getElementById('btn-retry-init').classList.contains('hidden'),
    }));
    try {
      for (const size of [{ width: 720, height: 560 }, { width: 1280, height: 800 }]) {
        const at = `${size.width}x${size.height}`;
        await page.setViewportSize(size);
        await stack.open('/index.html?skip_setup=1');
        await page.locator('#auth-gate').waitFor({ state: 'hidden' });
        await page.locator('#btn-game-minecraft').click();
        await page.locator('#btn-retry-init').waitFor({ state: 'visible', timeout: 60000 });
        // A late progress event with the raw text does not take the line back.
        await page.waitForTimeout(300);
        const shown = await footer();
        assert.equal(shown.status, 'The mod engine could not start.', at);
        assert.match(shown.detail, /^json error: \[json\.exception\.parse_error\.101\] /, at);
        assert.ok(!shown.detail.includes('\n'), at);
        assert.deepEqual([shown.percent, shown.colour, shown.retry], ['0%', 'rgb(255, 107, 107)', true], at);
        const fits = await page.evaluate(() => {
          const r = document.getElementById('loading-footer').getBoundingClientRect();
          return r.top >= 0 && r.bottom <= innerHeight && r.right <= innerWidth;
        });
        assert.ok(fits, `${at} the footer stays in the window`);
        await stack.screenshot(`engine-start-failed-${at}`);
      }
      setControl({});
      await page.locator('#btn-retry-init').click();
      await page.locator('#main-view.active').waitFor({ timeout: 60000 });
      assert.deepEqual(await page.evaluate(() => ['loading-error-detail', 'loading-footer'].map((id) => document.getElementById(id).className)),
        ['loading-error-detail hidden', 'loading-footer'], 'a new start clears the failure');
    } finally {
      setControl({});
    }
  });
});
