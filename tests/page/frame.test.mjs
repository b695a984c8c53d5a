// The page frame in Chromium through the pagehost, against the stand-in
// service: sign-in gate, account and credits, settings, licences, window
// controls, Escape, loading indicators, and text from outside kept as text.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, describe, test } from 'node:test';
import { isDeepStrictEqual } from 'node:util';

import { newPage, screenshotPath, startStack, SOURCE_MODULES_ONLY, until } from './harness.mjs';
import { recordCommands, signIn } from './session.mjs';

// The session is kept in the desktop's secret store: a private session bus
// with its own unlocked keyring, for every back end this file starts.
async function startSecretService() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-keyring-'));
  const bus = spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const address = await new Promise((resolve, reject) => {
    readline.createInterface({ input: bus.stdout }).once('line', resolve);
    bus.once('error', reject);
    bus.once('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  const env = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address, HOME: home, XDG_RUNTIME_DIR: home };
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], { env, stdio: ['pipe', 'ignore', 'ignore'] });
  // A password on standard input makes the daemon create and unlock the login keyring.
  keyring.stdin.end('velmora-test');
  await until(() => spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/',
    'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { env, encoding: 'utf8' }).stdout,
  (out) => /boolean true/.test(out ?? ''));
  process.env.DBUS_SESSION_BUS_ADDRESS = address;
  return {
    stop() {
      keyring.kill();
      bus.kill();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

let secrets;
before(async () => { secrets = await startSecretService(); });
after(() => secrets?.stop());

const sent = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);

// Answers chosen commands in place of the back end: the hostile or failing
// replies a real service or engine could send but the stand-ins do not.
async function answerCommands(page, answers) {
  await page.route('**/__ipc/invoke', async (route) => {
    let cmd = '';
    try { cmd = JSON.parse(route.request().postData() || '{}').cmd; } catch { /* fall through */ }
    if (!(cmd in answers)) return route.fallback();
    const answer = answers[cmd];
    const reply = 'error' in answer ? { ok: false, error: answer.error } : { ok: true, value: answer.value };
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(reply) });
  });
}

async function serviceControl(stack, endpoint, body) {
  const response = await fetch(stack.service.url + endpoint, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
  assert.equal(response.status, 200, `${endpoint} answered ${response.status}`);
}

// The browser half of a sign-in: the login page the back end opened answers
// with a redirect to the callback, which the desktop shell would hand over.
async function callbackFromOpenedLogin(stack) {
  const opened = await stack.opened();
  const loginUrl = (opened.urls ?? opened).at(-1);
  assert.ok(loginUrl && loginUrl.includes('/account-link.html'), `opened: ${JSON.stringify(opened)}`);
  const response = await fetch(loginUrl, { redirect: 'manual' });
  assert.equal(response.status, 302);
  const callback = response.headers.get('location');
  assert.match(callback, /^velmora:\/\/auth\/callback\?code=/);
  return callback;
}

// Fake timers, paused, so that waits in the page advance only by runFor.
async function pauseClock(page) {
  await page.clock.install({ time: new Date('2026-01-01T00:00:00Z') });
  await page.clock.pauseAt(new Date('2026-01-01T00:00:01Z'));
}

// Commands that other parts of the back end provide. A build that does not
// register them yet skips the suites that need them (as the foundation suite
// does); only harmless commands are probed.
const SIGN_IN_COMMANDS = ['auth_initial_callback', 'auth_restore'];
async function missingCommands(stack, names) {
  const missing = [];
  for (const name of names) {
    const reply = await stack.invoke(name);
    if (!reply.ok && reply.error === `command ${name} not found`) missing.push(name);
  }
  return missing.length ? `not registered in this build: ${missing.join(', ')}` : '';
}

const isVisible = (page, id) => page.evaluate((i) => {
  const el = document.getElementById(i);
  return Boolean(el) && getComputedStyle(el).display !== 'none' && !el.closest('.hidden');
}, id);

describe('sign-in gate, account and credits', () => {
  let stack;
  let skip = '';
  before(async () => {
    stack = await startStack();
    await stack.page.addInitScript(recordCommands);
    await stack.open('/?skip_setup=1');
    skip = await missingCommands(stack, [...SIGN_IN_COMMANDS, 'is_setup_completed']);
  });
  after(async () => { await stack?.close(); });

  test('the gate shows at start, a browser sign-in shows the account and its credits', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    await serviceControl(stack, '/__auth/credits', { status: 200, body: JSON.stringify({ balance: 1250, lifetime_purchased: 4000 }) });
    await page.reload();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'is_setup_completed'));
    assert.equal(await isVisible(page, 'auth-gate'), true);
    assert.equal(await isVisible(page, 'auth-gate-error'), false);
    assert.equal(await isVisible(page, 'app-account'), false);
    await stack.screenshot('frame-gate-signed-out');

    await page.click('#btn-auth-login');
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'auth_start_login'));
    await page.waitForFunction(() => !document.getElementById('btn-auth-login').disabled);
    const callback = await callbackFromOpenedLogin(stack);
    await stack.emit('auth-callback', callback);

    await page.waitForFunction(() => document.getElementById('header-credits-amount').textContent === '1,250');
    assert.equal(await isVisible(page, 'auth-gate'), false);
    assert.equal(await isVisible(page, 'app-account'), true);
    assert.equal(await page.textContent('#account-name'), 'Test User');
    assert.equal(await page.textContent('#account-avatar'), 'T');
    assert.equal(await page.textContent('#account-email'), 'test@example.com');
    await stack.screenshot('frame-header-signed-in', { clip: { x: 0, y: 0, width: 720, height: 40 } });
    await stack.screenshot('frame-signed-in');
  });

  test('pressing sign-out twice signs out once and shows the gate', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    await page.click('#btn-account');
    assert.equal(await isVisible(page, 'account-menu'), true);
    const busyLabels = await page.evaluate(() => {
      const button = document.getElementById('btn-account-logout');
      const settingsButton = document.getElementById('btn-settings-signout');
      button.click();
      button.click();
      settingsButton.click();
      return [button.textContent, settingsButton.textContent, settingsButton.disabled, settingsButton.getAttribute('aria-busy')];
    });
    assert.deepEqual(busyLabels, ['Signing out…', 'Signing out…', true, 'true']);
    await page.waitForFunction(() => !document.getElementById('auth-gate').classList.contains('hidden'));
    await page.waitForFunction(() => document.getElementById('btn-account-logout').textContent === 'Sign out');
    assert.equal((await sent(page, 'auth_logout')).length, 1);
    assert.equal(await page.textContent('#btn-settings-signout'), 'Sign out');
    assert.equal(await page.textContent('#settings-account-detail'), 'Not signed in');
    assert.equal(await isVisible(page, 'app-account'), false);
    assert.equal(await isVisible(page, 'auth-gate-error'), false);
  });

  test('a callback the back end refuses shows its text on the gate', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    await stack.emit('auth-callback', 'velmora://auth/callback?code=stale&state=nobody');
    await page.waitForFunction(() => document.getElementById('auth-gate-error').textContent !== '');
    assert.equal(await page.textContent('#auth-gate-error'), 'no login request is pending');
    assert.equal(await page.isEnabled('#btn-auth-login'), true);
  });

  // The page asks for the sign-in state once its first face is drawn,
  // before its script has run: a browser sign-in that comes meanwhile is
  // kept for the script, which signs the user in with it.
  test('a browser sign-in that comes while the page\'s script still loads signs in once it runs', SOURCE_MODULES_ONLY, async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    assert.equal((await stack.invoke('auth_start_login')).ok, true);
    const callback = await callbackFromOpenedLogin(stack);
    let release;
    const scriptHeld = new Promise((resolve) => { release = resolve; });
    await page.route('**/main.js', async (route) => {
      await scriptHeld;
      await route.continue();
    });
    try {
      await page.reload({ waitUntil: 'commit' });
      await page.waitForFunction(() => window.__calls?.some((c) => c.cmd === 'auth_restore' && c.done), null, { timeout: 20000 });
      assert.equal(await page.evaluate(() => document.body.classList.contains('starting')), true, 'the script has not run');
      await stack.emit('auth-callback', callback);
      release();
      await page.waitForFunction(() => document.getElementById('account-name').textContent === 'Test User');
      assert.equal(await isVisible(page, 'auth-gate'), false);
      assert.equal(await isVisible(page, 'app-account'), true);
      assert.equal((await sent(page, 'auth_complete_callback')).length, 1);
    } finally {
      release();
      await page.unroute('**/main.js');
    }
    assert.equal((await stack.invoke('auth_logout')).ok, true);
  });

  test('without a stored session and with the set-up incomplete the page goes to the set-up page', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    // The page may be replaced before or after its own load event.
    await Promise.all([
      page.waitForURL(/\/installer\.html$/),
      stack.open('/').catch(() => {}),
    ]);
    await page.goto('about:blank');
  });
});

describe('text from outside stays text', () => {
  let stack;
  before(async () => { stack = await startStack(); });
  after(async () => { await stack?.close(); });

  test('names, e-mail, error texts and generator names are never parsed as markup', async () => {
    const { page } = stack;
    const hostile = '<img src=x onerror="window.__injected=1"><b id="bold">x</b>';
    await page.addInitScript(recordCommands);
    await answerCommands(page, {
      auth_restore: { value: { authenticated: true, user: { display_name: hostile, email: `${hostile}@example.com`, image_url: '' } } },
      auth_get_credits: { value: { balance: 7 } },
      auth_logout: { value: null },
      auth_start_login: { error: hostile },
      list_generators: { value: { generators: [{ id: 'g1', name: hostile }, { id: 'g2', description: '<script>window.__injected=2</script>' }] } },
    });
    await stack.open('/?skip_setup=1');
    await page.waitForFunction(() => !document.getElementById('app-account').classList.contains('hidden'));
    assert.equal(await page.textContent('#account-name'), hostile);
    assert.equal(await page.textContent('#account-email'), `${hostile}@example.com`);
    assert.equal(await page.textContent('#account-avatar'), '<');

    await page.click('#btn-open-settings');
    await page.waitForFunction(() => document.getElementById('setting-default-generator').options.length === 3);
    assert.deepEqual(await page.$$eval('#setting-default-generator option', (o) => o.map((x) => x.textContent)),
      ['-- ask every time --', hostile, '<script>window.__injected=2</script>']);
    assert.equal(await page.textContent('#settings-account-detail'), `${hostile}@example.com`);
    await page.click('#btn-close-settings');

    await page.click('#btn-account');
    await page.click('#btn-account-logout');
    await page.waitForFunction(() => !document.getElementById('auth-gate').classList.contains('hidden'));
    await page.click('#btn-auth-login');
    await page.waitForFunction(() => document.getElementById('auth-gate-error').textContent !== '');
    assert.equal(await page.textContent('#auth-gate-error'), hostile);

    assert.equal(await page.evaluate(() => document.querySelectorAll('#bold, img[src="x"]').length), 0);
    assert.equal(await page.evaluate(() => window.__injected), undefined);
  });

  test('the account picture is fetched without a referrer', async () => {
    const { context, page } = await newPage(stack.browser);
    const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgaGD4DwAChAGAX2qwOQAAAABJRU5ErkJggg==', 'base64');
    const avatarRequest = new Promise((resolve) => {
      page.route('https://avatars.example.test/**', async (route) => {
        resolve(route.request());
        await route.fulfill({ status: 200, contentType: 'image/png', body: png });
      });
    });
    await answerCommands(page, {
      auth_restore: { value: { authenticated: true, user: { display_name: 'Ada', email: 'ada@example.com', image_url: 'https://avatars.example.test/ada.png' } } },
      auth_get_credits: { value: { balance: 1 } },
    });
    await page.goto(stack.url('/?skip_setup=1'));
    const request = await avatarRequest;
    const headers = await request.allHeaders();
    assert.equal(headers.referer, undefined, `referer sent: ${headers.referer}`);
    await page.waitForFunction(() => document.querySelector('#account-avatar img')?.complete);
    assert.equal(await page.getAttribute('#account-avatar img', 'referrerpolicy'), 'no-referrer');
    assert.equal(await page.getAttribute('#account-avatar img', 'alt'), '');
    await context.close();
  });
});

describe('settings', () => {
  let stack;
  let skip = '';
  before(async () => {
    stack = await startStack();
    await stack.page.addInitScript(recordCommands);
    await pauseClock(stack.page);
    await stack.open('/?skip_setup=1');
    await stack.page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'get_settings'));
    skip = await missingCommands(stack, [...SIGN_IN_COMMANDS, 'get_settings']);
    if (!skip) await signIn(stack);
  });
  after(async () => { await stack?.close(); });

  test('a burst of changes is saved once, 250 ms after the last, with every change', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    await page.evaluate(() => document.getElementById('settings-modal').classList.add('active'));
    await page.selectOption('#setting-ai-apply', 'ask');
    await page.selectOption('#setting-ai-replies', 'brief');
    await page.clock.runFor(100);
    await page.selectOption('#setting-ui-scale', '110');
    await page.fill('#setting-package-prefix', '  Org.My Mods.. ');
    await page.press('#setting-package-prefix', 'Enter');
    await page.clock.runFor(100);
    await page.click('#setting-card-animations', { force: true });
    await page.clock.runFor(249);
    assert.equal((await sent(page, 'set_settings')).length, 0);
    await page.clock.runFor(1);
    const saves = await sent(page, 'set_settings');
    assert.equal(saves.length, 1);
    assert.deepEqual(saves[0].args.settings, {
      aiApplyMode: 'ask',
      aiReplyStyle: 'brief',
      accentColor: '',
      uiScale: 110,
      cardAnimations: false,
      defaultGenerator: '',
      packagePrefix: 'Org.My Mods..',
      defaultAuthor: '',
    });
    await page.waitForFunction(() => document.body.classList.contains('no-card-animations'));
    // The back end stored it: a fresh read gives the same object.
    await until(() => stack.invoke('get_settings'), (r) => isDeepStrictEqual(r.value, saves[0].args.settings));
  });

  test('an accent swatch sets the four accent properties, "Default green" removes them; the scale applies', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    await page.click('.settings-accent-swatch[title="Blue"]');
    const props = () => page.evaluate(() => {
      const s = document.documentElement.style;
      return ['--accent', '--accent-bright', '--accent-dim', '--accent-glow'].map((p) => s.getPropertyValue(p));
    });
    assert.deepEqual(await props(), ['#7da2c9', '#9ab6d5', '#556e89', 'rgba(125, 162, 201, 0.25)']);
    assert.deepEqual(await page.$$eval('.settings-accent-swatch.selected', (s) => s.map((x) => x.title)), ['Blue']);
    assert.equal(await page.evaluate(() => getComputedStyle(document.querySelector('#btn-auth-login')).backgroundImage),
      'linear-gradient(135deg, rgb(125, 162, 201), rgb(154, 182, 213))');
    await page.clock.runFor(250);
    await page.screenshot({ path: screenshotPath('frame-settings-modal') });

    await page.click('.settings-accent-swatch[title="Default green"]');
    assert.deepEqual(await props(), ['', '', '', '']);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--accent').trim()), '#9cb080');

    await page.selectOption('#setting-ui-scale', '125');
    assert.equal(await page.evaluate(() => document.body.style.zoom), '1.25');
    await page.selectOption('#setting-ui-scale', '100');
    assert.equal(await page.evaluate(() => document.body.style.zoom), '');
    await page.clock.runFor(250);
  });

  test('the modal ignores Escape and closes on a press of its backdrop', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(() => document.getElementById('settings-modal').classList.contains('active')), true);
    await page.mouse.click(5, 300);
    assert.equal(await page.evaluate(() => document.getElementById('settings-modal').classList.contains('active')), false);
  });

  test('stored settings are read back on the next start; unknown keys are dropped at the next save', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    const stored = { accentColor: ' #7DA2C9', uiScale: 'abc', packagePrefix: 'com.ada', extra: 'dropped' };
    assert.equal((await stack.invoke('set_settings', { settings: stored })).ok, true);
    await page.reload();
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'get_settings'));
    await page.waitForFunction(() => document.getElementById('setting-package-prefix').value === 'com.ada');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '#7da2c9');
    assert.equal(await page.evaluate(() => document.body.style.zoom), '');
    assert.equal(await page.$$eval('.settings-accent-swatch.selected', (s) => s.length), 0);
    assert.equal(await page.inputValue('#setting-accent-custom'), '#9cb080');
    await page.evaluate(() => document.getElementById('settings-modal').classList.add('active'));
    await page.fill('#setting-default-author', ' Ada ');
    await page.press('#setting-default-author', 'Enter');
    await page.clock.runFor(250);
    await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'set_settings'));
    const saved = (await sent(page, 'set_settings')).at(-1).args.settings;
    assert.equal('extra' in saved, false);
    assert.equal(saved.defaultAuthor, 'Ada');
    assert.equal(saved.aiApplyMode, 'auto');
  });
});

describe('licences, window controls and Escape', () => {
  let stack;
  let skip = '';
  before(async () => {
    stack = await startStack();
    await stack.page.addInitScript(recordCommands);
    await stack.open('/?skip_setup=1');
    skip = await missingCommands(stack, SIGN_IN_COMMANDS);
    if (!skip) await signIn(stack);
  });
  after(async () => { await stack?.close(); });

  test('the licences view builds its entries once and fetches each licence file once', async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    const licenceRequests = [];
    page.on('request', (r) => { if (r.url().includes('/licenses/')) licenceRequests.push(new URL(r.url()).pathname); });
    await page.click('#btn-open-settings');
    await page.click('#btn-open-licenses');
    await page.click('#btn-close-licenses');
    await page.click('#btn-open-licenses');
    assert.equal(await page.$$eval('.license-entry', (e) => e.length), 17);
    assert.deepEqual(await page.$$eval('.license-entry-notice .license-entry-title', (e) => e.map((x) => x.textContent)), ['Minecraft']);
    assert.equal(await page.$$eval('.license-entry-link', (e) => e.length), 17);
    const withoutText = await page.$$eval('.license-entry', (entries) => entries
      .map((e, i) => (e.querySelector('.license-entry-details') ? null : i + 1)).filter(Boolean));
    assert.deepEqual(withoutText, [1, 2, 16, 17]);

    const foldOut = (n) => page.click(`.license-entry:nth-child(${n}) summary`);
    const pre = (n) => page.textContent(`.license-entry:nth-child(${n}) .license-entry-pre`);
    await foldOut(3);
    await page.waitForFunction(() => document.querySelector('.license-entry:nth-child(3) .license-entry-pre').textContent !== 'Loading…');
    assert.match(await pre(3), /^\s*GNU GENERAL PUBLIC LICENSE\s+Version 3, 29 June 2007/);
    await page.screenshot({ path: screenshotPath('frame-licenses-view') });
    await foldOut(12);
    await page.waitForFunction(() => document.querySelector('.license-entry:nth-child(12) .license-entry-pre').textContent !== 'Loading…');
    assert.equal(await pre(12), await pre(3));
    await foldOut(3);
    await foldOut(3);
    for (const n of [4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15]) await foldOut(n);
    await page.waitForFunction(() => [...document.querySelectorAll('.license-entry-pre')].every((p) => p.textContent !== 'Loading…'));
    const texts = await page.$$eval('.license-entry-pre', (p) => p.map((x) => x.textContent));
    assert.ok(texts.every((t) => t.length > 500 && !t.includes('<!DOCTYPE')), 'every licence is a real licence text');
    assert.equal(licenceRequests.length, new Set(licenceRequests).size, `fetched twice: ${licenceRequests}`);
    assert.equal(new Set(licenceRequests).size, 10);
  });

  test('a licence file that is not among the assets reads as not loadable', SOURCE_MODULES_ONLY, async (t) => {
    if (skip) return t.skip(skip);
    const { page } = stack;
    // The host's answer for a path that names no asset: the main page.
    const missing = await fetch(stack.url('/licenses/no-such-licence.txt'));
    assert.match(missing.headers.get('content-type'), /^text\/html/);
    const body = await missing.text();
    let requests = 0;
    await page.route('**/licenses/ofl-1.1-pixelify-sans.txt', (route) => {
      requests += 1;
      return route.fulfill({ status: 200, contentType: 'text/html', body });
    });
    await page.reload();
    await page.waitForFunction(() => document.getElementById('auth-gate').classList.contains('hidden'));
    await page.click('#btn-open-settings');
    await page.click('#btn-open-licenses');
    const n = 1 + await page.evaluate(async () =>
      (await import('/settings/licenses.js')).LICENSES_ENTRIES.findIndex((e) => e.licenseFile === 'licenses/ofl-1.1-pixelify-sans.txt'));
    assert.ok(n > 0);
    const pre = `.license-entry:nth-child(${n}) .license-entry-pre`;
    await page.click(`.license-entry:nth-child(${n}) summary`);
    await page.waitForFunction((sel) => document.querySelector(sel).textContent !== 'Loading…', pre);
    assert.equal(await page.textContent(pre), 'The license text could not be loaded.');
    await page.click(`.license-entry:nth-child(${n}) summary`);
    await page.click(`.license-entry:nth-child(${n}) summary`);
    assert.equal(await page.textContent(pre), 'The license text could not be loaded.');
    assert.equal(requests, 1, 'a file that failed once is not asked for again');
    await page.unroute('**/licenses/ofl-1.1-pixelify-sans.txt');
  });

  test('every link goes through the back end, and a refused one opens nothing', SOURCE_MODULES_ONLY, async (t) => {
    if (skip) return t.skip(skip);
    const missing = await missingCommands(stack, ['open_external_link']);
    if (missing) return t.skip(missing);
    const { page } = stack;
    const links = await page.evaluate(async () => (await import('/settings/licenses.js')).LICENSES_ENTRIES.map((e) => e.link));
    const before = (await stack.opened()).length;
    for (let n = 1; n <= links.length; n += 1) await page.click(`.license-entry:nth-child(${n}) .license-entry-link`);
    // Every address is on the back end's list of outside sites.
    assert.deepEqual((await until(() => stack.opened(), (o) => o.length >= before + links.length)).slice(before), links);

    await answerCommands(page, { open_external_link: { error: 'open browser: no browser' } });
    let popups = 0;
    stack.context.on('page', () => { popups += 1; });
    const sentBefore = (await sent(page, 'open_external_link')).length;
    await page.click('.license-entry:nth-child(2) .license-entry-link');
    await page.waitForFunction((n) => window.__calls.filter((c) => c.cmd === 'open_external_link').length === n + 1, sentBefore);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
    assert.equal(popups, 0);
    // The refusal reaches the console once the call's answer is back.
    await until(() => stack.consoleLines.some((l) => l.includes('link was not opened')));
    await page.unroute('**/__ipc/invoke');
    await page.click('#btn-close-licenses');
    await page.click('#btn-close-settings');
  });

  test('Escape closes one modal per press in the fixed order', async () => {
    const { page } = stack;
    const ids = ['new-project-modal', 'texture-subtype-modal', 'import-type-modal', 'resources-modal',
      'add-element-modal', 'element-action-modal', 'confirm-delete-modal', 'settings-modal', 'licenses-modal'];
    await page.evaluate((all) => {
      for (const id of all) {
        const el = document.getElementById(id);
        el.classList.remove('hidden');
        el.classList.add('active');
      }
      for (let i = 0; i < 2; i += 1) {
        const selector = document.createElement('div');
        selector.className = 'item-selector-backdrop';
        document.body.appendChild(selector);
      }
    }, ids);
    const open = () => page.evaluate((all) => all.filter((id) => document.getElementById(id).classList.contains('active')), ids);
    await page.keyboard.press('Escape');
    assert.equal(await page.$$eval('.item-selector-backdrop', (s) => s.length), 0);
    assert.equal((await open()).length, 9);
    for (const expected of ['confirm-delete-modal', 'element-action-modal', 'add-element-modal', 'resources-modal',
      'import-type-modal', 'texture-subtype-modal', 'new-project-modal']) {
      await page.keyboard.press('Escape');
      assert.equal((await open()).includes(expected), false, `${expected} still open`);
    }
    await page.keyboard.press('Escape');
    assert.deepEqual(await open(), ['settings-modal', 'licenses-modal']);
    await page.waitForFunction(() => document.getElementById('new-project-modal').classList.contains('hidden'));
    await page.evaluate(() => {
      document.getElementById('settings-modal').classList.remove('active');
      document.getElementById('licenses-modal').classList.remove('active');
    });
  });

  test('the full-screen button and F11 switch full screen; a maximized window is restored first', async () => {
    const { page } = stack;
    await stack.setWindowState({ maximized: true, fullscreen: false });
    await page.click('#btn-fullscreen');
    await page.waitForFunction(() => document.body.classList.contains('is-fullscreen'));
    let ops = (await stack.windowState()).ops.map((o) => o.op);
    assert.deepEqual(ops.slice(-2), ['window.unmaximize', 'window.set_fullscreen']);
    assert.equal(await page.isVisible('#btn-fullscreen .icon-fullscreen-exit'), true);
    assert.equal(await page.isVisible('#btn-fullscreen .icon-fullscreen-enter'), false);
    await page.keyboard.press('F11');
    await page.waitForFunction(() => !document.body.classList.contains('is-fullscreen'));
    const state = await stack.windowState();
    assert.equal(state.fullscreen, false);
    assert.deepEqual(state.ops.at(-1), { op: 'window.set_fullscreen', args: { fullscreen: false } });
    ops = state.ops;
    assert.equal(ops.filter((o) => o.op === 'window.unmaximize').length, 1);
  });

  test('a header drag in full screen leaves it, moves the window under the pointer, then drags', async () => {
    const { page } = stack;
    const press = (selector, screenX, screenY) => page.dispatchEvent(selector, 'mousedown', { button: 0, screenX, screenY, bubbles: true });
    const opsAfter = async (count) => (await stack.windowState()).ops.slice(count);
    const enterFullscreen = async () => {
      await page.keyboard.press('F11');
      await page.waitForFunction(() => document.body.classList.contains('is-fullscreen'));
      return (await stack.windowState()).ops.length;
    };
    const waitForDrag = (count) => until(() => opsAfter(count), (ops) => ops.some((o) => o.op === 'window.start_dragging'));

    let count = await enterFullscreen();
    await press('#window-header', 1000, 10);
    assert.deepEqual(await waitForDrag(count), [
      { op: 'window.set_fullscreen', args: { fullscreen: false } },
      { op: 'window.set_position', args: { x: 300, y: 0 } },
      { op: 'window.start_dragging', args: {} },
    ]);
    assert.equal(await page.evaluate(() => document.body.classList.contains('is-fullscreen')), false);

    count = await enterFullscreen();
    await press('#window-brand', 300, 25);
    assert.deepEqual((await waitForDrag(count)).find((o) => o.op === 'window.set_position'),
      { op: 'window.set_position', args: { x: 0, y: 0 } });

    // Not in full screen: the drag starts at once, the window is not moved.
    count = (await stack.windowState()).ops.length;
    await press('#window-header', 500, 20);
    assert.deepEqual(await waitForDrag(count), [{ op: 'window.start_dragging', args: {} }]);

    // Presses on the header's controls are theirs, not a drag.
    count = (await stack.windowState()).ops.length;
    for (const id of ['#btn-open-settings', '#header-credits', '#app-account', '#window-controls']) {
      await press(id, 50, 10);
    }
    await page.click('#btn-minimize');
    const ops = await until(() => opsAfter(count), (o) => o.length > 0);
    assert.deepEqual(ops.map((o) => o.op), ['window.minimize']);
  });

  test('no context menu opens anywhere on the page', async () => {
    const { page } = stack;
    const prevented = await page.evaluate(() => {
      const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      document.getElementById('content-area').dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(prevented, true);
  });
});

describe('loading indicators and page helpers', () => {
  let stack;
  before(async () => {
    stack = await startStack();
    await pauseClock(stack.page);
    await stack.open('/?skip_setup=1');
  });
  after(async () => { await stack?.close(); });

  test('colour and prefix helpers', SOURCE_MODULES_ONLY, async () => {
    const result = await stack.page.evaluate(async () => {
      const m = await import('/settings/settings-values.js');
      return {
        mix: [
          ['#7da2c9', 'white', 0.22], ['#7da2c9', 'black', 0.32], ['#b08fc9', 'white', 0.22], ['#b08fc9', 'black', 0.32],
          ['#c9a27d', 'white', 0.22], ['#c97d7d', 'black', 0.32], ['#7dc9b4', 'white', 0.22], ['#9cb080', 'white', 0.22],
          ['#9cb080', 'black', 0.32],
        ].map(([hex, target, amount]) => m.mixHex(hex, target, amount)),
        prefix: ['  Org.My Mods.. ', '...', '', 'Com.Example-Mods', 42, '.a..b.'].map((v) => m.cleanPackagePrefix(v)),
        rgb: m.hexToRgb('#7da2c9'),
      };
    });
    assert.deepEqual(result.mix, ['#9ab6d5', '#556e89', '#c1a8d5', '#786189', '#d5b69a', '#895555', '#9ad5c5', '#b2c19c', '#6a7857']);
    assert.deepEqual(result.prefix, ['org.mymods', 'com.velmoraai', 'com.velmoraai', 'com.examplemods', 'com.velmoraai', 'a.b']);
    assert.deepEqual(result.rgb, { r: 125, g: 162, b: 201 });
  });

  test('the overlay appears only after 140 ms, nests, and goes with the last load', SOURCE_MODULES_ONLY, async () => {
    const { page } = stack;
    await page.evaluate(async () => {
      const m = await import('/base/loading.js');
      const host = document.createElement('div');
      host.id = 'load-host';
      host.style.position = 'relative';
      document.body.appendChild(host);
      window.__loading = { m, host, tokens: {} };
    });
    const overlays = () => page.evaluate(() => [...document.querySelectorAll('#load-host > .vm-loading-overlay')]
      .map((o) => o.querySelector('.vm-loading-label').textContent));
    const call = (code) => page.evaluate(code);

    await call(() => { const { m, host, tokens } = window.__loading; tokens.quick = m.beginLoading(host, 'Quick'); });
    await page.clock.runFor(100);
    await call(() => { const { m, host, tokens } = window.__loading; m.endLoading(host, tokens.quick); });
    await page.clock.runFor(200);
    assert.deepEqual(await overlays(), []);

    await call(() => { const { m, host, tokens } = window.__loading; tokens.outer = m.beginLoading(host, 'Opening project…'); });
    await page.clock.runFor(139);
    assert.deepEqual(await overlays(), []);
    await page.clock.runFor(1);
    assert.deepEqual(await overlays(), ['Opening project…']);
    await call(() => { const { m, host, tokens } = window.__loading; tokens.inner = m.beginLoading(host, 'Loading mod elements…'); });
    assert.deepEqual(await overlays(), ['Loading mod elements…']);
    await call(() => { const { m, host, tokens } = window.__loading; m.endLoading(host, tokens.inner); m.endLoading(host, tokens.inner); });
    assert.deepEqual(await overlays(), ['Opening project…']);
    await call(() => { const { m, host, tokens } = window.__loading; m.endLoading(host, tokens.outer); });
    assert.deepEqual(await overlays(), []);

    // Cleared while a load runs: gone at once, and its late end changes nothing.
    await call(() => { const { m, host, tokens } = window.__loading; tokens.cleared = m.beginLoading(host); });
    await page.clock.runFor(140);
    assert.deepEqual(await overlays(), ['Loading…']);
    await call(() => { window.__loading.m.clearLoadingOverlays(); });
    assert.deepEqual(await overlays(), []);
    await call(() => { const { m, host, tokens } = window.__loading; m.endLoading(host, tokens.cleared); });
    await page.clock.runFor(500);
    assert.deepEqual(await overlays(), []);

    // A failing operation: the overlay goes and the failure passes through.
    const failure = await page.evaluate(async () => {
      const { m, host } = window.__loading;
      const done = m.withLoading(host, 'Saving…', async () => { throw 'engine gone'; }).then(() => 'resolved', (e) => e);
      return done;
    });
    assert.equal(failure, 'engine gone');
    await page.clock.runFor(500);
    assert.deepEqual(await overlays(), []);
  });

  test('a slot spinner stays until the last of two overlapping loads ends', SOURCE_MODULES_ONLY, async () => {
    const { page } = stack;
    const state = await page.evaluate(async () => {
      const m = await import('/base/loading.js');
      const slot = document.createElement('div');
      document.body.appendChild(slot);
      const seen = [];
      const look = () => seen.push([slot.querySelectorAll(':scope > .vm-slot-spinner').length, slot.classList.contains('vm-slot-host')]);
      m.beginSlotLoading(slot); look();
      m.beginSlotLoading(slot); look();
      m.endSlotLoading(slot); look();
      m.endSlotLoading(slot); look();
      return { seen, detached: m.beginSlotLoading(document.createElement('div')).classList.contains('vm-slot-host') };
    });
    assert.deepEqual(state.seen, [[1, true], [1, true], [1, true], [0, false]]);
    assert.equal(state.detached, true);
  });
});

describe('without the page interface', () => {
  let stack;
  before(async () => {
    stack = await startStack({ withInterface: false });
    await stack.open('/');
  });
  after(async () => { await stack?.close(); });

  test('the gate says sign-in needs the desktop app, and the rest still renders', async () => {
    const { page } = stack;
    await page.waitForFunction(() => document.getElementById('auth-gate-error').textContent !== '');
    assert.equal(await page.textContent('#auth-gate-error'), 'Authentication requires the Velmora AI desktop app.');
    await stack.screenshot('frame-gate-no-interface');
    await page.click('#btn-minimize');
    await until(() => stack.consoleLines.some((l) => l.startsWith('error: Failed to minimize window:')));
    assert.ok(stack.consoleLines.some((l) => l.startsWith('error: Failed to minimize window:')), stack.consoleLines.join('\n'));
    await page.click('#btn-open-settings');
    // The gate lies above every modal while signed out; the swatch still works.
    await page.dispatchEvent('.settings-accent-swatch[title="Teal"]', 'click');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '#7dc9b4');
    assert.deepEqual(stack.pageErrors, []);
  });
});
