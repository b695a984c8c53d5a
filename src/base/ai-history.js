// The conversation history: trimming between chat turns, and keeping every
// request within what the back end accepts by dropping a turn's older tool
// rounds. Pure: no page access. Lists are changed in place, since the loop
// and the panel share one history list.
import {
  AI_BUILD_MAX_BYTES,
  AI_BUILD_MAX_MESSAGES,
  AI_MAX_HISTORY_BYTES,
  AI_MAX_HISTORY_MESSAGES,
  AI_REQUEST_BODY_RESERVE_BYTES,
  AI_REQUEST_MAX_BODY_BYTES,
  AI_REQUEST_MAX_MESSAGES,
  AI_REQUEST_MAX_PARTS,
  AI_REQUEST_MAX_TEXT_BYTES,
} from './ai-constants.js';
import { jsonByteLength, utf8Length } from './ai-sizes.js';

const partsOf = (message) => (Array.isArray(message?.parts) ? message.parts : []);

// A user message of the user's own words: no function response in it.
export function isPlainUserMessage(message) {
  if (!message || message.role !== 'user') return false;
  const parts = partsOf(message);
  return parts.length > 0 && !parts.some((part) => part && part.functionResponse !== undefined);
}

function dropOldestTurn(history) {
  if (history.length <= 1) return false;
  let next = -1;
  for (let i = 1; i < history.length; i += 1) {
    if (isPlainUserMessage(history[i])) { next = i; break; }
  }
  if (next < 0) return false;
  history.splice(0, next);
  return true;
}

// Drops whole oldest turns while the history holds more than 16 messages,
// then while its JSON text is over 48 KiB in UTF-8, the unit the back end
// limits. The turn in progress (from its plain user message on) is never cut.
export function trimAiHistory(history, {
  maxMessages = AI_MAX_HISTORY_MESSAGES,
  maxBytes = AI_MAX_HISTORY_BYTES,
} = {}) {
  if (!Array.isArray(history)) return history;
  while (history.length > maxMessages) if (!dropOldestTurn(history)) break;
  while (jsonByteLength(history) > maxBytes) if (!dropOldestTurn(history)) break;
  return history;
}

// ----- tool rounds -----

function functionCalls(message) {
  return partsOf(message).filter((part) => part && part.functionCall && typeof part.functionCall === 'object');
}

function functionResponses(message) {
  return partsOf(message).filter((part) => part && part.functionResponse && typeof part.functionResponse === 'object');
}

// A model message with function calls, answered by the user message after it
// with as many responses, each matching its call by name and, when the call
// has an id, by id.
function isCompleteRound(model, reply) {
  if (model?.role !== 'model' || reply?.role !== 'user') return false;
  const calls = functionCalls(model);
  const responses = functionResponses(reply);
  if (calls.length === 0 || responses.length !== calls.length || responses.length !== partsOf(reply).length) return false;
  return calls.every((call, i) => {
    const response = responses[i].functionResponse;
    if (response.name !== call.functionCall.name) return false;
    return call.functionCall.id === undefined || call.functionCall.id === response.id;
  });
}

// The complete rounds that follow `start` and cover the rest of the history
// exactly, as [model, reply] pairs; null when they do not.
function roundsAfter(history, start) {
  const rounds = [];
  let i = start + 1;
  while (i + 1 < history.length && isCompleteRound(history[i], history[i + 1])) {
    rounds.push([history[i], history[i + 1]]);
    i += 2;
  }
  return rounds.length > 0 && i === history.length ? rounds : null;
}

function textBytes(messages) {
  let total = 0;
  for (const message of messages) {
    for (const part of partsOf(message)) if (typeof part?.text === 'string') total += utf8Length(part.text);
  }
  return total;
}

// Keeps the history up to its prompt (the message at `start`) and the newest
// tool rounds after it that fit: taken newest first while the kept messages
// number at most `maxMessages` and their JSON text is at most `maxBytes`
// bytes of UTF-8; the first round that does not fit ends the taking. A
// history whose rest is not made of complete rounds is left as it is.
export function compactAiToolRounds(history, {
  start = 0,
  maxMessages = AI_BUILD_MAX_MESSAGES,
  maxBytes = AI_BUILD_MAX_BYTES,
  maxTextBytes = Infinity,
} = {}) {
  if (!Array.isArray(history) || history.length === 0 || start < 0 || start >= history.length) return history;
  const rounds = roundsAfter(history, start);
  if (!rounds) return history;
  const head = history.slice(0, start + 1);
  let messages = head.length;
  let bytes = jsonByteLength(head);
  let text = textBytes(head);
  const taken = [];
  for (let r = rounds.length - 1; r >= 0; r -= 1) {
    const round = rounds[r];
    // Each message adds its own JSON and a comma to the list's text.
    const roundBytes = jsonByteLength(round[0]) + jsonByteLength(round[1]) + 2;
    const roundText = textBytes(round);
    if (messages + 2 > maxMessages || bytes + roundBytes > maxBytes || text + roundText > maxTextBytes) break;
    messages += 2;
    bytes += roundBytes;
    text += roundText;
    taken.unshift(round[0], round[1]);
  }
  if (taken.length === 2 * rounds.length) return history;
  history.splice(start + 1, history.length - start - 1, ...taken);
  return history;
}

// The build's compaction: the prompt and the newest rounds within 31
// messages and 48 KiB.
export function compactBuildHistory(history, { maxMessages = AI_BUILD_MAX_MESSAGES, maxBytes = AI_BUILD_MAX_BYTES } = {}) {
  return compactAiToolRounds(history, {
    start: 0,
    maxMessages: Math.max(3, maxMessages),
    maxBytes: Math.max(1, maxBytes),
  });
}

function lastPlainUserIndex(history) {
  for (let i = history.length - 1; i >= 0; i -= 1) if (isPlainUserMessage(history[i])) return i;
  return -1;
}

export const AI_REQUEST_LIMITS = Object.freeze({
  maxMessages: AI_REQUEST_MAX_MESSAGES,
  maxTextBytes: AI_REQUEST_MAX_TEXT_BYTES,
  maxBodyBytes: AI_REQUEST_MAX_BODY_BYTES - AI_REQUEST_BODY_RESERVE_BYTES,
});

function fits(history, limits) {
  return history.length <= limits.maxMessages
    && textBytes(history) <= limits.maxTextBytes
    && jsonByteLength(history) <= limits.maxBodyBytes;
}

// Within one chat turn nothing is dropped by the trimming, so a long turn
// outgrows what the back end accepts. Before each request this keeps the
// chat history within the request limits: older turns go first, whole, then
// the turn's own older tool rounds, newest kept. When even the newest round
// is too large with its prompt, its largest tool results give way to an
// error that says so, so that the turn can go on.
export function fitAiRequestHistory(history, limits = AI_REQUEST_LIMITS) {
  if (!Array.isArray(history) || fits(history, limits)) return history;
  let prompt = lastPlainUserIndex(history);
  if (prompt < 0) return history;
  const newestRound = () => roundsAfter(history, prompt)?.at(-1) ?? null;
  const needed = () => [...history.slice(0, prompt + 1), ...(newestRound() ?? history.slice(prompt + 1))];
  while (prompt > 0 && !fits(needed(), limits) && dropOldestTurn(history)) prompt = lastPlainUserIndex(history);
  const newest = newestRound();
  if (newest && !fits(needed(), limits)) leaveOutLargestResults(newest[1], () => fits(needed(), limits));
  compactAiToolRounds(history, {
    start: prompt,
    maxMessages: limits.maxMessages,
    maxBytes: limits.maxBodyBytes,
    maxTextBytes: limits.maxTextBytes,
  });
  return history;
}

export const AI_RESULT_LEFT_OUT_ERROR = 'This result was left out: together with the other results of the same round it made the request too large. '
  + 'Ask for less at a time instead: fewer calls in one round, a narrower query or one element at a time.';

function leaveOutLargestResults(reply, fitsNow) {
  const bySize = functionResponses(reply).sort((a, b) => jsonByteLength(b) - jsonByteLength(a));
  for (const part of bySize) {
    if (fitsNow()) return;
    const response = part.functionResponse.response;
    const replaced = { error: AI_RESULT_LEFT_OUT_ERROR };
    if (typeof response?.mutated_domain === 'string') replaced.mutated_domain = response.mutated_domain;
    part.functionResponse.response = replaced;
  }
}

// ----- what one message holds -----

export const aiTooManyCallsError = (total, ran) => `This reply held ${total} tool calls, more than one reply can carry, so only the first ${ran} ran. `
  + `This call and the ${total - ran - 1} after it did not run and changed nothing. Send them again in your next reply, at most ${ran} at a time.`;

// A model reply of more parts than one message may hold would make every
// later request of the conversation fail. Its first parts are kept; the
// last place goes to the first tool call past them, which is answered with
// an error instead of being run, and the calls after it are dropped.
// Gives the parts to keep, the calls to run and the call to refuse (or null).
export function fitAiReplyParts(parts, calls, maxParts = AI_REQUEST_MAX_PARTS) {
  const list = Array.isArray(parts) ? parts : [];
  const toolCalls = Array.isArray(calls) ? calls : [];
  if (list.length <= maxParts) return { parts: list, run: toolCalls, refused: null };
  const kept = list.slice(0, maxParts - 1);
  const ran = kept.filter((part) => part && part.functionCall).length;
  const rest = list.slice(maxParts - 1);
  const nextCall = rest.find((part) => part && part.functionCall);
  kept.push(nextCall ?? rest[0]);
  return { parts: kept, run: toolCalls.slice(0, ran), refused: nextCall ? toolCalls[ran] ?? null : null };
}

// What the back end and the service answer when the conversation itself is
// refused: sent again, with or without a new message, it would be refused the
// same way.
const REFUSED_HISTORY_TEXTS = new Set([
  'invalid message', 'invalid message role', 'every message needs a role', 'every message needs parts',
  'invalid message parts', 'invalid message part', 'unsupported message part', 'invalid message text',
  'message text is out of range', 'the ai request was rejected',
]);

export function isRefusedHistoryError(error) {
  const text = typeof error === 'string' ? error : error?.message;
  return typeof text === 'string' && REFUSED_HISTORY_TEXTS.has(text.trim().toLowerCase());
}

// Takes the turn in progress (from its plain user message on) out of the
// history: the conversation goes back to the last one the service took.
export function dropAiTurnInProgress(history) {
  if (!Array.isArray(history)) return history;
  const prompt = lastPlainUserIndex(history);
  if (prompt >= 0) history.splice(prompt);
  return history;
}
