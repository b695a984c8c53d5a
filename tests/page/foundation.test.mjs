// The page foundation through the pagehost in Chromium: commands, the
// settings round trip, events from the back end, the policy header, and the
// member order of fixed records in replies.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { BIN, PAGE_SCRIPTS, ROOT, newPage, repaintingAnimations, startStack } from './harness.mjs';

// The policy's script hashes: one per script of the asset table, in the
// order of their paths, then the main page's bundle, written into it. In the
// policy the page's inline scripts stand before the bundle, and the script
// that runs the bundle comes last (its text is the build's). Each is over the
// text with LF line ends.
function expectedScriptHashes() {
  const root = path.join(ROOT, 'src');
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.js')) files.push(full);
    }
  };
  walk(root);
  const key = (full) => Buffer.from('/' + path.relative(root, full).split(path.sep).join('/'));
  files.sort((a, b) => Buffer.compare(key(a), key(b)));
  files.push(path.join(BIN, '..', 'generated', 'assets', 'bundles', 'main.js'));
  return files.map((file) => {
    const text = fs.readFileSync(file).toString('latin1').replaceAll('\r\n', '\n');
    return `'sha256-${crypto.createHash('sha256').update(Buffer.from(text, 'latin1')).digest('base64')}'`;
  });
}

describe('page foundation', { timeout: 60000 }, () => {
  let stack;
  before(async () => {
    stack = await startStack();
    // skip_setup=1: without a completed set-up the main page would replace
    // itself by the set-up page at start.
    await stack.open('/?skip_setup=1');
  });
  after(async () => { await stack?.close(); });

  test('greet answers through the page interface', async () => {
    const reply = await stack.invoke('greet', { name: 'Ada' });
    assert.equal(reply.ok, true);
    assert.match(reply.value, /^Hello, Ada! /);
  });

  test('a failed call rejects with the error text itself', async () => {
    assert.deepEqual(await stack.invoke('greet', {}), {
      ok: false,
      error: 'invalid args `name` for command `greet`: command greet missing required key name',
    });
    assert.deepEqual(await stack.invoke('no_such_command'), { ok: false, error: 'command no_such_command not found' });
  });

  test('settings survive a round trip through the back end', async () => {
    const before = await stack.invoke('get_settings');
    assert.equal(before.ok, true, JSON.stringify(before));
    const changed = { ...before.value, aiApplyMode: 'ask', packagePrefix: 'com.ada', uiScale: 110 };
    const saved = await stack.invoke('set_settings', { settings: changed });
    assert.equal(saved.ok, true, JSON.stringify(saved));
    await stack.page.reload({ waitUntil: 'load' });
    const after = await stack.invoke('get_settings');
    assert.deepEqual(after, { ok: true, value: changed });
  });

  test('an emitted auth-callback reaches the page listener', async () => {
    const url = 'velmora://auth/callback?code=abc&state=xyz';
    // listen() resolves once the handler is in place and the stream is open.
    await stack.page.evaluate(async () => {
      window.__authEvents = [];
      window.__unlistenAuth = await window.__VELMORA__.event.listen('auth-callback', (e) => window.__authEvents.push(e));
    });
    assert.ok((await stack.listeners())['auth-callback'] >= 1);
    await stack.emit('auth-callback', url);
    await stack.page.waitForFunction(() => window.__authEvents.length > 0, null, { timeout: 10000 });
    const [event] = await stack.page.evaluate(() => window.__authEvents);
    assert.equal(event.event, 'auth-callback');
    assert.equal(event.payload, url);
    await stack.page.evaluate(() => window.__unlistenAuth());
  });

  test('"/" carries the content security policy', async () => {
    const page = await fetch(stack.url('/'));
    assert.equal(page.headers.get('content-type'), 'text/html');
    const policy = page.headers.get('content-security-policy');
    assert.ok(policy, 'no policy header on /');
    const hashes = expectedScriptHashes();
    assert.ok(hashes.length >= 2, 'the page has scripts');
    const files = hashes.slice(0, -1);
    const scriptSources = policy.split('; ')[1];
    assert.ok(scriptSources.startsWith(`script-src 'self' ${files.join(' ')} `), scriptSources);
    // Then the page's own: its inline scripts, the bundle and, last, the
    // bundle's starter.
    const inline = [...fs.readFileSync(path.join(ROOT, 'src', 'index.html'), 'utf8').matchAll(/<script>([\s\S]*?)<\/script>/g)]
      .map(([, text]) => `'sha256-${crypto.createHash('sha256').update(text).digest('base64')}'`);
    assert.ok(inline.length >= 1, 'the page has inline scripts');
    const own = scriptSources.slice(`script-src 'self' ${files.join(' ')} `.length).split(' ');
    assert.deepEqual(own.slice(0, -1), [...inline, hashes.at(-1)]);
    const starter = own.at(-1);
    assert.match(starter, /^'sha256-[A-Za-z0-9+/]+=*'$/);
    assert.match(policy, /^default-src 'self'; script-src [^;]*; style-src 'self' 'unsafe-inline' https:\/\/fonts\.googleapis\.com; /);
    assert.match(policy, /; object-src 'none'; base-uri 'none'; frame-ancestors 'none'$/);
    // The pagehost serves the page with the scripts it was told to: bundled
    // and written in, with its style sheets, or as written.
    const text = await page.text();
    const sheets = [...text.matchAll(/<link rel="stylesheet" href="([^"]+)">/g)].map((match) => match[1]);
    if (PAGE_SCRIPTS === 'bundled') {
      assert.doesNotMatch(text, /<script[^>]* src="main/);
      // The sheets in the head; the bundle where its tag stood, as text,
      // and after it the script that runs it, which the policy allows.
      assert.match(text, /<style>[^<]+<\/style>\s*<\/head>/);
      const [, kept, start] = text.match(/<script type="text\/plain" id="([^"]+)">[\s\S]+?<\/script><script>([\s\S]+?)<\/script>\s*<\/body>/) ?? [];
      assert.ok(kept && start.includes(kept), 'the bundle is kept as text and started by the script after it');
      assert.equal(starter, `'sha256-${crypto.createHash('sha256').update(start).digest('base64')}'`);
      assert.deepEqual(sheets, []);
    } else {
      assert.match(text, /<script type="module" src="main\.js"/);
      assert.equal(sheets[0], 'styles.css');
      assert.ok(sheets.length > 1);
    }
    const missing = await fetch(stack.url('/element-configs/advancement.json'));
    assert.equal(missing.headers.get('content-type'), 'text/html', 'a missing file is answered with the main page');
  });

  test('window operations outside the capability are refused', async () => {
    const refused = await stack.page.evaluate(() =>
      window.__VELMORA__.core.invoke('window.set_size', { width: 1, height: 1 }).then(() => 'passed', (e) => e));
    assert.match(refused, /^window\.set_size not allowed/);
    await stack.page.evaluate(() => window.__VELMORA__.window.getCurrent().minimize());
    const state = await stack.windowState();
    assert.deepEqual(state.ops.at(-1), { op: 'window.minimize', args: {} });
  });

  test('a page of another origin is refused every call, and events', async () => {
    // Same host, other origin: localhost instead of 127.0.0.1.
    const other = await newPage(stack.browser);
    try {
      const foreign = stack.url('/?skip_setup=1').replace('//127.0.0.1:', '//localhost:');
      await other.page.goto(foreign, { waitUntil: 'load' });
      const reply = await other.page.evaluate(() =>
        window.__VELMORA__.core.invoke('greet', { name: 'Ada' }).then((v) => ({ ok: true, v }), (e) => ({ ok: false, e })));
      assert.deepEqual(reply, { ok: false, e: "greet refused: only the application's own pages may call it" });
    } finally {
      await other.context.close();
    }
    const before = await stack.invoke('get_settings');
    for (const origin of ['http://evil.example', null]) {
      const headers = { 'content-type': 'text/plain', ...(origin ? { origin } : {}) };
      const response = await fetch(stack.url('/__ipc/invoke'), {
        method: 'POST', headers, body: JSON.stringify({ cmd: 'set_settings', args: { settings: { uiScale: 150 } } }),
      });
      assert.equal(response.status, 403, `origin ${origin}`);
      assert.deepEqual(await response.json(),
        { ok: false, error: "set_settings refused: only the application's own pages may call it" });
    }
    assert.deepEqual(await stack.invoke('get_settings'), before, 'nothing was stored');
    const events = await fetch(stack.url('/__ipc/events'), { headers: { origin: 'http://evil.example' } });
    assert.equal(events.status, 403);
  });

  test('a call nested 100,000 deep is refused and the host stays up', async () => {
    const deep = '['.repeat(100000) + ']'.repeat(100000);
    for (const origin of [stack.pagehost.url, 'http://evil.example']) {
      const response = await fetch(stack.url('/__ipc/invoke'), {
        method: 'POST',
        headers: { 'content-type': 'text/plain', origin },
        body: `{"cmd":"set_settings","args":{"settings":${deep}}}`,
      });
      assert.equal(response.status, 400, `origin ${origin}`);
      assert.deepEqual(await response.json(), { ok: false, error: 'the call nests deeper than 512 levels' });
    }
    const answer = await stack.invoke('greet', { name: 'Ada' });
    assert.equal(answer.ok, true, 'the host still answers');
    assert.match(answer.value, /^Hello, Ada!/);
  });

  test('records of a fixed shape reach the page in the order of their fields', async () => {
    const keysOf = (cmd, args) => stack.page.evaluate(async ([c, a]) => {
      const value = await window.__VELMORA__.core.invoke(c, a);
      return { keys: Object.keys(value), user: value.user ? Object.keys(value.user) : null };
    }, [cmd, args]);
    const status = { keys: ['authenticated', 'user'], user: ['id', 'display_name', 'email', 'image_url'] };
    assert.equal((await stack.invoke('auth_start_login')).ok, true);
    const opened = await stack.opened();
    const login = await fetch((opened.urls ?? opened).at(-1), { redirect: 'manual' });
    assert.equal(login.status, 302);
    assert.deepEqual(await keysOf('auth_complete_callback', { callback: login.headers.get('location') }), status);
    assert.deepEqual(await keysOf('auth_restore', {}), status);
    const texture = await keysOf('texture_generate', { category: 'item', name: 'ruby', description: 'a red gem' });
    assert.deepEqual(texture.keys, ['path', 'width', 'height', 'confidence', 'visible_pixels', 'colors', 'operation_id']);
  });

  // The main page has started: its header, whatever face it then shows (the
  // gate, or the game picker where the account was restored at once).
  const STARTED = 'body:not(.starting) #window-header';
  // A font service that takes the request and never answers: each page
  // still paints and starts, and still asks for its fonts. A page the request
  // held would never show; the waits leave a busy machine its time.
  for (const { name, path: pagePath, family, shown } of [
    { name: 'the main page', path: '/?skip_setup=1', family: 'Pixelify+Sans', shown: STARTED },
    { name: 'the set-up page', path: '/installer.html', family: 'Plus+Jakarta+Sans', shown: '#node-1' },
  ]) {
    test(`${name} shows while the font service holds its answer`, async () => {
      const { context, page, pageErrors } = await newPage(stack.browser);
      try {
        const held = [];
        await page.route('https://fonts.googleapis.com/**', (route) => { held.push(route.request().url()); });
        await page.goto(stack.url(pagePath), { waitUntil: 'domcontentloaded' });
        await page.locator(shown).waitFor({ state: 'visible', timeout: 30000 });
        await page.waitForFunction(() => performance.getEntriesByName('first-contentful-paint').length > 0, null, { timeout: 30000 });
        assert.equal(held.length, 1, 'the fonts are asked for once');
        assert.ok(held[0].includes(`family=${family}`), held[0]);
        assert.deepEqual(pageErrors, []);
      } finally {
        await context.close();
      }
    });
  }

  // The sheet is asked for so that it holds nothing while it loads; once in,
  // it applies to the page like any other.
  for (const { name, path: pagePath, shown } of [
    { name: 'the main page', path: '/?skip_setup=1', shown: STARTED },
    { name: 'the set-up page', path: '/installer.html', shown: '#node-1' },
  ]) {
    test(`${name} takes up its web fonts once the service answers`, async () => {
      const { context, page, pageErrors } = await newPage(stack.browser);
      try {
        await page.route('https://fonts.googleapis.com/**', (route) => route.fulfill({
          status: 200, contentType: 'text/css', body: ':root { --web-font-sheet: in; }',
        }));
        await page.goto(stack.url(pagePath), { waitUntil: 'domcontentloaded' });
        await page.locator(shown).waitFor({ state: 'visible', timeout: 30000 });
        await page.waitForFunction(() => getComputedStyle(document.documentElement).getPropertyValue('--web-font-sheet').trim() === 'in',
          null, { timeout: 30000 });
        assert.deepEqual(pageErrors, []);
      } finally {
        await context.close();
      }
    });
  }

  test('the main page renders, and what moves on it for ever is left to the compositor', async () => {
    const file = await stack.screenshot('foundation-index');
    assert.ok(file.endsWith('.png'));
    assert.deepEqual(stack.pageErrors, []);
    assert.deepEqual(await repaintingAnimations(stack.page), []);
  });
});
