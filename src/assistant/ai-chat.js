// The assistant panel and its conversation loop: a turn sends the whole
// conversation with `ai_chat_stream`, shows the reply as its events stream
// in, runs the tool calls the stream brings and sends their results in the
// next call, until the model answers without a tool call. The one-shot build
// runs the same loop in its own request mode with a history of its own.
//
// Everything the model, a tool or the user wrote goes into the page as text.
import {
  AI_CHAT_MAX_WIDTH,
  AI_CHAT_MIN_WIDTH,
  AI_BUILD_MAX_ROUNDS,
  AI_MAX_TOOL_ROUNDS,
  AI_REQUEST_MODE_BUILD,
  AI_USER_MESSAGE_LIMIT,
} from './ai-constants.js';
import { compactBuildHistory, fitAiRequestHistory, trimAiHistory } from './ai-history.js';
import {
  aiErrorText,
  aiSessionExpired,
  createAiPlainTextFilter,
  mergeAiTextPart,
  utf8Length,
} from './ai-text.js';
import { createAiApproval } from './ai-approval.js';
import { createAiToolRunner } from './ai-dispatch.js';
import { AI_RECONCILIATION_FAILED, reconcileAiTurn } from './ai-reconciliation.js';
import { appendChatMessage as appendBubble, createAssistantTurn as createTurnDisplay } from './ai-turn-view.js';
import { STALE_PROJECT_SESSION, staleProjectError } from '../project-session.js';
import { elementRegistry } from '../editor/registries.js';
import { clearAiSchemaCache } from './ai-vocabulary.js';
import { clearAiReviews } from './ai-review-tokens.js';

export const AI_TEXTS = Object.freeze({
  greeting: 'Sign in, open a project, then tell me what to build. I can add mod elements for you.',
  signIn: 'Sign in before using the assistant.',
  openProject: 'Open a project before using the assistant.',
  tooLong: 'That message is too long. Keep it under 8000 characters.',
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

const isObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

// 12 random bytes from the web view's cryptographic source, as hex.
export function aiRequestId() {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// `page`: {$, invoke, listen, hasShell, openModal, closeModal, projects,
// settings(), refreshCredits(), signOutExpired(message),
// reloadElements(session), reloadResources(session), and, once the
// resources view is in, resourcesView() -> {isOpen(), redraw(session)}}.
export function installAssistant(page) {
  const { $, invoke, listen, hasShell, projects } = page;
  const panel = $('ai-chat');
  const grip = $('ai-chat-resize');
  const list = $('ai-chat-messages');
  const input = $('ai-chat-input');
  const sendButton = $('btn-chat-send');

  let aiHistory = [];
  let aiTurnActive = false;
  let aiTurnOwner = null;
  let aiEventTarget = null;
  let aiSessionActive = false;
  // What the tools keep for the signed-in user (delete reviews, the form
  // cache) is forgotten at sign-out.
  const signOutResets = [clearAiSchemaCache, clearAiReviews];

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
            const args = isObject(event.args) ? event.args : {};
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
      settings: { reply_style: page.settings()?.aiReplyStyle || 'normal' },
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
    for (let round = 0; round < maxRounds; round += 1) {
      requireAiTurnContext(context);
      fitHistory(context);
      const result = await streamAiTurn(turn, context);
      if (result.error) throw result.error;
      const modelParts = result.parts.filter((part) => typeof part.text !== 'string' || part.text.trim() !== '');

      if (result.cancelled || !sessionCurrent(context.session)) {
        if (sessionCurrent(context.session)) {
          const texts = modelParts.filter((part) => typeof part.text === 'string');
          if (texts.length > 0 && aiSessionActive) context.history.push({ role: 'model', parts: texts });
          trimAiHistory(context.history);
          turn.finish(AI_TEXTS.stopped);
        }
        return 'cancelled';
      }
      if (modelParts.length > 0) context.history.push({ role: 'model', parts: modelParts });
      if (result.toolCalls.length === 0) {
        trimAiHistory(context.history);
        turn.finish('');
        return 'completed';
      }

      const responses = [];
      for (const call of result.toolCalls) {
        requireAiTurnContext(context);
        const response = context.stopRequested
          ? { error: AI_TEXTS.stoppedBeforeCall }
          : await tools.runAiTool(call, turn, context);
        requireAiTurnContext(context);
        const functionResponse = { name: call.name, response };
        if (call.id !== null) functionResponse.id = call.id;
        responses.push({ functionResponse });
      }
      context.history.push({ role: 'user', parts: responses });
      if (isBuild(context)) compactBuildHistory(context.history);
      else trimAiHistory(context.history);
      if (context.stopRequested) {
        turn.finish(AI_TEXTS.stopped);
        return 'cancelled';
      }
    }
    turn.finish(AI_TEXTS.roundLimit, { asNote: true });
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

  // ----- the panel -----

  function setChatBusy(busy) {
    aiTurnActive = Boolean(busy);
    sendButton?.classList.toggle('is-busy', aiTurnActive);
    if (sendButton) {
      sendButton.title = aiTurnActive ? 'Stop' : 'Send';
      sendButton.setAttribute('aria-label', sendButton.title);
    }
    if (input) input.disabled = aiTurnActive || !aiSessionActive;
  }

  function appendChatMessage(role, text) {
    return appendBubble(list, role, text);
  }

  function createAssistantTurn() {
    return createTurnDisplay(list);
  }

  function fitInput() {
    if (!input) return;
    input.style.height = 'auto';
    input.style.height = `${Math.min(input.scrollHeight, 120)}px`;
  }

  async function sendChatMessage() {
    if (!hasShell()) return;
    if (aiTurnActive) {
      cancelChatTurn();
      return;
    }
    if (!aiSessionActive) {
      appendChatMessage('assistant', AI_TEXTS.signIn);
      return;
    }
    const session = projects.projectSessions.current();
    if (!session) {
      appendChatMessage('assistant', AI_TEXTS.openProject);
      return;
    }
    const context = createAiTurnContext(session);
    const message = (input?.value ?? '').trim();
    if (message === '') return;
    // The back end counts a message in UTF-8 bytes: one that is short in
    // characters can still be refused there, and would then stay in the
    // history and fail every later turn the same way.
    if (message.length > AI_USER_MESSAGE_LIMIT || utf8Length(message) > AI_USER_MESSAGE_LIMIT) {
      appendChatMessage('assistant', AI_TEXTS.tooLong);
      return;
    }
    input.value = '';
    fitInput();
    appendChatMessage('user', message);
    aiHistory.push({ role: 'user', parts: [{ text: message }] });
    trimAiHistory(aiHistory);

    aiTurnOwner = context;
    setChatBusy(true);
    const turn = createAssistantTurn();
    try {
      await runAiConversation(turn, context);
      page.refreshCredits?.();
    } catch (error) {
      if (error?.code !== STALE_PROJECT_SESSION) {
        if (sessionCurrent(context.session)) turn.finish(aiErrorText(error), { asNote: true });
        if (aiSessionExpired(error)) page.signOutExpired?.(AI_TEXTS.sessionExpired);
      }
    } finally {
      if (aiTurnOwner === context && sessionCurrent(context.session)) {
        aiTurnOwner = null;
        setChatBusy(false);
        if (aiSessionActive) input?.focus();
      }
    }
  }

  function applyChatAuthState(authenticated) {
    aiSessionActive = Boolean(authenticated);
    if (input) {
      input.disabled = !aiSessionActive || aiTurnActive;
      input.placeholder = aiSessionActive ? AI_TEXTS.placeholder : AI_TEXTS.placeholderSignedOut;
    }
    if (sendButton) sendButton.disabled = !aiSessionActive;
    if (!aiSessionActive) {
      cancelChatTurn();
      for (const reset of signOutResets) {
        try { reset(); } catch (error) { console.error('[ai] sign-out reset failed:', error); }
      }
      aiHistory = [];
    }
  }

  function onAiSignOut(reset) {
    signOutResets.push(reset);
  }

  sendButton?.addEventListener('click', () => sendChatMessage());
  input?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    sendChatMessage();
  });
  input?.addEventListener('input', fitInput);

  // The grip on the panel's left edge: dragging left widens the panel.
  grip?.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !panel) return;
    event.preventDefault();
    const startX = event.clientX;
    const startWidth = panel.getBoundingClientRect().width;
    grip.classList.add('dragging');
    const body = document.body;
    const kept = { cursor: body.style.cursor, userSelect: body.style.userSelect };
    body.style.cursor = 'col-resize';
    body.style.userSelect = 'none';
    const move = (e) => {
      const width = Math.min(AI_CHAT_MAX_WIDTH, Math.max(AI_CHAT_MIN_WIDTH, startWidth + (startX - e.clientX)));
      panel.style.width = `${width}px`;
    };
    const up = () => {
      grip.classList.remove('dragging');
      body.style.cursor = kept.cursor;
      body.style.userSelect = kept.userSelect;
      document.removeEventListener('mousemove', move);
      document.removeEventListener('mouseup', up);
    };
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', up);
  });

  // ----- the project session -----

  projects.onInvalidateProjectSession('assistantTurn', () => {
    if (aiTurnActive || aiEventTarget) {
      setChatBusy(false);
      aiTurnOwner = null;
      cancelChatTurn();
    }
  });
  projects.onInvalidateProjectSession('toolApproval', () => approval.settleAiApproval(false));
  projects.onInvalidateProjectSession('reviewTokens', clearAiReviews);
  projects.onInvalidateProjectSession('assistantHistory', () => { aiHistory = []; });
  projects.onClearProjectView('chatMessages', () => list?.replaceChildren());

  if (hasShell()) {
    Promise.resolve()
      .then(() => listen('ai-chat-event', (message) => {
        const payload = message?.payload;
        const target = aiEventTarget;
        if (!target || !payload || payload.request_id !== target.requestId || !isObject(payload.event)) return;
        target.handle(payload.event);
      }))
      .catch((error) => console.error('Failed to listen for AI events:', error));
  }

  return {
    sendChatMessage,
    cancelChatTurn,
    applyChatAuthState,
    onAiSignOut,
    createAiTurnContext,
    requireAiTurnContext,
    runAiConversation,
    streamAiTurn,
    runAiTool: tools.runAiTool,
    dispatchAiTool: tools.dispatchAiTool,
    requestAiApproval: approval.requestAiApproval,
    settleAiApproval: approval.settleAiApproval,
    appendChatMessage,
    createAssistantTurn,
    setChatBusy,
    // The one-shot build holds the panel for its whole conversation.
    claimAssistant(context) {
      aiTurnOwner = context;
      setChatBusy(true);
    },
    releaseAssistant(context) {
      if (aiTurnOwner !== context || !sessionCurrent(context.session)) return;
      aiTurnOwner = null;
      setChatBusy(false);
    },
    turnActive: () => aiTurnActive,
    history: () => aiHistory,
  };
}
