// What the assistant's project tools share: reading the model's loose
// arguments, the session check after every wait, the console line of a
// change.
import { editorServices, sessionArgs } from '../editor/context.js';
import { appendConsoleMessage, consoleWindowId } from '../editor/console.js';

export { sessionArgs };

export const upperFirst = (text) => (text ? text.charAt(0).toUpperCase() + text.slice(1) : text);

export function errorMessageOf(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error ?? '');
}

export function requireSession(project) {
  editorServices().projects.requireProjectSession(project);
  return project;
}

export function invoke(command, args) {
  return editorServices().invoke(command, args);
}

export function consoleLine(message, kind = 'stdout') {
  appendConsoleMessage(consoleWindowId, message, kind);
}

// A failure of a write that may still have happened: the turn reloads that
// part of the workspace afterwards.
export function possiblyChanged(error, domain) {
  const marked = error instanceof Error ? error : new Error(errorMessageOf(error));
  marked.mutatedDomain = domain;
  return marked;
}
