// The engine start: the game picker, the start's progress in the loading
// footer, its failure with a retry, and the main view once it is up.
import { STALE_PROJECT_LIST, errorMessage } from '../base/project-session.js';

// Pauses of the start, in one record so a test page can shorten them.
const START_TIMINGS = {
  readyPauseMs: 400,
  simulatedStepMs: 40,
};

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// `page`: {$, invoke, listen, hasShell, revealHomePrompt?()}; once the engine
// is up the main view shows and `loadProjects` and `loadGenerators` run.
export function installEngineStart(page, { loadProjects, loadGenerators }) {
  const { $, invoke, listen, hasShell } = page;

  const gamePicker = $('game-picker');
  const loadingFooter = $('loading-footer');
  const loadingStatus = $('loading-status-msg');
  const loadingPercent = $('loading-progress-percent');
  const loadingFill = loadingFooter?.querySelector('.progress-bar-fill');
  const retryInit = $('btn-retry-init');
  const loadingDetail = $('loading-error-detail');
  const pickerMessage = $('game-picker-message');

  function setLoadingProgress(percent, message) {
    const raw = Number(percent);
    const clamped = Math.min(100, Math.max(0, Number.isFinite(raw) ? raw : 0));
    if (loadingPercent) loadingPercent.textContent = `${Math.trunc(clamped)}%`;
    if (loadingFill) loadingFill.style.width = `${clamped}%`;
    if (loadingStatus) loadingStatus.textContent = message ? String(message) : 'Initializing...';
  }

  // The back end's failure text is written for the log (a parser's message,
  // a command line): the footer says what did not work and gives the text's
  // first line, as it stands, as the detail.
  function showStartFailure(err) {
    setLoadingProgress(0, 'The mod engine could not start.');
    loadingFooter?.classList.add('failed');
    if (loadingDetail) {
      loadingDetail.textContent = errorMessage(err).split(/\r?\n/)[0].trim();
      loadingDetail.classList.remove('hidden');
    }
  }

  async function bootApp() {
    gamePicker?.classList.add('hidden');
    loadingFooter?.classList.remove('hidden', 'failed');
    loadingDetail?.classList.add('hidden');
    let unlisten = null;
    // The back end's last progress event of a failed start carries its raw
    // text; one that arrives after the failure is shown must not replace it.
    let failed = false;
    try {
      if (hasShell()) {
        try {
          unlisten = await listen('mcreator-init-progress', (event) => {
            if (!failed) setLoadingProgress(event?.payload?.percent, event?.payload?.message);
          });
        } catch (err) {
          console.warn('[projects] no live engine progress:', err);
        }
      }
      setLoadingProgress(2, 'Connecting to Velmora backend...');
      if (hasShell()) {
        await invoke('init_bridge');
      } else {
        for (let percent = 5; percent <= 98; percent += 3) {
          await sleep(START_TIMINGS.simulatedStepMs);
          setLoadingProgress(percent, 'Simulating bridge init...');
        }
      }
      setLoadingProgress(100, 'Ready!');
      await sleep(START_TIMINGS.readyPauseMs);
      const loadingView = $('loading-view');
      const mainView = $('main-view');
      if (loadingView && mainView) {
        loadingView.classList.remove('active');
        loadingView.classList.add('hidden');
        mainView.classList.remove('hidden');
        mainView.classList.add('active');
        loadProjects().catch((err) => {
          if (err?.code !== STALE_PROJECT_LIST) console.error('[projects] loading projects failed:', err);
        });
        loadGenerators();
        page.revealHomePrompt?.();
      }
    } catch (err) {
      failed = true;
      showStartFailure(err);
      console.error('[projects] the engine did not start:', err);
      retryInit?.classList.remove('hidden');
    } finally {
      if (unlisten) {
        try { await unlisten(); } catch (err) { console.warn('[projects] removing the progress listener failed:', err); }
      }
    }
  }

  const minecraftButton = $('btn-game-minecraft');
  minecraftButton?.addEventListener('click', () => {
    minecraftButton.disabled = true;
    bootApp();
  });
  for (const id of ['btn-game-terraria', 'btn-game-stardew']) {
    const button = $(id);
    button?.addEventListener('click', () => {
      const name = button.querySelector('.game-option-name')?.textContent || 'This game';
      if (pickerMessage) pickerMessage.textContent = `${name} support is coming soon.`;
    });
  }
  retryInit?.addEventListener('click', () => {
    retryInit.classList.add('hidden');
    bootApp();
  });

  return { setLoadingProgress, bootApp };
}
