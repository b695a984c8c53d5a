// How a one-shot build reads on its card: the progress text while the
// engine creates the workspace, what create_project is asked, and the
// ending a build gets once its conversation has run. No DOM: tested by case
// tables.
import { heroPackagePart } from './hero-text.js';
import { AI_RECONCILIATION_FAILED } from '../base/ai-reconciliation.js';
import { safeWorkspaceError } from '../base/safe-text.js';

const DESCRIPTION_CHARS = 300;

export const END_TEXTS = Object.freeze({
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
export const reasonOf = (error) => sentence(safeWorkspaceError(error));

// The build's progress text while the engine creates the workspace.
export function heroCreationStatus(message) {
  const text = String(message ?? '').toLowerCase();
  if (text.includes('gradle') || text.includes('generator')) return 'Preparing the mod engine…';
  if (text.includes('workspace') || text.includes('project')) return 'Creating the workspace structure…';
  if (text.includes('download') || text.includes('dependency')) return 'Preparing required project files…';
  return 'Setting up project files…';
}

// `page`: {$, invoke, listen, hasShell, openModal, closeModal, projects,

// What create_project is asked for the build of `prompt`: `identity` the
// free mod id and name, `settings` the user's.
export function heroCreateArgs(prompt, identity, generator, settings, packagePrefix) {
  const author = typeof settings.defaultAuthor === 'string' ? settings.defaultAuthor.trim() : '';
  return {
    modid: identity.modid,
    name: identity.name,
    description: Array.from(prompt).slice(0, DESCRIPTION_CHARS).join(''),
    version: '1.0.0',
    author: author || 'Velmora AI',
    license: 'MIT',
    generator,
    mod_elements_package: `${packagePrefix}.${heroPackagePart(identity.modid)}`,
  };
}

const ending = (phase, kind, message, retry) =>
  Object.freeze({ phase, kind, message, button: retry ? 'View workspace' : 'Open workspace', retry });

// The ending of a build whose conversation ran: `failure` what it threw (none
// when it belonged to a project no longer open), `outcome` what it gave,
// `changeCount()` how many changes it made. The card crosses `phase`; every
// ending but a completed build can be tried again (`retry`).
export function heroBuildEnding({ failure = null, outcome, changeCount = () => undefined }) {
  if (failure?.code === AI_RECONCILIATION_FAILED && failure.generationOutcome) {
    const reason = reasonOf(failure);
    return ending('finishing', 'refresh_failed', failure.generationOutcome === 'completed'
      ? `The build completed, but the workspace view could not be refreshed: ${reason} Every completed change was kept.`
      : `Generation stopped, and the workspace view could not be refreshed: ${reason} The workspace and every completed change were kept.`,
    true);
  }
  // The conversation failed, not the refresh after it: the cross goes on
  // the step that was running.
  if (failure) {
    return ending('generating', 'failed',
      `The build stopped: ${reasonOf(failure)} The workspace and every completed change were kept.`, true);
  }
  if (outcome === 'cancelled' || outcome === 'round_limit') {
    return ending('generating', outcome === 'cancelled' ? 'cancelled' : 'paused',
      outcome === 'cancelled' ? END_TEXTS.cancelled : END_TEXTS.roundLimit, true);
  }
  // A conversation that ended without one change has built nothing:
  // "complete" would tell the user the opposite.
  if (changeCount() === 0) return ending('generating', 'failed', END_TEXTS.unchanged, true);
  return ending('finishing', 'completed', END_TEXTS.completed, false);
}
