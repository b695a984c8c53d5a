// The assistant panel: the message list, the input and its send/stop
// button, the grip that widens the panel. A sent message runs a turn of the
// conversation loop.
//
// Everything the model, a tool or the user wrote goes into the page as text.
import { AI_CHAT_MAX_WIDTH, AI_CHAT_MIN_WIDTH, AI_USER_MESSAGE_LIMIT } from '../base/ai-constants.js';
import { trimAiHistory } from '../base/ai-history.js';
import { aiErrorText, aiSessionExpired } from '../base/ai-text.js';
import { utf8Length } from '../base/ai-sizes.js';
import { createAiConversation } from './ai-conversation.js';
import { AI_TEXTS } from './ai-chat-texts.js';
import { appendChatMessage as appendBubble, createAssistantTurn as createTurnDisplay } from './ai-turn-view.js';
import { STALE_PROJECT_SESSION } from '../base/project-session.js';
import { clearAiSchemaCache } from './ai-vocabulary.js';
import { clearAiReviews } from './ai-review-tokens.js';

// The grip on the panel's left edge: dragging left widens the panel.
function installPanelGrip(panel, grip) {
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
}

// `page`: what the conversation takes (see createAiConversation), and
// refreshCredits(), signOutExpired(message).
export function installAssistant(page) {
  const { $, hasShell, projects } = page;
  const panel = $('ai-chat');
  const grip = $('ai-chat-resize');
  const list = $('ai-chat-messages');
  const input = $('ai-chat-input');
  const sendButton = $('btn-chat-send');

  // Whether a turn holds the panel.
  const state = { turnActive: false };
  const conversation = createAiConversation(page);
  const { createAiTurnContext, runAiConversation, cancelChatTurn } = conversation;
  // The turn is stopped before the conversation forgets its state: added
  // after the conversation's own step, this one runs first.
  projects.sessionResets.add(() => {
    if (state.turnActive || conversation.streaming()) {
      setChatBusy(false);
      conversation.setOwner(null);
      cancelChatTurn();
    }
  });
  const signedIn = () => conversation.signedIn();
  // What the tools keep for the signed-in user (delete reviews, the form
  // cache) is forgotten at sign-out.
  const signOutResets = [clearAiSchemaCache, clearAiReviews];

  const sessionCurrent = (session) => projects.projectSessionCurrent(session);

  // ----- the panel -----

  function setChatBusy(busy) {
    state.turnActive = Boolean(busy);
    sendButton?.classList.toggle('is-busy', state.turnActive);
    if (sendButton) {
      sendButton.title = state.turnActive ? 'Stop' : 'Send';
      sendButton.setAttribute('aria-label', sendButton.title);
    }
    if (input) input.disabled = state.turnActive || !signedIn();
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
    if (state.turnActive) {
      cancelChatTurn();
      return;
    }
    if (!signedIn()) {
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
    const history = conversation.history();
    history.push({ role: 'user', parts: [{ text: message }] });
    trimAiHistory(history);

    conversation.setOwner(context);
    setChatBusy(true);
    const turn = createAssistantTurn();
    try {
      await runAiConversation(turn, context);
      page.refreshCredits?.();
    } catch (error) {
      if (error?.code !== STALE_PROJECT_SESSION) {
        if (sessionCurrent(context.session)) turn.finish(aiErrorText(error), { asNote: true, ending: 'failed' });
        if (aiSessionExpired(error)) page.signOutExpired?.(AI_TEXTS.sessionExpired);
      }
    } finally {
      if (conversation.owner() === context && sessionCurrent(context.session)) {
        conversation.setOwner(null);
        setChatBusy(false);
        if (signedIn()) input?.focus();
      }
    }
  }

  function applyChatAuthState(authenticated) {
    conversation.setSignedIn(authenticated);
    const active = signedIn();
    if (input) {
      input.disabled = !active || state.turnActive;
      input.placeholder = active ? AI_TEXTS.placeholder : AI_TEXTS.placeholderSignedOut;
    }
    if (sendButton) sendButton.disabled = !active;
    if (!active) {
      cancelChatTurn();
      for (const reset of signOutResets) {
        try { reset(); } catch (error) { console.error('[ai] sign-out reset failed:', error); }
      }
      conversation.forgetHistory();
    }
  }

  sendButton?.addEventListener('click', () => sendChatMessage());
  input?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    sendChatMessage();
  });
  input?.addEventListener('input', fitInput);

  installPanelGrip(panel, grip);

  // ----- the project session -----

  projects.viewClears.add(() => list?.replaceChildren());

  return {
    applyChatAuthState,
    createAiTurnContext,
    runAiConversation,
    cancelChatTurn,
    // The one-shot build holds the panel for its whole conversation.
    claimAssistant(context) {
      conversation.setOwner(context);
      setChatBusy(true);
    },
    releaseAssistant(context) {
      if (conversation.owner() !== context || !sessionCurrent(context.session)) return;
      conversation.setOwner(null);
      setChatBusy(false);
    },
    turnActive: () => state.turnActive,
  };
}
