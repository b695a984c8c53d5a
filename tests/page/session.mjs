// The page's session as the suites set it up: a project seeded where the
// stand-in engine scans, a sign-in through the stand-in's login page, and the
// commands the page sends recorded in the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';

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
// callback, which the desktop shell would hand to the page. The set-up page
// signs in from its own button and has no gate to wait for.
export async function signIn(stack, { button = '#btn-auth-login', untilSignedIn = true } = {}) {
  const { page } = stack;
  const urlsOf = (opened) => opened.urls ?? opened;
  const before = urlsOf(await stack.opened()).length;
  await page.locator(button).waitFor({ state: 'visible' });
  await page.waitForFunction((selector) => !document.querySelector(selector).disabled, button);
  await page.click(button);
  let loginUrl;
  for (let i = 0; i < 400 && !loginUrl; i += 1) {
    const urls = urlsOf(await stack.opened());
    if (urls.length > before) loginUrl = urls.at(-1);
    else await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.ok(loginUrl, 'the back end opened the sign-in page');
  assert.ok(loginUrl.includes('/account-link.html'), `opened: ${loginUrl}`);
  // The callback comes after the page has the reply to its start of the sign-in.
  await page.waitForFunction((selector) => !document.querySelector(selector).disabled
    && (window.__calls ?? []).filter((c) => c.cmd === 'auth_start_login').every((c) => c.done), button);
  const response = await fetch(loginUrl, { redirect: 'manual' });
  assert.equal(response.status, 302);
  const callback = response.headers.get('location');
  assert.match(callback, /^velmora:\/\/auth\/callback\?code=/);
  await stack.emit('auth-callback', callback);
  if (untilSignedIn) await page.locator('#auth-gate').waitFor({ state: 'hidden' });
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

