// Getting a page to the editor of a seeded project, shared by the editor
// suites and the page benches.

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
