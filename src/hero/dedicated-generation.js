// The one-shot build's own conversation: a history that starts with the
// prompt and is never shown in the chat panel, its compaction before each
// request, and the repair that lets a stopped build continue. Pure: no page
// access. Histories are changed in place, since the loop, the retry state
// and the requests share one list.
import { compactBuildHistory } from '../base/ai-history.js';

export const HERO_INTERRUPTED_ERROR = 'the build was interrupted, so this change may or may not have been applied; check the workspace before applying it again';

const noop = () => {};

// The turn display of a build: nothing of it is drawn in the chat panel.
// It counts the changes the tools announce, so that a build can tell
// whether it made anything at all, over every run of its conversation.
export function createSilentTurn() {
  let changes = 0;
  return Object.freeze({
    pushReasoning: noop,
    pushText: noop,
    addStep: () => Object.freeze({ done: noop }),
    addChange: () => { changes += 1; },
    finish: noop,
    changeCount: () => changes,
  });
}

export function createDedicatedGenerationConversation(prompt) {
  const text = typeof prompt === 'string' ? prompt.trim() : '';
  if (text === '') throw new Error('A generation prompt is required.');
  return { history: [{ role: 'user', parts: [{ text }] }], turn: createSilentTurn() };
}

// The prompt and the newest complete tool rounds within 31 messages and
// 48 KiB of JSON in UTF-8; a history that is not made of complete rounds
// after its prompt stays as it is.
export function compactDedicatedGenerationHistory(history, options = {}) {
  return compactBuildHistory(history, {
    maxMessages: options?.maxMessages,
    maxBytes: options?.maxBytes,
  });
}

const callsOf = (message) => (Array.isArray(message?.parts) ? message.parts : [])
  .filter((part) => part && typeof part.functionCall === 'object' && part.functionCall !== null);

// Makes a stopped build's history one the conversation can go on from:
// - calls the build stopped before answering get the interruption as their
//   result, so that the model checks the workspace instead of redoing them;
// - a reply cut off by Stop (its text kept, no calls) is dropped: left in
//   place it would stand between two model messages and keep every later
//   round from being compacted, until the history outgrows what the back
//   end accepts. The model answers that round again.
export function repairDedicatedGenerationHistory(history) {
  if (!Array.isArray(history) || history.length < 2) return history;
  const last = history.at(-1);
  if (last?.role !== 'model') return history;
  const calls = callsOf(last);
  if (calls.length === 0) {
    history.pop();
    return history;
  }
  history.push({
    role: 'user',
    parts: calls.map(({ functionCall }) => {
      const functionResponse = { name: functionCall.name, response: { error: HERO_INTERRUPTED_ERROR } };
      if (functionCall.id !== undefined) functionResponse.id = functionCall.id;
      return { functionResponse };
    }),
  });
  return history;
}
