// First-run set-up page: sign in (installer/sign-in.js), choose the games,
// install the engine runtime (and a Java runtime when needed) with live
// progress and an optional desktop shortcut (installer/installation.js),
// then the summary. This script makes the page's one record and wires the
// steps. Texts the script sets are Turkish written without Turkish letters,
// as the back end's progress texts are.
//
// Names, e-mail addresses and failure texts go in as text, never as markup.
import { SETUP_PAGE_FONTS, loadWebFonts } from './base/web-font.js';
import { INSTALLER_TIMINGS, firstLine } from './installer/texts.js';
import { installSignInStep } from './installer/sign-in.js';
import { installInstallationStep } from './installer/installation.js';

const STEP_TRACK = ['0%', '33.3%', '66.6%', '100%'];

window.addEventListener('contextmenu', (event) => event.preventDefault());

document.addEventListener('DOMContentLoaded', () => {
  loadWebFonts(SETUP_PAGE_FONTS);
  const $ = (id) => document.getElementById(id);
  const hasShell = () => Boolean(window.__VELMORA__?.core?.invoke);
  const invoke = (cmd, args) => {
    const shell = window.__VELMORA__;
    if (!shell?.core?.invoke) return Promise.reject(new Error('the desktop page interface is not available'));
    return args === undefined ? shell.core.invoke(cmd) : shell.core.invoke(cmd, args);
  };
  const listen = (name, handler) => window.__VELMORA__.event.listen(name, handler);

  // The step shown, the account signed in, the listeners to let go of when
  // the page unloads, and whether an installation runs.
  const state = { step: 1, user: null, authUnlisten: null, progressUnlisten: null, installing: false };
  const setup = { $, invoke, listen, hasShell, goToStep, state };

  // ----- window buttons -----

  async function windowOp(op) {
    try {
      const win = await window.__VELMORA__.window.getCurrent();
      await win[op]();
    } catch (err) {
      console.error(`[installer] window ${op} failed:`, err);
    }
  }
  $('btn-win-minimize')?.addEventListener('click', () => windowOp('minimize'));
  $('btn-win-close')?.addEventListener('click', () => windowOp('close'));

  // ----- steps -----

  function goToStep(n) {
    if (!Number.isInteger(n) || n < 1 || n > 4 || n === state.step) return;
    const leaving = $(`step-${state.step}`);
    if (leaving) {
      leaving.classList.remove('active');
      leaving.classList.add('exit-left');
      setTimeout(() => leaving.classList.remove('exit-left'), INSTALLER_TIMINGS.stepExitMs);
    }
    $(`step-${n}`)?.classList.add('active');
    state.step = n;
    for (let i = 1; i <= 4; i += 1) {
      const node = $(`node-${i}`);
      node?.classList.toggle('active', i === n);
      node?.classList.toggle('completed', i < n);
    }
    const track = $('stepper-progress');
    if (track) track.style.width = STEP_TRACK[n - 1];
  }

  // ----- step 1: sign-in -----

  const { checkInitialAuth } = installSignInStep(setup);

  // ----- step 2: games -----

  const minecraftCheck = $('game-check-minecraft');
  const startButton = $('btn-step-2-next');
  function syncGameSelection() {
    const on = Boolean(minecraftCheck?.checked);
    const card = $('card-minecraft');
    card?.classList.toggle('selected', on);
    const mark = card?.querySelector('.game-mark');
    if (mark) mark.textContent = on ? '✓' : '○';
    $('game-warning')?.classList.toggle('hidden', on);
    if (startButton) startButton.disabled = !on;
  }
  minecraftCheck?.addEventListener('change', syncGameSelection);
  $('btn-step-2-back')?.addEventListener('click', () => goToStep(1));
  startButton?.addEventListener('click', () => {
    goToStep(3);
    startInstallation();
  });

  // ----- step 3: installation -----

  const { startInstallation } = installInstallationStep(setup);

  // ----- step 4 -----

  $('btn-launch-app')?.addEventListener('click', () => {
    window.location.href = 'index.html';
  });
  const folderError = $('open-folder-error');
  $('btn-open-folder')?.addEventListener('click', async () => {
    folderError?.classList.add('hidden');
    try {
      await invoke('open_appdata_folder');
    } catch (err) {
      console.error('[installer] open_appdata_folder failed:', err);
      if (folderError) {
        folderError.textContent = `Kurulum klasoru acilamadi: ${firstLine(err)}`;
        folderError.classList.remove('hidden');
      }
    }
  });

  window.addEventListener('beforeunload', () => {
    // Dropped: the page is unloading: its listeners go with it.
    for (const remove of [state.authUnlisten, state.progressUnlisten]) if (remove) Promise.resolve(remove()).catch(() => {});
  });

  syncGameSelection();
  checkInitialAuth();
});
