// The page frame when the service or the back end does not answer as hoped,
// in Chromium through the pagehost: a stored session checked with a slow or
// unreachable service, a balance that cannot be read, settings that cannot be
// read or saved, and the window buttons and licence links that fail. Each
// says so where the user is looking, not only on the developer console.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { hideAuthGate, insideWindow, repaintingAnimations, screenshotPath, startStack } from './harness.mjs';
import { signIn } from './session.mjs';

const SIZES = [{ width: 1280, height: 800 }, { width: 720, height: 560 }];

async function post(stack, endpoint, body = {}) {
  const response = await fetch(stack.service.url + endpoint, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, `${endpoint} answered ${response.status}`);
}

// Answers chosen commands in place of the back end with a refusal.
async function refuseCommands(page, refusals) {
  await page.route('**/__ipc/invoke', async (route) => {
    let cmd = '';
    try { cmd = JSON.parse(route.request().postData() || '{}').cmd; } catch { /* not ours */ }
    if (!(cmd in refusals)) return route.fallback();
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ ok: false, error: refusals[cmd] }) });
  });
}

// Screenshots for looking at, at both sizes.
async function shoot(stack, name) {
  const kept = stack.page.viewportSize();
  for (const size of SIZES) {
    await stack.page.setViewportSize(size);
    await stack.page.screenshot({ path: screenshotPath(`${name}-${size.width}x${size.height}`) });
  }
  await stack.page.setViewportSize(kept);
}

// The element lies inside the window at both sizes (scrolled to, where its
// view scrolls).
async function inViewAtBothSizes(page, selector) {
  const kept = page.viewportSize();
  for (const size of SIZES) {
    await page.setViewportSize(size);
    await page.locator(selector).scrollIntoViewIfNeeded();
    const box = await page.locator(selector).boundingBox();
    assert.ok(box && box.width > 0 && insideWindow(box, size),
      `${selector} in view at ${size.width}x${size.height}: ${JSON.stringify(box)}`);
  }
  await page.setViewportSize(kept);
}

const face = (page) => page.locator('#auth-gate').getAttribute('data-face');

describe('a signed-in user whose service is slow or down', () => {
  let stack;
  before(async () => {
    stack = await startStack({ viewport: SIZES[0] });
    await stack.open('/?skip_setup=1');
    await signIn(stack);
  });
  after(async () => { await stack?.close(); });

  test('the gate says it is connecting, then that the service cannot be reached and retries; the user is signed in once it answers', async () => {
    const { page } = stack;
    const loginPresses = () => stack.opened().then((o) => (o.urls ?? o).length);
    const pressesBefore = await loginPresses();

    // Slow: the stored session's check hangs at the service.
    await post(stack, '/__auth/token-mode', { mode: 'hang', hang_ms: 60000 });
    await stack.open('/?skip_setup=1');
    await page.locator('#auth-gate').waitFor({ state: 'visible' });
    await page.waitForTimeout(500);
    assert.equal(await face(page), 'connecting');
    assert.equal(await page.locator('#auth-gate-title').textContent(), 'Connecting to your account…');
    assert.equal(await page.locator('#btn-auth-login').isVisible(), false, 'no call to sign in while the check runs');
    assert.equal(await page.locator('#auth-gate-error').isVisible(), false);
    await inViewAtBothSizes(page, '#auth-gate-title');
    // The logo pulses for as long as the check runs: the compositor's work.
    assert.deepEqual(await repaintingAnimations(page), []);
    await shoot(stack, 'gate-connecting-slow');
    // The answer comes: signed in without doing anything.
    await post(stack, '/__auth/token-mode', { mode: 'ok' });
    await page.locator('#auth-gate').waitFor({ state: 'hidden' });
    assert.equal(await page.locator('#app-account').isVisible(), true);

    // Down: the service answers 500 to every check, then comes back.
    await post(stack, '/__auth/token-mode', { mode: 'fail' });
    await stack.open('/?skip_setup=1');
    await page.waitForFunction(() => document.getElementById('auth-gate').dataset.face === 'unreachable');
    assert.equal(await page.locator('#auth-gate-title').textContent(), 'Cannot reach Velmora AI');
    assert.match(await page.locator('#auth-gate-copy').textContent(), /cannot be reached right now\. Your sign-in is kept; trying again in 3 s\./);
    assert.equal(await page.locator('#btn-auth-login').isVisible(), false);
    await inViewAtBothSizes(page, '#auth-gate-copy');
    assert.deepEqual(await repaintingAnimations(page), []);
    await shoot(stack, 'gate-service-down');
    await post(stack, '/__auth/token-mode', { mode: 'ok' });
    await page.locator('#auth-gate').waitFor({ state: 'hidden', timeout: 15000 });
    assert.equal(await page.locator('#app-account').isVisible(), true);
    assert.equal(await loginPresses(), pressesBefore, 'the browser was never sent to the login page');
  });

  test('a balance that has not arrived or cannot be read is shown as not known, not as 0', async () => {
    const { page } = stack;
    await post(stack, '/__auth/credits', { status: 500, body: '{"error":"down"}' });
    await stack.open('/?skip_setup=1');
    await page.locator('#app-account').waitFor();
    await page.waitForFunction(() => /could not be read/.test(document.getElementById('btn-view-credits').title));
    assert.equal(await page.locator('#header-credits-amount').textContent(), '–');
    assert.equal(await page.locator('#header-credits.is-unknown').count(), 1);
    await inViewAtBothSizes(page, '#header-credits');
    await post(stack, '/__auth/credits', { status: 200, body: '{"balance":1250,"lifetime_purchased":4000}' });
    await stack.open('/?skip_setup=1');
    await page.waitForFunction(() => document.getElementById('header-credits-amount').textContent === '1,250');
    assert.equal(await page.locator('#header-credits.is-unknown').count(), 0);
    assert.equal(await page.locator('#btn-view-credits').getAttribute('title'), 'AI Credits');
  });

  test('a window button or licence link that fails says so where it was pressed', async () => {
    const { page } = stack;
    await refuseCommands(page, {
      'window.minimize': 'the window manager refused',
      'window.close': 'the window is busy',
      open_external_link: 'open browser: no browser',
    });
    try {
      await page.locator('#btn-minimize').click();
      await page.locator('#window-notice', { hasText: 'The window could not be minimized: the window manager refused' }).waitFor();
      await inViewAtBothSizes(page, '#window-notice');
      await page.locator('#btn-close').click();
      await page.locator('#window-notice', { hasText: 'The window could not be closed: the window is busy' }).waitFor();

      await page.locator('#btn-open-settings').click();
      await page.locator('#btn-open-licenses').click();
      const entry = page.locator('.license-entry').nth(2);
      await entry.locator('.license-entry-link').click();
      await entry.locator('.license-entry-link-failure', { hasText: 'The link could not be opened in your browser: open browser: no browser' }).waitFor();
      await inViewAtBothSizes(page, '.license-entry:nth-child(3) .license-entry-link-failure');
      await page.locator('#btn-close-licenses').click();
      await page.locator('#btn-close-settings').click();
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });
});

describe('settings that cannot be read or saved', () => {
  let stack;
  let file;
  before(async () => {
    stack = await startStack({ viewport: SIZES[0] });
    const folder = path.join(stack.folders.appData, 'com.velmoraai.app');
    file = path.join(folder, 'settings.json');
    fs.mkdirSync(folder, { recursive: true });
  });
  after(async () => { await stack?.close(); });

  test('a browser that cannot be started for the sign-in is said so on the gate', async () => {
    const { page } = stack;
    await stack.open('/?skip_setup=1');
    await page.locator('#btn-auth-login').waitFor();
    await refuseCommands(page, { auth_start_login: 'open browser: no application is registered for https' });
    try {
      await page.locator('#btn-auth-login').click();
      const error = page.locator('#auth-gate-error');
      await error.filter({ hasText: 'browser' }).waitFor();
      assert.equal(await error.textContent(),
        'Your browser could not be opened for the sign-in: no application is registered for https. Press Open login to try again.');
      assert.equal(await page.locator('#btn-auth-login').isEnabled(), true);
      await inViewAtBothSizes(page, '#auth-gate-error');
    } finally {
      await page.unroute('**/__ipc/invoke');
    }
  });

  test('a file that cannot be read is shown and kept until the user starts from the defaults; a failed save says so', async () => {
    const { page } = stack;
    // One byte that is not UTF-8 in the middle of the user's settings.
    const stored = Buffer.concat([
      Buffer.from('{"accentColor":"#c97d7d","aiApplyMode":"ask","packagePrefix":"org.ada'),
      Buffer.from([0xff]),
      Buffer.from('","uiScale":110}'),
    ]);
    fs.writeFileSync(file, stored);
    await stack.open('/?skip_setup=1');
    await page.locator('#btn-auth-login').waitFor();
    await hideAuthGate(page);
    await page.locator('#btn-open-settings').click();
    const notice = page.locator('#settings-notice');
    await notice.waitFor();
    assert.match(await notice.textContent(), /^Your saved settings could not be read: .+\. They are left as they are, and nothing you change here is saved until you start from the defaults\./);
    // The heading above the notice does not promise otherwise.
    const subtitle = page.locator('#settings-modal .modal-subtitle');
    assert.equal(await subtitle.textContent(), 'Changes are not saved until you start from the defaults');
    await inViewAtBothSizes(page, '#btn-settings-start-defaults');
    await shoot(stack, 'settings-read-failure');

    // A change applies to the page but is not written over the stored file.
    await page.locator('.settings-accent-swatch[title="Blue"]').click();
    await page.locator('#setting-package-prefix').fill('com.fresh');
    await page.locator('#setting-package-prefix').press('Enter');
    await page.waitForTimeout(700);
    assert.deepEqual(fs.readFileSync(file), stored, 'the stored file is untouched');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '#7da2c9');

    // Starting from the defaults writes what the view shows.
    await page.locator('#btn-settings-start-defaults').click();
    await notice.waitFor({ state: 'hidden' });
    assert.equal(await subtitle.textContent(), 'Changes are saved automatically');
    // Node reads the stored bytes as JSON too, with a replacement character:
    // wait for the file to change.
    const written = await (async () => {
      for (let i = 0; i < 400; i += 1) {
        const bytes = fs.readFileSync(file);
        if (!bytes.equals(stored)) {
          try { return JSON.parse(bytes.toString('utf8')); } catch { /* still being written */ }
        }
        await page.waitForTimeout(25);
      }
      return null;
    })();
    assert.deepEqual(written, {
      aiApplyMode: 'auto', aiReplyStyle: 'normal', accentColor: '#7da2c9', uiScale: 100,
      cardAnimations: true, defaultGenerator: '', packagePrefix: 'com.fresh', defaultAuthor: '',
    });

    // A save that fails: the settings file's place is taken by a folder.
    fs.rmSync(file);
    fs.mkdirSync(path.join(file, 'in-the-way'), { recursive: true });
    await page.locator('#setting-default-author').fill('Ada');
    await page.locator('#setting-default-author').press('Enter');
    await notice.waitFor();
    assert.match(await notice.textContent(), /^Your last change could not be saved: .+\. It applies until the app is closed\.$/);
    assert.equal(await page.locator('#btn-settings-start-defaults').count(), 0);
    fs.rmSync(file, { recursive: true });
    await page.locator('#setting-default-author').fill('Ada Lovelace');
    await page.locator('#setting-default-author').press('Enter');
    await notice.waitFor({ state: 'hidden' });
    assert.equal(JSON.parse(fs.readFileSync(file, 'utf8')).defaultAuthor, 'Ada Lovelace');
  });
});
