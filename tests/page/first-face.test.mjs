// The main page's first face, the one the window draws from the markup
// before the page's script has run, against what the script then shows in
// each start state: signed out, signed in, a stored session whose service is
// down, the set-up not done, and a page without the page interface. The
// first face may show only what each of those shows too, where it stood;
// anything else would be a face the script replaces with one that says
// otherwise ("Sign in to continue" to a user who is signed in).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { newPage, screenshotPath, startStack, until } from './harness.mjs';
import { runtimeRoot, signIn } from './session.mjs';

const SIZES = [{ width: 1280, height: 800 }, { width: 720, height: 560 }];

// What a user can read on the page: every element with text of its own, or
// an icon button's title, that is shown and lies on top at its centre (the
// sign-in gate covers the loading view), as "<nearest id>: <text>". Hit
// tests skip elements that take no pointer (the header's title), so every
// element takes one while this reads; a constructed sheet is not inline
// style, which the page's policy refuses.
function readFace() {
  const sheet = new CSSStyleSheet();
  sheet.replaceSync('* { pointer-events: auto !important; }');
  document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  try {
    const face = [];
    for (const el of document.body.querySelectorAll('*')) {
      const own = [...el.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent).join('').trim();
      const text = own || (el.tagName === 'BUTTON' && !el.textContent.trim() ? el.title : '');
      if (!text || !el.checkVisibility({ checkOpacity: true, checkVisibilityCSS: true })) continue;
      const box = el.getBoundingClientRect();
      const x = box.left + box.width / 2;
      const y = box.top + box.height / 2;
      if (box.width === 0 || box.height === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) continue;
      const hit = document.elementFromPoint(x, y);
      if (hit && el.contains(hit)) face.push(`${el.closest('[id]')?.id ?? el.tagName.toLowerCase()}: ${text}`);
    }
    return face;
  } finally {
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter((s) => s !== sheet);
  }
}

// Holds every reply of the back end until released: the page then stays on
// the face its script draws first, before any answer has come.
async function holdReplies(page) {
  const held = [];
  const handler = (route) => { held.push(route); };
  await page.route('**/__ipc/invoke', handler);
  return {
    count: () => held.length,
    async release() {
      await page.unroute('**/__ipc/invoke', handler);
      for (const route of held.splice(0)) await route.fallback().catch(() => {});
    },
  };
}

const setupFile = (stack) => path.join(runtimeRoot(stack), 'setup.json');
const post = async (stack, endpoint, body) => {
  const response = await fetch(stack.service.url + endpoint, {
    method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body),
  });
  assert.equal(response.status, 200, `${endpoint} answered ${response.status}`);
};

describe('the main page\'s first face, before its script has run', { timeout: 120000 }, () => {
  let stack;
  let firstFace;
  before(async () => {
    stack = await startStack({ viewport: SIZES[0] });
    fs.mkdirSync(runtimeRoot(stack), { recursive: true });
    fs.writeFileSync(setupFile(stack), '{"completed": true}\n');
    // The markup as the window draws it before any script: scripts off.
    const context = await stack.browser.newContext({ viewport: SIZES[0], javaScriptEnabled: false });
    try {
      const page = await context.newPage();
      await page.goto(stack.url('/'), { waitUntil: 'load' });
      firstFace = await page.evaluate(readFace);
      for (const size of SIZES) {
        await page.setViewportSize(size);
        await page.screenshot({ path: screenshotPath(`first-face-${size.width}x${size.height}`) });
      }
    } finally {
      await context.close();
    }
  });
  after(async () => { await stack?.close(); });

  test('the first face has text the window can paint before the script: its title', () => {
    assert.ok(firstFace.includes('window-brand: Velmora AI'), JSON.stringify(firstFace));
  });

  // Each start state: how it is made, and when the page has settled in it.
  // The set-up page is a page of its own: the main page's last face is the
  // one its script draws before the set-up check answers.
  const states = [
    {
      name: 'signed out',
      settled: (page) => page.locator('#btn-auth-login').waitFor({ state: 'visible' }),
    },
    {
      name: 'set-up not done',
      prepare: (s) => fs.rmSync(setupFile(s)),
      settled: (page) => page.waitForURL(/\/installer\.html$/),
      leaves: true,
      restore: (s) => fs.writeFileSync(setupFile(s), '{"completed": true}\n'),
    },
    {
      name: 'signed in',
      prepare: async (s) => {
        await s.open('/');
        await signIn(s);
      },
      settled: (page) => page.locator('#app-account').waitFor({ state: 'visible' }),
    },
    {
      name: 'signed in, the service down',
      prepare: (s) => post(s, '/__auth/token-mode', { mode: 'fail' }),
      settled: (page) => page.waitForFunction(() => document.getElementById('auth-gate').dataset.face === 'unreachable'),
      restore: (s) => post(s, '/__auth/token-mode', { mode: 'ok' }),
    },
  ];

  for (const state of states) {
    test(`${state.name}: every face the script draws keeps what the first face showed`, async () => {
      const { page } = stack;
      await state.prepare?.(stack);
      try {
        const held = await holdReplies(page);
        await page.goto(stack.url('/'), { waitUntil: 'domcontentloaded' });
        await until(() => held.count() > 0);
        const drawnFirst = await page.evaluate(readFace);
        await stack.screenshot(`first-face-then-${state.name.replaceAll(/\W+/g, '-')}`);
        await held.release();
        await state.settled(page);
        const settled = state.leaves ? drawnFirst : await page.evaluate(readFace);
        for (const [when, face] of [['drawn first', drawnFirst], ['settled', settled]]) {
          const lost = firstFace.filter((entry) => !face.includes(entry));
          assert.deepEqual(lost, [], `${state.name}, ${when}: ${JSON.stringify(face)}`);
        }
      } finally {
        await state.restore?.(stack);
      }
    });
  }

  test('without the page interface: the face the script draws keeps what the first face showed', async () => {
    const { context, page } = await newPage(stack.browser, { withInterface: false, viewport: SIZES[0] });
    try {
      await page.goto(stack.url('/'), { waitUntil: 'load' });
      await page.locator('#auth-gate-error').waitFor({ state: 'visible' });
      const face = await page.evaluate(readFace);
      assert.deepEqual(firstFace.filter((entry) => !face.includes(entry)), [], JSON.stringify(face));
    } finally {
      await context.close();
    }
  });

  test('the started page, for looking at', async () => {
    await stack.open('/');
    await stack.page.locator('#app-account').waitFor({ state: 'visible' });
    for (const size of SIZES) {
      await stack.page.setViewportSize(size);
      await stack.screenshot(`first-face-started-${size.width}x${size.height}`);
    }
    await stack.page.setViewportSize(SIZES[0]);
  });
});
