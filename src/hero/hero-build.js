// The one-shot build's runs: from one prompt a new project is created and
// opened, and the assistant builds the whole mod in one conversation of its
// own, shown on the build overlay. A stopped build keeps what it needs to go
// on (`state.retry`), and "Try again" continues it where it stopped.
//
// The runs share one record, `build`: {page, overlay, bar, state}, `state`
// being {inFlight, retry, waitingHook}.
import { HERO_TEXTS, heroGeneratorId, heroModIdFromText, heroModNameFromText, heroPromptRefusal } from './hero-text.js';
import { createDedicatedGenerationConversation, repairDedicatedGenerationHistory } from './dedicated-generation.js';
import { END_TEXTS, heroBuildEnding, heroCreateArgs, heroCreationStatus, reasonOf } from './hero-endings.js';
import { AI_REQUEST_MODE_BUILD } from '../base/ai-constants.js';
import { aiSessionExpired } from '../base/ai-text.js';
import {
  STALE_PROJECT_SESSION,
  errorMessage,
  resolveCreatedProject,
  uniqueProjectIdentity,
} from '../base/project-session.js';
import { safeWorkspaceError } from '../base/safe-text.js';

const tick = () => new Promise((resolve) => setTimeout(resolve, 0));

// `page`: as installHero's; `overlay` the build's card, `bar` the prompt bar.
export function createHeroBuild(page, { overlay, bar }) {
  const build = { page, overlay, bar, state: { inFlight: false, retry: null, waitingHook: null } };
  return Object.freeze({
    runHeroPrompt: (text, options) => runHeroPrompt(build, text, options),
    resumeHeroGeneration: () => resumeHeroGeneration(build),
    resumeAfterSignIn: (controller) => resumeAfterSignIn(build, controller),
    releaseAndResume: (controller) => releaseAndResume(build, controller),
    retryState: () => build.state.retry,
  });
}

// ----- starting a build -----

// `again`: a Try again that runs the whole build once more.
async function runHeroPrompt(build, text, { again = false } = {}) {
  const { page, state, overlay, bar } = build;
  const { invoke, listen, hasShell, projects, assistant } = page;
  const prompt = String(text ?? '').trim();
  if (prompt === '') return;
  const refusal = heroPromptRefusal(prompt);
  if (refusal) {
    bar.heroFlashError(refusal);
    return;
  }
  if (state.inFlight) return;
  if (!hasShell()) {
    bar.heroFlashError(HERO_TEXTS.noShell);
    return;
  }
  if (!page.isSignedIn()) {
    bar.heroFlashError(HERO_TEXTS.signIn);
    return;
  }
  if (assistant.turnActive()) {
    bar.heroFlashError(HERO_TEXTS.assistantBusy);
    return;
  }

  state.inFlight = true;
  bar.setBarBusy(true);
  const controller = overlay.createHeroGenerationProgress(prompt, { keepActivity: again });
  state.retry = null;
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
    const result = await invoke('create_project', {
      args: heroCreateArgs(prompt, identity, generator, page.settings() ?? {}, page.packagePrefixValue()),
    });
    created = true;
    await stopListening();
    controller.activity('Workspace created').done('done');
    const project = {
      modid: typeof result?.modid === 'string' && result.modid !== '' ? result.modid : identity.modid,
      folder: typeof result?.folder === 'string' ? result.folder : '',
    };
    await runHeroGenerationPhase(build, prompt, controller, project, null);
  } catch (error) {
    if (controller.valid()) {
      if (created) {
        controller.setPhase('opening', 'failed');
        controller.finish('failed',
          `The build stopped while opening the workspace: ${reasonOf(error)} The project and every completed change were kept.`,
          'View workspace', true);
      } else {
        state.retry = { prompt };
        controller.setPhase('workspace', 'failed');
        controller.finish('failed', `The workspace could not be created. ${errorMessage(error)}`, 'Back to home', true);
      }
      await controller.acknowledged;
    } else if (!created) {
      bar.heroFlashError(errorMessage(error));
    }
  } finally {
    await stopListening();
    controller.release();
    state.inFlight = false;
    bar.setBarBusy(false);
  }
}

// ----- the generation phase -----

async function runHeroGenerationPhase(build, prompt, controller, project, conversation) {
  const { page, state } = build;
  const { projects, assistant } = page;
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
    state.retry = { prompt, project, generation: conversation };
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
  const ending = heroBuildEnding({ failure, outcome, changeCount: () => generation.turn.changeCount?.() });
  state.retry = ending.retry ? { prompt, project, generation } : null;
  controller.setPhase(ending.phase, ending.retry ? 'failed' : 'done');
  controller.finish(ending.kind, ending.message, ending.button, ending.retry);
  await controller.acknowledged;
}

// ----- resuming -----

function clearWaitingHook(build) {
  const { page, state } = build;
  if (!state.waitingHook) return;
  state.waitingHook = null;
  page.setAuthHook(null);
}

// Waits for the user to be signed in again, then resumes. The card that
// offered "Try again" stays up meanwhile and says so; closing it gives up.
function resumeAfterSignIn(build, controller) {
  const { page, state } = build;
  const { invoke } = page;
  controller?.status(END_TEXTS.signInToResume);
  // Dropped: the card keeps asking for a sign-in, and the hook below resumes however the user signs in.
  Promise.resolve().then(() => invoke('auth_start_login')).catch(() => {});
  const hook = (signedIn) => {
    if (!signedIn || state.waitingHook !== hook) return;
    clearWaitingHook(build);
    if (controller?.valid()) releaseAndResume(build, controller);
    else resumeHeroGeneration(build);
  };
  clearWaitingHook(build);
  state.waitingHook = hook;
  page.setAuthHook(hook);
  controller?.onClose(() => { if (state.waitingHook === hook) clearWaitingHook(build); });
}

async function resumeHeroGeneration(build) {
  const { page, state, overlay, bar } = build;
  const { assistant } = page;
  const stopped = state.retry;
  if (!stopped || state.inFlight || assistant.turnActive()) return;
  if (!page.isSignedIn()) {
    resumeAfterSignIn(build, null);
    return;
  }
  if (!stopped.project) {
    await runHeroPrompt(build, stopped.prompt, { again: true });
    return;
  }
  state.inFlight = true;
  bar.setBarBusy(true);
  state.retry = null;
  const controller = overlay.createHeroGenerationProgress(stopped.prompt, { keepActivity: true });
  try {
    if (stopped.generation) repairDedicatedGenerationHistory(stopped.generation.history);
    await runHeroGenerationPhase(build, stopped.prompt, controller, stopped.project, stopped.generation);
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
    state.inFlight = false;
    bar.setBarBusy(false);
  }
}

async function releaseAndResume(build, controller) {
  controller.cancel();
  // The released run unwinds (its overlay wait settles) before the next
  // one starts.
  await tick();
  await resumeHeroGeneration(build);
}
