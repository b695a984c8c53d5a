// Helpers of the form suites: the schema and vocabulary fixtures served in
// place of the shipped files, and a stand-in editor window in the page that
// gates its Save by the form's read state and reads its fields as the
// window's Save does.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures', 'forms');

// Serves the fixture files under element-configs/; counts how often each was read.
export async function serveFormFixtures(page, names = ['block', 'recipe', 'items', 'sounds']) {
  const reads = {};
  for (const name of names) {
    reads[name] = 0;
    await page.route(`**/element-configs/${name}.json`, (route) => {
      reads[name] += 1;
      route.fulfill({ status: 200, contentType: 'application/json', body: fs.readFileSync(path.join(FIXTURES, `${name}.json`)) });
    });
  }
  return reads;
}

// Installs window.__forms (the module), __mountForm and __collect in the page.
// The page's commands go to a scripted back end: `answers[cmd]` is a value or
// {error}; every call is kept in window.__calls.
export async function installFormBench(page) {
  await page.evaluate(async () => {
    const forms = await import('/forms/index.js');
    const { formWindowOf, collectFormFields } = await import('/element/windows.js');
    const { READ_STATE_EVENT } = await import('/base/read-state.js');
    const session = Object.freeze({ modid: 'bench_mod', folder: '/work/bench_mod' });
    window.__forms = forms;
    window.__session = session;
    window.__calls = [];
    window.__answers = {};
    window.__textureChoice = null;
    forms.overrideFormServices({
      currentSession: () => session,
      isCurrent: (s) => s === session,
      async invoke(cmd, args) {
        window.__calls.push({ cmd, args });
        const answer = window.__answers[cmd];
        if (answer && answer.error) throw answer.error;
        return typeof answer === 'function' ? answer(args) : answer;
      },
      selectTexture(category, callback) {
        window.__lastTextureCategory = category;
        if (window.__textureChoice) callback(window.__textureChoice.name, window.__textureChoice.path);
      },
    });
    document.getElementById('auth-gate')?.remove();
    let nextId = 1000;
    window.__mountForm = async (displayName, element) => {
      document.querySelectorAll('.bench-window').forEach((node) => node.remove());
      const id = nextId++;
      const win = document.createElement('div');
      win.className = 'app-subwindow bench-window';
      win.style.cssText = 'position:fixed;left:8px;top:48px;width:calc(100vw - 16px);height:calc(100vh - 56px);z-index:900;display:flex;flex-direction:column;background:rgba(22,28,26,0.97);border:1px solid rgba(156,176,128,0.3);border-radius:12px;';
      const body = document.createElement('div');
      body.className = 'subwindow-body';
      body.style.cssText = 'flex:1;overflow:auto;padding:16px;position:relative;';
      const grid = document.createElement('div');
      grid.id = `inputs-grid-${id}`;
      body.appendChild(grid);
      const footer = document.createElement('div');
      footer.style.cssText = 'padding:10px 16px;display:flex;justify-content:flex-end;';
      const save = document.createElement('button');
      save.className = 'subwindow-btn-save';
      save.textContent = 'Save';
      footer.appendChild(save);
      // Save is on only while the form holds the element, as in the app's windows.
      win.addEventListener(READ_STATE_EVENT, (event) => { save.disabled = event.detail.state !== 'ready'; });
      win.append(body, footer);
      document.body.appendChild(win);
      // A stand-in window is never closed through the frame: nothing runs its clean-up steps.
      await forms.loadElementInputs(displayName, id, element ?? null, session, formWindowOf({ disposables: null }));
      return id;
    };
    // The fields as the window's Save reads them.
    window.__collect = (id) => collectFormFields(document.getElementById(`inputs-grid-${id}`));
  });
}
