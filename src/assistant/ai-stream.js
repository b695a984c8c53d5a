// One request of a conversation: the whole conversation sent with
// `ai_chat_stream`, and the reply taken as its events stream in (text,
// reasoning, tool calls), until the stream closes or is cancelled.
import { aiReplyStyle } from '../base/ai-constants.js';
import { AI_TEXTS } from './ai-chat-texts.js';
import { aiErrorText, createAiPlainTextFilter, mergeAiTextPart } from '../base/ai-text.js';
import { elementRegistry } from '../base/registries.js';
import { isPlainObject } from '../base/json-text.js';

// How long a stream whose command already returned waits for its "closed".
const AI_STREAM_CLOSE_GRACE_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// 12 random bytes from the web view's cryptographic source, as hex.
export function aiRequestId() {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The one-shot build's card, while it still shows this run.
export const building = (context) => (context.progress?.valid?.() ? context.progress : null);

function chatProjectContext(session) {
  if (!session?.modid) return null;
  return {
    modid: session.modid,
    folder: session.folder || '',
    generator: session.generator || '',
    element_count: elementRegistry.length,
  };
}

// `convo`: the conversation's record ({page, state, sessionCurrent}); the
// stream under way is its `state.eventTarget`, which the chat's event
// listener hands the events of this request.
export async function streamAiTurn(convo, turn, context) {
  const { page, state, sessionCurrent } = convo;
  const { invoke } = page;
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
  state.eventTarget = target;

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
  if (state.eventTarget === target) state.eventTarget = null;
  return { parts, toolCalls, cancelled, error: streamError === null ? null : new Error(streamError) };
}
