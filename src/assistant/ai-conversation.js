// The conversation of the assistant's chat, and of the one-shot build in
// its own request mode with a history of its own: a turn runs rounds
// (ai-rounds.js) of one request each (ai-stream.js) until the model answers
// without a tool call, and the workspace view is then brought up to date.
// The conversation's state is one record, `state`.
import { AI_REQUEST_MODE_BUILD } from '../base/ai-constants.js';
import { AI_TEXTS } from './ai-chat-texts.js';
import { createAiApproval } from './ai-approval.js';
import { createAiToolRunner } from './ai-dispatch.js';
import { AI_RECONCILIATION_FAILED, reconcileAiTurn } from '../base/ai-reconciliation.js';
import { staleProjectError } from '../base/project-session.js';
import { clearAiReviews } from './ai-review-tokens.js';
import { isPlainObject } from '../base/json-text.js';
import { building } from './ai-stream.js';
import { isBuild, runRounds } from './ai-rounds.js';

// `page`: {$, invoke, listen, hasShell, openModal, closeModal, projects,
// settings(), reloadElements(session), reloadResources(session), and, once
// the resources view is in, resourcesView() -> {isOpen(), redraw(session)}}.
export function createAiConversation(page) {
  const { $, invoke, listen, hasShell, projects } = page;

  // The chat's history, the turn that owns the assistant, the stream taking
  // events, and whether the user is signed in.
  const state = { history: [], owner: null, eventTarget: null, signedIn: false };

  const sessionCurrent = (session) => projects.projectSessionCurrent(session);
  const approval = createAiApproval({ $, openModal: page.openModal, closeModal: page.closeModal });

  // ----- turn contexts -----

  function createAiTurnContext(session = projects.projectSessions.current(), options = {}) {
    if (!sessionCurrent(session)) throw staleProjectError();
    return {
      session,
      dirty: new Set(),
      history: Array.isArray(options.history) ? options.history : state.history,
      requestMode: options.requestMode === AI_REQUEST_MODE_BUILD ? AI_REQUEST_MODE_BUILD : undefined,
      progress: options.progress,
      stopRequested: false,
    };
  }

  function requireAiTurnContext(context) {
    if (!context || !sessionCurrent(context.session)) throw staleProjectError();
    if (!state.signedIn) throw new Error(AI_TEXTS.sessionEnded);
    return context.session;
  }

  const tools = createAiToolRunner({
    requireContext: requireAiTurnContext,
    applyMode: () => page.settings()?.aiApplyMode,
    requestApproval: (call) => approval.requestAiApproval(call),
  });

  // What the rounds and their requests share of the conversation.
  const convo = { page, state, sessionCurrent, requireAiTurnContext, tools };

  function cancelChatTurn() {
    const target = state.eventTarget;
    if (target) {
      // The stream stops taking events first, so nothing still queued can
      // reach the project.
      target.cancel();
      Promise.resolve()
        .then(() => invoke('ai_chat_cancel', { requestId: target.requestId }))
        // Dropped: the stream takes no more events already, so a cancel the service misses changes nothing the user sees.
        .catch(() => {});
      return;
    }
    // Between streams the turn is running its tools: a waiting approval is
    // declined and the turn ends once the running tool is done.
    if (state.owner) {
      state.owner.stopRequested = true;
      approval.settleAiApproval(false);
    }
  }

  // ----- the loop -----

  const reconcilePage = {
    isCurrent: sessionCurrent,
    staleError: staleProjectError,
    reloadElements: (session) => page.reloadElements(session),
    reloadResources: (session) => page.reloadResources(session),
    resourcesViewOpen: () => Boolean(page.resourcesView?.()?.isOpen?.()),
    redrawResources: (session) => page.resourcesView?.()?.redraw(session),
  };

  async function runAiConversation(turn, context) {
    let outcome;
    let failure = null;
    try {
      outcome = await runRounds(convo, turn, context);
    } catch (error) {
      failure = { error };
    }
    const progress = isBuild(context) ? building(context) : null;
    if (progress) {
      progress.setPhase('finishing');
      progress.status('Refreshing the workspace with completed changes…');
    }
    try {
      await reconcileAiTurn(context, reconcilePage);
    } catch (error) {
      if (error?.code !== AI_RECONCILIATION_FAILED) throw error;
      error.generationOutcome = failure ? undefined : outcome;
      if (!failure) throw error;
      console.error('[ai] Workspace refresh also failed:', error);
    }
    if (failure) throw failure.error;
    return outcome;
  }

  // ----- the project session -----

  projects.sessionResets.add(() => {
    approval.settleAiApproval(false);
    clearAiReviews();
    state.history = [];
  });

  if (hasShell()) {
    Promise.resolve()
      .then(() => listen('ai-chat-event', (message) => {
        const payload = message?.payload;
        const target = state.eventTarget;
        if (!target || !payload || payload.request_id !== target.requestId || !isPlainObject(payload.event)) return;
        target.handle(payload.event);
      }))
      .catch((error) => console.error('Failed to listen for AI events:', error));
  }

  return {
    createAiTurnContext,
    runAiConversation,
    cancelChatTurn,
    history: () => state.history,
    forgetHistory() { state.history = []; },
    signedIn: () => state.signedIn,
    setSignedIn(active) { state.signedIn = Boolean(active); },
    streaming: () => state.eventTarget !== null,
    owner: () => state.owner,
    setOwner(context) { state.owner = context; },
  };
}
