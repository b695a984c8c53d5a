// The assistant's own texts: the chat's greeting and placeholders and
// what a turn says when it stops, ends or fails.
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
