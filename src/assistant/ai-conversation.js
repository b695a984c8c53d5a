// The conversation loop: a turn sends the whole conversation with
// `ai_chat_stream`, takes the reply as its events stream in, runs the tool
// calls the stream brings and sends their results in the next call, until
// the model answers without a tool call. The one-shot build runs the same
// loop in its own request mode with a history of its own.
import {
  AI_BUILD_MAX_ROUNDS,
  AI_MAX_TOOL_ROUNDS,
  AI_REQUEST_MODE_BUILD,
  aiReplyStyle,
} from './ai-constants.js';
import {
  aiTooManyCallsError,
  compactBuildHistory,
  dropAiTurnInProgress,
  fitAiReplyParts,
  fitAiRequestHistory,
  isRefusedHistoryError,
  trimAiHistory,
} from './ai-history.js';
import { aiErrorText, createAiPlainTextFilter, mergeAiTextPart } from './ai-text.js';
import { createAiApproval } from './ai-approval.js';
import { createAiToolRunner } from './ai-dispatch.js';
import { AI_RECONCILIATION_FAILED, reconcileAiTurn } from './ai-reconciliation.js';
import { staleProjectError } from '../project-session.js';
import { elementRegistry } from '../editor/registries.js';
import { clearAiReviews } from './ai-review-tokens.js';
import { isPlainObject } from '../json-text.js';

export const AI_TEXTS = Object.freeze({
  greeting: 'Sign in, open a project, then tell me what to build. I can add mod elements for you.',
  signIn: 'Sign in before using the assistant.',
  openProject: 'Open a project before using the assistant.',
  tooLong: 'That message is too long. A message holds at most 8000 bytes: a plain letter is one byte, while accented letters, symbols and emoji take two to four.',
  stopped: 'Stopped.',
  sessionEnded: 'The session ended before the assistant finished.',
  sessionExpired: 'Your session expired. Please sign in again.',
  streamFailed: 'The AI response failed.',
  roundLimit: 'This request is very large. Everything done so far is kept — send "continue" and the assistant will finish the rest.',
  stoppedBeforeCall: 'The user stopped the assistant before this call ran, so nothing was changed.',
  placeholder: 'Message AI...',
  placeholderSignedOut: 'Sign in to use the assistant',
});

// How long a stream whose command already returned waits for its "closed".
const AI_STREAM_CLOSE_GRACE_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// 12 random bytes from the web view's cryptographic source, as hex.
export function aiRequestId() {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// `page`: {$, invoke, listen, hasShell, openModal, closeModal, projects,
// settings(), reloadElements(session), reloadResources(session), and, once
// the resources view is in, resourcesView() -> {isOpen(), redraw(session)}}.
export function createAiConversation(page) {
  const { $, invoke, listen, hasShell, projects } = page;

  let aiHistory = [];
  let aiTurnOwner = null;
  let aiEventTarget = null;
  let aiSessionActive = false;

  const sessionCurrent = (session) => projects.projectSessionCurrent(session);
  const approval = createAiApproval({ $, openModal: page.openModal, closeModal: page.closeModal });

  // ----- turn contexts -----

  function createAiTurnContext(session = projects.projectSessions.current(), options = {}) {
    if (!sessionCurrent(session)) throw staleProjectError();
    return {
      session,
      dirty: new Set(),
      history: Array.isArray(options.history) ? options.history : aiHistory,
      requestMode: options.requestMode === AI_REQUEST_MODE_BUILD ? AI_REQUEST_MODE_BUILD : undefined,
      progress: options.progress,
      stopRequested: false,
    };
  }

  function requireAiTurnContext(context) {
    if (!context || !sessionCurrent(context.session)) throw staleProjectError();
    if (!aiSessionActive) throw new Error(AI_TEXTS.sessionEnded);
    return context.session;
  }

  const building = (context) => (context.progress?.valid?.() ? context.progress : null);

  const tools = createAiToolRunner({
    requireContext: requireAiTurnContext,
    applyMode: () => page.settings()?.aiApplyMode,
    requestApproval: (call) => approval.requestAiApproval(call),
  });

  // ----- one stream -----

  function chatProjectContext(session) {
    if (!session?.modid) return null;
    return {
      modid: session.modid,
      folder: session.folder || '',
      generator: session.generator || '',
      element_count: elementRegistry.length,
    };
  }

  async function streamAiTurn(turn, context) {
    const requestId = aiRequestId();
    const parts = [];
    const toolCalls = [];
    let cancelled = false;
    let stopped = false;
    let streamError = null;
    let closedSeen = false;
    let settle;
    const settled = new Promise((resolve) => { settle = resolve; });
    const plain = createAiPlainTextFilter();

    const acceptText = (text, signature) => {
      if (text === '') return;
      turn.pushText(text);
      building(context)?.status('Summarizing the completed work…');
      mergeAiTextPart(parts, text, signature);
    };

    const target = {
      requestId,
      cancel() {
        cancelled = true;
        stopped = true;
        settle();
      },
      handle(event) {
        if (stopped) return;
        switch (event.type) {
          case 'reasoning':
            turn.pushReasoning(event.text);
            building(context)?.status('Planning the complete mod…');
            break;
          case 'text':
            if (typeof event.text === 'string') {
              acceptText(plain.push(event.text), typeof event.signature === 'string' ? event.signature : undefined);
            }
            break;
          case 'tool_call': {
            acceptText(plain.flush());
            const id = typeof event.id === 'string' && event.id !== '' ? event.id : null;
            const name = typeof event.name === 'string' ? event.name : '';
            const args = isPlainObject(event.args) ? event.args : {};
            toolCalls.push({ id, name, args });
            const functionCall = { name, args };
            if (id !== null) functionCall.id = id;
            const part = { functionCall };
            if (typeof event.signature === 'string' && event.signature !== '') part.thoughtSignature = event.signature;
            parts.push(part);
            break;
          }
          case 'cancelled':
            cancelled = true;
            break;
          case 'error':
            streamError = typeof event.message === 'string' && event.message !== '' ? event.message : AI_TEXTS.streamFailed;
            break;
          case 'closed':
            closedSeen = true;
            settle();
            break;
          default:
            break;
        }
      },
    };
    aiEventTarget = target;

    const request = {
      requestId,
      messages: context.history,
      project: chatProjectContext(context.session),
      settings: { reply_style: aiReplyStyle(page.settings()?.aiReplyStyle) },
    };
    if (context.requestMode) request.requestMode = context.requestMode;
    Promise.resolve()
      .then(() => invoke('ai_chat_stream', request))
      // A host may hand over the command's reply before the stream's last
      // events (the test page host carries them on another connection): a
      // stream that ended well waits a moment for its "closed".
      .then(() => (closedSeen || cancelled ? null : Promise.race([settled, sleep(AI_STREAM_CLOSE_GRACE_MS)])))
      .catch((error) => {
        if (!sessionCurrent(context.session)) cancelled = true;
        else if (!cancelled && streamError === null) streamError = aiErrorText(error);
      })
      .finally(() => settle());

    await settled;
    if (!stopped) acceptText(plain.flush());
    stopped = true;
    if (aiEventTarget === target) aiEventTarget = null;
    return { parts, toolCalls, cancelled, error: streamError === null ? null : new Error(streamError) };
  }

  function cancelChatTurn() {
    const target = aiEventTarget;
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
    if (aiTurnOwner) {
      aiTurnOwner.stopRequested = true;
      approval.settleAiApproval(false);
    }
  }

  // ----- the loop -----

  const isBuild = (context) => context.requestMode === AI_REQUEST_MODE_BUILD;

  // The build's own compaction keeps its history short; the request limits
  // hold for both kinds of turn.
  function fitHistory(context) {
    if (isBuild(context)) compactBuildHistory(context.history);
    fitAiRequestHistory(context.history);
  }

  async function runRounds(turn, context) {
    const maxRounds = isBuild(context) ? AI_BUILD_MAX_ROUNDS : AI_MAX_TOOL_ROUNDS;
    // A message sent while its project is still opening waits for the
    // opening: the request tells the model what the project holds.
    await projects.projectOpenSettled(context.session);
    if (context.stopRequested) {
      turn.finish(AI_TEXTS.stopped, { ending: 'stopped' });
      return 'cancelled';
    }
    for (let round = 0; round < maxRounds; round += 1) {
      requireAiTurnContext(context);
      fitHistory(context);
      const result = await streamAiTurn(turn, context);
      if (result.error) {
        // The same conversation would be refused again, and so would every
        // later message added to it.
        if (!isBuild(context) && isRefusedHistoryError(result.error)) dropAiTurnInProgress(context.history);
        throw result.error;
      }
      const streamed = result.parts.filter((part) => typeof part.text !== 'string' || part.text.trim() !== '');
      const { parts: modelParts, run: toolCalls, refused } = fitAiReplyParts(streamed, result.toolCalls);

      if (result.cancelled || !sessionCurrent(context.session)) {
        if (sessionCurrent(context.session)) {
          const texts = fitAiReplyParts(streamed.filter((part) => typeof part.text === 'string'), []).parts;
          if (texts.length > 0 && aiSessionActive) context.history.push({ role: 'model', parts: texts });
          trimAiHistory(context.history);
          turn.finish(AI_TEXTS.stopped, { ending: 'stopped' });
        }
        return 'cancelled';
      }
      if (modelParts.length > 0) context.history.push({ role: 'model', parts: modelParts });
      if (toolCalls.length === 0 && !refused) {
        trimAiHistory(context.history);
        turn.finish('');
        return 'completed';
      }

      const responses = [];
      for (const call of toolCalls) {
        requireAiTurnContext(context);
        const response = context.stopRequested
          ? { error: AI_TEXTS.stoppedBeforeCall }
          : await tools.runAiTool(call, turn, context);
        requireAiTurnContext(context);
        const functionResponse = { name: call.name, response };
        if (call.id !== null) functionResponse.id = call.id;
        responses.push({ functionResponse });
      }
      if (refused) {
        const functionResponse = { name: refused.name, response: { error: aiTooManyCallsError(result.toolCalls.length, toolCalls.length) } };
        if (refused.id !== null) functionResponse.id = refused.id;
        responses.push({ functionResponse });
      }
      context.history.push({ role: 'user', parts: responses });
      if (isBuild(context)) compactBuildHistory(context.history);
      else trimAiHistory(context.history);
      if (context.stopRequested) {
        turn.finish(AI_TEXTS.stopped, { ending: 'stopped' });
        return 'cancelled';
      }
    }
    turn.finish(AI_TEXTS.roundLimit, { asNote: true, ending: 'round_limit' });
    return 'round_limit';
  }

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
      outcome = await runRounds(turn, context);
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
    aiHistory = [];
  });

  if (hasShell()) {
    Promise.resolve()
      .then(() => listen('ai-chat-event', (message) => {
        const payload = message?.payload;
        const target = aiEventTarget;
        if (!target || !payload || payload.request_id !== target.requestId || !isPlainObject(payload.event)) return;
        target.handle(payload.event);
      }))
      .catch((error) => console.error('Failed to listen for AI events:', error));
  }

  return {
    createAiTurnContext,
    runAiConversation,
    cancelChatTurn,
    history: () => aiHistory,
    forgetHistory() { aiHistory = []; },
    signedIn: () => aiSessionActive,
    setSignedIn(active) { aiSessionActive = Boolean(active); },
    streaming: () => aiEventTarget !== null,
    owner: () => aiTurnOwner,
    setOwner(context) { aiTurnOwner = context; },
  };
}
