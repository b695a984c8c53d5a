// The assistant panel: the message list, the input and its send/stop
// button, the grip that widens the panel. A sent message runs a turn of the
// conversation loop.
//
// Everything the model, a tool or the user wrote goes into the page as text.
import { AI_CHAT_MAX_WIDTH, AI_CHAT_MIN_WIDTH } from '../base/ai-constants.js';
import { trimAiHistory } from '../base/ai-history.js';
import { aiErrorText, aiSessionExpired } from '../base/ai-text.js';
import { createAiConversation } from './ai-conversation.js';
import { AI_TEXTS, chatMessageRefusal } from './ai-chat-texts.js';
import { appendChatMessage, createAssistantTurn } from './ai-turn-view.js';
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

// The functions below take the panel's record (see installAssistant).

const signedIn = (chat) => chat.conversation.signedIn();
const sessionCurrent = (chat, session) => chat.projects.projectSessionCurrent(session);

function setChatBusy(chat, busy) {
  const { input, sendButton } = chat.nodes;
  chat.turnActive = Boolean(busy);
  sendButton?.classList.toggle('is-busy', chat.turnActive);
  if (sendButton) {
    sendButton.title = chat.turnActive ? 'Stop' : 'Send';
    sendButton.setAttribute('aria-label', sendButton.title);
  }
  if (input) input.disabled = chat.turnActive || !signedIn(chat);
}

function fitInput(chat) {
  const { input } = chat.nodes;
  if (!input) return;
  input.style.height = 'auto';
  input.style.height = `${Math.min(input.scrollHeight, 120)}px`;
}

// The send button and Enter: a new turn, or the running one stopped.
async function sendChatMessage(chat) {
  const { page, projects, conversation } = chat;
  const { input, list } = chat.nodes;
  if (!page.hasShell()) return;
  if (chat.turnActive) {
    conversation.cancelChatTurn();
    return;
  }
  if (!signedIn(chat)) {
    appendChatMessage(list, 'assistant', AI_TEXTS.signIn);
    return;
  }
  const session = projects.projectSessions.current();
  if (!session) {
    appendChatMessage(list, 'assistant', AI_TEXTS.openProject);
    return;
  }
  const context = conversation.createAiTurnContext(session);
  const message = (input?.value ?? '').trim();
  if (message === '') return;
  const refusal = chatMessageRefusal(message);
  if (refusal) {
    appendChatMessage(list, 'assistant', refusal);
    return;
  }
  input.value = '';
  fitInput(chat);
  appendChatMessage(list, 'user', message);
  const history = conversation.history();
  history.push({ role: 'user', parts: [{ text: message }] });
  trimAiHistory(history);

  conversation.setOwner(context);
  setChatBusy(chat, true);
  const turn = createAssistantTurn(list);
  try {
    await conversation.runAiConversation(turn, context);
    page.refreshCredits?.();
  } catch (error) {
    if (error?.code !== STALE_PROJECT_SESSION) {
      if (sessionCurrent(chat, context.session)) turn.finish(aiErrorText(error), { asNote: true, ending: 'failed' });
      if (aiSessionExpired(error)) page.signOutExpired?.(AI_TEXTS.sessionExpired);
    }
  } finally {
    if (conversation.owner() === context && sessionCurrent(chat, context.session)) {
      conversation.setOwner(null);
      setChatBusy(chat, false);
      if (signedIn(chat)) input?.focus();
    }
  }
}

// What the tools keep for the signed-in user (delete reviews, the form
// cache) is forgotten at sign-out.
const SIGN_OUT_RESETS = [clearAiSchemaCache, clearAiReviews];

function applyChatAuthState(chat, authenticated) {
  const { input, sendButton } = chat.nodes;
  chat.conversation.setSignedIn(authenticated);
  const active = signedIn(chat);
  if (input) {
    input.disabled = !active || chat.turnActive;
    input.placeholder = active ? AI_TEXTS.placeholder : AI_TEXTS.placeholderSignedOut;
  }
  if (sendButton) sendButton.disabled = !active;
  if (!active) {
    chat.conversation.cancelChatTurn();
    for (const reset of SIGN_OUT_RESETS) {
      try { reset(); } catch (error) { console.error('[ai] sign-out reset failed:', error); }
    }
    chat.conversation.forgetHistory();
  }
}

// `page`: what the conversation takes (see createAiConversation), and
// refreshCredits(), signOutExpired(message).
export function installAssistant(page) {
  const { $, projects } = page;
  // The panel's record: its nodes, its conversation, and whether a turn
  // holds the panel.
  const chat = {
    page, projects,
    nodes: {
      panel: $('ai-chat'), grip: $('ai-chat-resize'), list: $('ai-chat-messages'),
      input: $('ai-chat-input'), sendButton: $('btn-chat-send'),
    },
    conversation: createAiConversation(page),
    turnActive: false,
  };
  const { conversation } = chat;
  const { input, sendButton, list } = chat.nodes;
  // The turn is stopped before the conversation forgets its state: added
  // after the conversation's own step, this one runs first.
  projects.sessionResets.add(() => {
    if (chat.turnActive || conversation.streaming()) {
      setChatBusy(chat, false);
      conversation.setOwner(null);
      conversation.cancelChatTurn();
    }
  });

  sendButton?.addEventListener('click', () => sendChatMessage(chat));
  input?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    sendChatMessage(chat);
  });
  input?.addEventListener('input', () => fitInput(chat));
  installPanelGrip(chat.nodes.panel, chat.nodes.grip);
  projects.viewClears.add(() => list?.replaceChildren());

  return {
    applyChatAuthState: (authenticated) => applyChatAuthState(chat, authenticated),
    createAiTurnContext: conversation.createAiTurnContext,
    runAiConversation: conversation.runAiConversation,
    cancelChatTurn: conversation.cancelChatTurn,
    // The one-shot build holds the panel for its whole conversation.
    claimAssistant(context) {
      conversation.setOwner(context);
      setChatBusy(chat, true);
    },
    releaseAssistant(context) {
      if (conversation.owner() !== context || !sessionCurrent(chat, context.session)) return;
      conversation.setOwner(null);
      setChatBusy(chat, false);
    },
    turnActive: () => chat.turnActive,
  };
}
