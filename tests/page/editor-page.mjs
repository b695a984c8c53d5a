// Getting a page to the editor of a seeded project and opening element
// windows there, shared by the editor suites and the page benches.
import { hideAuthGate } from './harness.mjs';

// Opens the main page past set-up and sign-in (the editor needs only the
// engine), picks the game and opens the project with this mod id.
export async function openProjectEditor(stack, modid, pagePath = '/index.html?skip_setup=1') {
  const { page } = stack;
  await stack.open(pagePath);
  await hideAuthGate(page);
  await page.locator('#btn-game-minecraft').click();
  await page.locator('#main-view.active').waitFor({ timeout: 60000 });
  await page.locator(`.project-item[data-modid="${modid}"]`).click();
  await page.locator('#editor-view.active').waitFor();
}

// Opens a new element window of this kind through the add dialog's "Add
// Manually" and gives its locator (the newest window).
export async function addElementWindow(page, kind) {
  await page.locator('#btn-editor-add').click();
  await page.locator('#add-element-modal.active').waitFor();
  await page.locator('#add-element-search').fill(kind);
  await page.locator('#add-element-list .element-card', { has: page.locator('.element-card-title', { hasText: new RegExp(`^${kind}$`) }) }).click();
  await page.locator('#btn-add-manually').click();
  return page.locator('.app-subwindow').last();
}
