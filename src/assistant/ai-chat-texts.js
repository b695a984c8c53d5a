// The assistant's own texts: the chat's greeting and placeholders and
// what a turn says when it stops, ends or fails.
import { AI_USER_MESSAGE_LIMIT } from '../base/ai-constants.js';
import { utf8Length } from '../base/ai-sizes.js';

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

// The note that refuses a trimmed message, or '' when it may be sent. The
// back end counts a message in UTF-8 bytes: one that is short in characters
// can still be refused there, and would then stay in the history and fail
// every later turn the same way.
export function chatMessageRefusal(message) {
  const text = String(message ?? '');
  if (text.length > AI_USER_MESSAGE_LIMIT || utf8Length(text) > AI_USER_MESSAGE_LIMIT) return AI_TEXTS.tooLong;
  return '';
}
