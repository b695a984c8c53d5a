// The project sessions: which project is open, what each part of the page
// resets when it closes, and the loads of an opening. A session's calls
// carry it, so an answer for a project no longer open is dropped.
import {
  STALE_PROJECT_SESSION,
  describeFailure,
  errorMessage,
  projectSessions,
  sessionArgs,
  staleProjectError,
} from '../base/project-session.js';
import { createDisposables } from '../base/disposables.js';

// `page`: {$, invoke, hasShell, withLoading?, clearLoadingOverlays?,
// appendConsoleMessage?}.
export function createProjectSessions(page) {
  const { $, invoke, hasShell } = page;

  // What an opening under way holds; one record, so the steps below read
  // and end the same one.
  const state = { openInFlight: null };
  // What the other parts of the page reset when a project closes, and what
  // they clear from the view when another one opens: one step each, which
  // orders what that part does; the part installed last goes first.
  const sessionResets = createDisposables({ label: '[projects] a session reset step', lasting: true });
  const viewClears = createDisposables({ label: '[projects] a view clear step', lasting: true });

  // The parts let go while the session is still current (the one-shot
  // build's card closes only for the session it belongs to); then it ends.
  // `options.keepHeroProgress` keeps the build's card.
  function invalidateProjectSession(options = {}) {
    sessionResets.dispose(options);
    projectSessions.invalidate();
    state.openInFlight = null;
    page.clearLoadingOverlays?.();
  }

  function clearProjectView() {
    viewClears.dispose({});
  }

  const projectSessionCurrent = (session) => projectSessions.isCurrent(session);

  function requireProjectSession(session) {
    if (!projectSessionCurrent(session)) throw staleProjectError();
    return session;
  }

  // Gives the line it logged, so the caller can show it where the action
  // started; null when the failure belongs to a project no longer open.
  function projectOperationFailed(error, action, project) {
    if (error?.code === STALE_PROJECT_SESSION) return null;
    if (project && !projectSessionCurrent(project)) return null;
    const line = `✖ ${action}: ${describeFailure(error)}`;
    page.appendConsoleMessage?.(line, 'stderr');
    return line;
  }

  async function markProjectTargetsDirty() {
    const session = projectSessions.current();
    if (!session || session.targets.length <= 1 || !hasShell()) return;
    try {
      await invoke('mark_targets_dirty', { args: { folder: session.folder, modid: session.modid } });
    } catch (err) {
      console.error('[projects] mark_targets_dirty failed:', err);
    }
  }

  // The loads of an opening; the element and resource views register theirs.
  // Until they do, the open reads the two lists so a workspace the engine
  // cannot read still fails the open.
  const projectLoaders = {
    resources: (session) => invoke('list_textures', sessionArgs(session)),
    elements: (session) => invoke('list_elements', sessionArgs(session)),
  };
  function setProjectLoader(kind, loader) {
    projectLoaders[kind] = loader;
  }
  // The same loads, for a refresh after the assistant changed the project.
  function runProjectLoader(kind, session) {
    return projectLoaders[kind](session);
  }

  function startProjectOpen(session) {
    if (state.openInFlight && state.openInFlight.session === session && !state.openInFlight.finished) {
      return state.openInFlight.result;
    }
    const open = { session, finished: false, result: null };
    state.openInFlight = open;
    const editorMain = $('editor-main');
    // A loader that throws fails its load, not the opening's step.
    const startLoader = (kind) => {
      try {
        return Promise.resolve(projectLoaders[kind](session));
      } catch (err) {
        return Promise.reject(err);
      }
    };
    const run = async () => {
      // The resource lists are asked once the element list is in: the engine
      // serves one call at a time, and the cards should not wait behind three
      // lists. A failed element load still lets the resources load. The
      // overlay covers the element load alone: once the cards are drawn they
      // can be used while the resource lists come in. The element load
      // starts in the step that opens the project, so its call is the first
      // to leave; the overlay waits for it.
      const elementLoad = startLoader('elements');
      const loadingElements = editorMain && page.withLoading
        ? page.withLoading(editorMain, 'Opening project…', () => elementLoad) : elementLoad;
      const [elements, resources] = await Promise.allSettled([
        loadingElements,
        // Dropped: the element load's failure is read from the settled results below; here it only orders the two.
        loadingElements.catch(() => {}).then(() => startLoader('resources')),
      ]);
      requireProjectSession(session);
      const failures = [];
      if (resources.status === 'rejected') failures.push(`resources: ${errorMessage(resources.reason)}`);
      if (elements.status === 'rejected') failures.push(`elements: ${errorMessage(elements.reason)}`);
      if (failures.length > 0) throw new Error(`Could not load workspace ${failures.join('; ')}`);
      return { resources: resources.value, elements: elements.value };
    };
    open.result = run().finally(() => {
      open.finished = true;
      if (state.openInFlight === open) state.openInFlight = null;
    });
    return open.result;
  }

  // Settles once this session's opening, if one is under way, has ended,
  // whether it loaded the project or not.
  function projectOpenSettled(session) {
    const open = state.openInFlight;
    if (!open || open.session !== session || open.finished) return Promise.resolve();
    return open.result.then(() => {}, () => {});
  }

  return {
    projectSessions,
    projectSessionCurrent,
    requireProjectSession,
    projectOperationFailed,
    markProjectTargetsDirty,
    invalidateProjectSession,
    clearProjectView,
    sessionResets,
    viewClears,
    setProjectLoader,
    runProjectLoader,
    startProjectOpen,
    projectOpenSettled,
  };
}
