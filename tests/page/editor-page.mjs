// Getting a page to the editor of a seeded project, shared by the editor
// suites and the page benches.

// Every command the page sends, with its arguments, recorded in the page as
// window.__calls (add with page.addInitScript before the page loads).
export function recordInvokes() {
  window.__calls = [];
  const realFetch = window.fetch.bind(window);
  window.fetch = async (input, init) => {
    const url = typeof input === 'string' ? input : input?.url ?? '';
    if (url.endsWith('/__ipc/invoke') && init?.body) {
      try { window.__calls.push(JSON.parse(init.body)); } catch { /* not ours */ }
    }
    return realFetch(input, init);
  };
}

// Opens the main page past set-up and sign-in (the editor needs only the
// engine), picks the game and opens the project with this mod id.
export async function openProjectEditor(stack, modid, pagePath = '/index.html?skip_setup=1') {
  const { page } = stack;
  await stack.open(pagePath);
  await page.evaluate(() => document.getElementById('auth-gate').classList.add('hidden'));
  await page.locator('#btn-game-minecraft').click();
  await page.locator('#main-view.active').waitFor({ timeout: 60000 });
  await page.locator(`.project-item[data-modid="${modid}"]`).click();
  await page.locator('#editor-view.active').waitFor();
}
