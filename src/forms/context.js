// What the forms need from the rest of the page (the command call, the
// project sessions, the failure report, the loading indicators) comes from
// the editor's shared services. A test page may put its own pieces in place
// with overrideFormServices; without services the forms behave as a page
// without the desktop interface.
import { editorServices, hasEditorServices } from '../editor/context.js';

const noop = () => {};
const overrides = {};
const services = () => (hasEditorServices() ? editorServices() : null);
const pick = (name, fallback) => overrides[name] ?? services()?.[name] ?? fallback;

const forms = Object.freeze({
  invoke: (cmd, args) => pick('invoke', () => Promise.reject(new Error('the desktop page interface is not available')))(cmd, args),
  currentSession: () => (overrides.currentSession ? overrides.currentSession() : services()?.projects?.projectSessions?.current() ?? null),
  isCurrent: (session) => (overrides.isCurrent ? overrides.isCurrent(session) : Boolean(services()?.projects?.projectSessionCurrent(session))),
  projectOperationFailed: (...args) => (overrides.projectOperationFailed ?? services()?.projects?.projectOperationFailed ?? noop)(...args),
  beginLoading: (...args) => pick('beginLoading', () => null)(...args),
  endLoading: (...args) => pick('endLoading', noop)(...args),
  beginSlotLoading: (...args) => pick('beginSlotLoading', noop)(...args),
  endSlotLoading: (...args) => pick('endSlotLoading', noop)(...args),
  // Texture selection: the resources view's, unless a test page gives its own.
  selectTexture: (...args) => pick('selectTexture', noop)(...args),
});

// What a control needs of the window it is drawn in: the check that marks
// an unfilled required control, and the window's store of clean-up steps,
// which it runs when it closes. A control drawn outside a window gets
// neither.
export const NO_WINDOW = Object.freeze({ checkRequired: () => true, disposables: null });

export function overrideFormServices(given) {
  for (const [key, value] of Object.entries(given ?? {})) {
    if (typeof value === 'function') overrides[key] = value;
  }
}

export function formContext() {
  return forms;
}

// The forms build their elements with the page's one builder.
export { el } from '../dom.js';
