// The one-shot build on the home view: the prompt bar and its suggestion
// chips, then, from one prompt, a new project created and opened in the
// editor and the assistant building the whole mod in one conversation of its
// own, shown on the build overlay. A stopped build keeps what it needs to go
// on (`heroRetryState`), and "Try again" continues it where it stopped.
import {
  HERO_SUGGESTIONS_POOL,
  HERO_TEXTS,
  heroGeneratorId,
  heroModIdFromText,
  heroModNameFromText,
  heroPackagePart,
  heroPromptRefusal,
} from './hero-text.js';
import { createDedicatedGenerationConversation, repairDedicatedGenerationHistory } from './dedicated-generation.js';
import { installHeroOverlay } from './hero-overlay.js';
import { AI_REQUEST_MODE_BUILD } from '../assistant/ai-constants.js';
import { aiSessionExpired } from '../assistant/ai-text.js';
import { AI_RECONCILIATION_FAILED } from '../assistant/ai-reconciliation.js';
import {
  STALE_PROJECT_SESSION,
  errorMessage,
  resolveCreatedProject,
  uniqueProjectIdentity,
} from '../project-session.js';
import { safeWorkspaceError } from '../safe-text.js';

export const HERO_TIMINGS = {
  revealMs: 1600,
  shakeMs: 450,
  hintMs: 3600,
  typeStartMs: 220,
  typeWordMs: 18,
  attentionMs: 1200,
};
const CHIP_DELAYS = ['0.35s', '0.47s', '0.59s'];
const DESCRIPTION_CHARS = 300;

const END_TEXTS = Object.freeze({
  completed: 'Your mod build is complete and the workspace is refreshed.',
  unchanged: 'The build ended without changing the workspace: the assistant made nothing. Press Try again to let it go on.',
  cancelled: 'Generation stopped. The workspace and every completed change were kept.',
  roundLimit: 'The build paused after 200 rounds so that it cannot spend your credits without end. The workspace and every completed change were kept — press Try again to resume it.',
  signInToResume: 'Sign in to continue — the build picks up where it stopped once you are back.',
  sessionExpired: 'Your session expired. Please sign in again.',
});

// The back end's texts carry no full stop; on the card another sentence
// follows them.
const sentence = (text) => (/[.!?\u2026]$/.test(text) ? text : `${text}.`);
const reasonOf = (error) => sentence(safeWorkspaceError(error));

// The build's progress text while the engine creates the workspace.
export function heroCreationStatus(message) {
  const text = String(message ?? '').toLowerCase();
  if (text.includes('gradle') || text.includes('generator')) return 'Preparing the mod engine…';
  if (text.includes('workspace') || text.includes('project')) return 'Creating the workspace structure…';
  if (text.includes('download') || text.includes('dependency')) return 'Preparing required project files…';
  return 'Setting up project files…';
}

// `page`: {$, invoke, listen, hasShell, openModal, closeModal, projects,
// assistant, settings(), packagePrefixValue(), isSignedIn(),
// setAuthHook(hook), signOutExpired(message)}.
export function installHero(page) {
  const { $, invoke, listen, hasShell, projects, assistant } = page;
  const bar = $('generate-prompt-bar');
  const input = $('generate-prompt');
  const button = $('btn-generate');
  const chips = $('generate-chips');

  let heroGenerateInFlight = false;
  let heroRetryState = null;
  let waitingHook = null;

  const overlay = installHeroOverlay({
    $,
    openModal: page.openModal,
    closeModal: page.closeModal,
    isCurrent: (session) => projects.projectSessionCurrent(session),
  });
  // An opening that goes on with the build's own project keeps its card.
  projects.sessionResets.add((options) => {
    if (!options?.keepHeroProgress) overlay.cancelHeroGenerationProgress();
  });

  const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

  // ----- the prompt bar -----

  let hintTimer = null;
  function heroFlashError(text) {
    if (!bar) return;
    let hint = bar.querySelector('.prompt-bar-error');
    if (!hint) {
      hint = document.createElement('div');
      hint.className = 'prompt-bar-error';
      hint.setAttribute('role', 'alert');
      bar.append(hint);
    }
    hint.textContent = String(text ?? '');
    hint.classList.remove('show');
    void hint.offsetWidth; // restarts the animation
    hint.classList.add('show');
    clearTimeout(hintTimer);
    hintTimer = setTimeout(() => hint.classList.remove('show'), HERO_TIMINGS.hintMs);
  }

  let shakeTimer = null;
  function shakeBar() {
    input?.focus();
    if (!bar) return;
    bar.classList.remove('shake');
    void bar.offsetWidth;
    bar.classList.add('shake');
    clearTimeout(shakeTimer);
    shakeTimer = setTimeout(() => bar.classList.remove('shake'), HERO_TIMINGS.shakeMs);
  }

  function setBarBusy(busy) {
    if (input) input.disabled = busy;
    if (button) {
      button.disabled = busy;
      button.classList.toggle('is-busy', busy);
    }
  }

  function submitBar() {
    const text = input?.value ?? '';
    if (text.trim() === '') {
      shakeBar();
      return;
    }
    runHeroPrompt(text);
  }
  button?.addEventListener('click', submitBar);
  input?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    submitBar();
  });

  // ----- suggestions -----

  let typing = null;
  function stopTyping() {
    if (!typing) return;
    clearTimeout(typing.timer);
    typing.chip.classList.remove('is-typing');
    typing = null;
  }

  function heroTypeIntoInput(prompt, chip) {
    if (!input) return;
    stopTyping();
    if (input.value !== '') input.value = '';
    input.focus();
    chip.classList.add('is-typing');
    const words = String(prompt).split(' ');
    const state = { chip, timer: null };
    typing = state;
    let shown = 0;
    const step = () => {
      if (typing !== state) return;
      shown += 1;
      input.value = words.slice(0, shown).join(' ');
      if (shown < words.length) {
        state.timer = setTimeout(step, HERO_TIMINGS.typeWordMs);
        return;
      }
      chip.classList.remove('is-typing');
      typing = null;
      button?.classList.add('attention');
      setTimeout(() => button?.classList.remove('attention'), HERO_TIMINGS.attentionMs);
    };
    state.timer = setTimeout(step, HERO_TIMINGS.typeStartMs);
  }

  function shuffleHeroSuggestions() {
    if (!chips) return;
    stopTyping();
    const drawn = [...HERO_SUGGESTIONS_POOL].sort(() => Math.random() - 0.5).slice(0, 3);
    for (const old of Array.from(chips.querySelectorAll('.chip'))) old.remove();
    drawn.forEach((suggestion, index) => {
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = 'chip';
      chip.textContent = suggestion.label;
      chip.dataset.prompt = suggestion.prompt;
      chip.style.animationDelay = CHIP_DELAYS[index];
      chips.append(chip);
    });
  }

  chips?.addEventListener('click', (event) => {
    const chip = event.target instanceof Element ? event.target.closest('.chip') : null;
    if (!chip || !chips.contains(chip) || input?.disabled) return;
    heroTypeIntoInput(chip.dataset.prompt ?? '', chip);
  });

  function revealHeroPrompt() {
    shuffleHeroSuggestions();
    for (const el of [bar, chips]) {
      el?.classList.remove('hidden');
      el?.classList.add('reveal');
    }
    setTimeout(() => {
      for (const el of [bar, chips]) el?.classList.remove('reveal');
    }, HERO_TIMINGS.revealMs);
  }

  // ----- starting a build -----

  // `again`: a Try again that runs the whole build once more.
  async function runHeroPrompt(text, { again = false } = {}) {
    const prompt = String(text ?? '').trim();
    if (prompt === '') return;
    const refusal = heroPromptRefusal(prompt);
    if (refusal) {
      heroFlashError(refusal);
      return;
    }
    if (heroGenerateInFlight) return;
    if (!hasShell()) {
      heroFlashError(HERO_TEXTS.noShell);
      return;
    }
    if (!page.isSignedIn()) {
      heroFlashError(HERO_TEXTS.signIn);
      return;
    }
    if (assistant.turnActive()) {
      heroFlashError(HERO_TEXTS.assistantBusy);
      return;
    }

    heroGenerateInFlight = true;
    setBarBusy(true);
    const controller = overlay.createHeroGenerationProgress(prompt, { keepActivity: again });
    heroRetryState = null;
    let unlisten = null;
    let created = false;
    const stopListening = async () => {
      const stop = unlisten;
      unlisten = null;
      if (stop) {
        try { await stop(); } catch (error) { console.warn('[hero] removing the progress listener failed:', error); }
      }
    };
    try {
      controller.status('Checking available workspace formats…');
      const [listed, generatorReply] = await Promise.all([
        projects.loadProjects(),
        Promise.resolve().then(() => invoke('list_generators')).catch(() => null),
      ]);
      const generators = Array.isArray(generatorReply?.generators) ? generatorReply.generators : [];
      const generator = heroGeneratorId(prompt, generators);
      const identity = uniqueProjectIdentity(listed?.projects, {
        modid: heroModIdFromText(prompt),
        name: heroModNameFromText(prompt),
      });

      controller.setPhase('workspace');
      controller.status('Setting up the workspace…');
      controller.activity('Workspace details prepared').done('done');
      try {
        unlisten = await listen('mcreator-progress', (event) => {
          if (controller.valid()) controller.status(heroCreationStatus(event?.payload?.message));
        });
      } catch (error) {
        console.warn('[hero] no live creation progress:', error);
      }
      const settings = page.settings() ?? {};
      const author = typeof settings.defaultAuthor === 'string' ? settings.defaultAuthor.trim() : '';
      const result = await invoke('create_project', {
        args: {
          modid: identity.modid,
          name: identity.name,
          description: Array.from(prompt).slice(0, DESCRIPTION_CHARS).join(''),
          version: '1.0.0',
          author: author || 'Velmora AI',
          license: 'MIT',
          generator,
          mod_elements_package: `${page.packagePrefixValue()}.${heroPackagePart(identity.modid)}`,
        },
      });
      created = true;
      await stopListening();
      controller.activity('Workspace created').done('done');
      const project = {
        modid: typeof result?.modid === 'string' && result.modid !== '' ? result.modid : identity.modid,
        folder: typeof result?.folder === 'string' ? result.folder : '',
      };
      await runHeroGenerationPhase(prompt, controller, project, null);
    } catch (error) {
      if (controller.valid()) {
        if (created) {
          controller.setPhase('opening', 'failed');
          controller.finish('failed',
            `The build stopped while opening the workspace: ${reasonOf(error)} The project and every completed change were kept.`,
            'View workspace', true);
        } else {
          heroRetryState = { prompt };
          controller.setPhase('workspace', 'failed');
          controller.finish('failed', `The workspace could not be created. ${errorMessage(error)}`, 'Back to home', true);
        }
        await controller.acknowledged;
      } else if (!created) {
        heroFlashError(errorMessage(error));
      }
    } finally {
      await stopListening();
      controller.release();
      heroGenerateInFlight = false;
      setBarBusy(false);
    }
  }

  // ----- the generation phase -----

  async function runHeroGenerationPhase(prompt, controller, project, conversation) {
    controller.setPhase('opening');
    controller.status('Opening the new workspace…');
    const opening = controller.activity('Opening workspace');
    let session;
    try {
      const listed = await projects.loadProjects();
      const found = resolveCreatedProject(listed?.projects, project, { allowUniqueModidFallback: true });
      if (!found) throw new Error('The created project could not be resolved from the refreshed list.');
      if (!projects.selectProjectItem(found)) throw new Error('The created project is missing from the rendered list.');
      await projects.openEditor(found, { keepHeroProgress: true });
      session = projects.projectSessions.current();
      controller.bindSession(session);
    } catch (error) {
      opening.done('failed', safeWorkspaceError(error));
      heroRetryState = { prompt, project, generation: conversation };
      throw error;
    }
    opening.done('done');

    const generation = conversation ?? createDedicatedGenerationConversation(prompt);
    let context = null;
    let outcome;
    let failure = null;
    try {
      context = assistant.createAiTurnContext(session, {
        requestMode: AI_REQUEST_MODE_BUILD,
        progress: controller,
        history: generation.history,
      });
      assistant.claimAssistant(context);
      controller.onStop(() => assistant.cancelChatTurn());
      controller.setPhase('generating');
      controller.status('Planning the complete mod…');
      outcome = await assistant.runAiConversation(generation.turn, context);
    } catch (error) {
      if (error?.code !== STALE_PROJECT_SESSION) {
        failure = error;
        if (aiSessionExpired(error)) page.signOutExpired(END_TEXTS.sessionExpired);
      }
    } finally {
      if (context) assistant.releaseAssistant(context);
    }
    if (!controller.valid()) return;

    controller.setPhase('finishing');
    // Every ending but a completed build can be tried again.
    heroRetryState = { prompt, project, generation };
    if (failure?.code === AI_RECONCILIATION_FAILED && failure.generationOutcome) {
      controller.setPhase('finishing', 'failed');
      const reason = reasonOf(failure);
      controller.finish('refresh_failed', failure.generationOutcome === 'completed'
        ? `The build completed, but the workspace view could not be refreshed: ${reason} Every completed change was kept.`
        : `Generation stopped, and the workspace view could not be refreshed: ${reason} The workspace and every completed change were kept.`,
      'View workspace', true);
    } else if (failure) {
      // The conversation failed, not the refresh after it: the cross goes
      // on the step that was running.
      controller.setPhase('generating', 'failed');
      controller.finish('failed',
        `The build stopped: ${reasonOf(failure)} The workspace and every completed change were kept.`,
        'View workspace', true);
    } else if (outcome === 'cancelled' || outcome === 'round_limit') {
      controller.setPhase('generating', 'failed');
      controller.finish(outcome === 'cancelled' ? 'cancelled' : 'paused',
        outcome === 'cancelled' ? END_TEXTS.cancelled : END_TEXTS.roundLimit, 'View workspace', true);
    } else if (generation.turn.changeCount?.() === 0) {
      // A conversation that ended without one change has built nothing:
      // "complete" would tell the user the opposite.
      controller.setPhase('generating', 'failed');
      controller.finish('failed', END_TEXTS.unchanged, 'View workspace', true);
    } else {
      heroRetryState = null;
      controller.setPhase('finishing', 'done');
      controller.finish('completed', END_TEXTS.completed, 'Open workspace', false);
    }
    await controller.acknowledged;
  }

  // ----- resuming -----

  function clearWaitingHook() {
    if (!waitingHook) return;
    waitingHook = null;
    page.setAuthHook(null);
  }

  // Waits for the user to be signed in again, then resumes. The card that
  // offered "Try again" stays up meanwhile and says so; closing it gives up.
  function resumeAfterSignIn(controller) {
    controller?.status(END_TEXTS.signInToResume);
    // Dropped: the card keeps asking for a sign-in, and the hook below resumes however the user signs in.
    Promise.resolve().then(() => invoke('auth_start_login')).catch(() => {});
    const hook = (signedIn) => {
      if (!signedIn || waitingHook !== hook) return;
      clearWaitingHook();
      if (controller?.valid()) releaseAndResume(controller);
      else resumeHeroGeneration();
    };
    clearWaitingHook();
    waitingHook = hook;
    page.setAuthHook(hook);
    controller?.onClose(() => { if (waitingHook === hook) clearWaitingHook(); });
  }

  async function resumeHeroGeneration() {
    const state = heroRetryState;
    if (!state || heroGenerateInFlight || assistant.turnActive()) return;
    if (!page.isSignedIn()) {
      resumeAfterSignIn(null);
      return;
    }
    if (!state.project) {
      await runHeroPrompt(state.prompt, { again: true });
      return;
    }
    heroGenerateInFlight = true;
    setBarBusy(true);
    heroRetryState = null;
    const controller = overlay.createHeroGenerationProgress(state.prompt, { keepActivity: true });
    try {
      if (state.generation) repairDedicatedGenerationHistory(state.generation.history);
      await runHeroGenerationPhase(state.prompt, controller, state.project, state.generation);
    } catch (error) {
      if (controller.valid()) {
        controller.setPhase('opening', 'failed');
        controller.finish('failed',
          `The build stopped while reopening the workspace: ${reasonOf(error)} The workspace and every completed change were kept.`,
          'View workspace', true);
        await controller.acknowledged;
      }
    } finally {
      controller.release();
      heroGenerateInFlight = false;
      setBarBusy(false);
    }
  }

  async function releaseAndResume(controller) {
    controller.cancel();
    // The released run unwinds (its overlay wait settles) before the next
    // one starts.
    await tick();
    await resumeHeroGeneration();
  }

  overlay.retryButton?.addEventListener('click', () => {
    const controller = overlay.currentController();
    if (!controller?.valid() || !controller.ended()) return;
    if (heroRetryState && !page.isSignedIn()) {
      resumeAfterSignIn(controller);
      return;
    }
    releaseAndResume(controller);
  });

  return {
    runHeroPrompt,
    resumeHeroGeneration,
    revealHeroPrompt,
    shuffleHeroSuggestions,
    heroFlashError,
    cancelHeroGenerationProgress: overlay.cancelHeroGenerationProgress,
    retryState: () => heroRetryState,
  };
}
