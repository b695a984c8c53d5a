// What the forms need from the rest of the page: the command call, the
// project sessions and the loading indicators come from the modules below
// them; the failure report and the texture selection of the areas above are
// handed over once by installForms. A test page may put its own pieces in
// place with overrideFormServices; without the desktop interface the forms
// behave as a page without it.
import { invoke } from '../base/shell.js';
import { projectSessionCurrent, projectSessions } from '../base/project-session.js';
import { beginLoading, beginSlotLoading, endLoading, endSlotLoading } from '../base/loading.js';

const noop = () => {};
const overrides = {};
// {projectOperationFailed(error, action, session), selectTexture(category, callback)}
let areas = {};
const pick = (name, fallback) => overrides[name] ?? areas[name] ?? fallback;

const forms = Object.freeze({
  invoke: (cmd, args) => pick('invoke', invoke)(cmd, args),
  currentSession: () => (overrides.currentSession ? overrides.currentSession() : projectSessions.current()),
  isCurrent: (session) => (overrides.isCurrent ? overrides.isCurrent(session) : projectSessionCurrent(session)),
  projectOperationFailed: (...args) => pick('projectOperationFailed', noop)(...args),
  beginLoading: (...args) => pick('beginLoading', beginLoading)(...args),
  endLoading: (...args) => pick('endLoading', endLoading)(...args),
  beginSlotLoading: (...args) => pick('beginSlotLoading', beginSlotLoading)(...args),
  endSlotLoading: (...args) => pick('endSlotLoading', endSlotLoading)(...args),
  // Texture selection: the resources view's, unless a test page gives its own.
  selectTexture: (...args) => pick('selectTexture', noop)(...args),
});

// What a control needs of the window it is drawn in: the check that marks
// an unfilled required control, and the window's store of clean-up steps,
// which it runs when it closes. A control drawn outside a window gets
// neither.
export const NO_WINDOW = Object.freeze({ checkRequired: () => true, disposables: null });

export function installForms({ projectOperationFailed, selectTexture }) {
  areas = { projectOperationFailed, selectTexture };
}

export function overrideFormServices(given) {
  for (const [key, value] of Object.entries(given ?? {})) {
    if (typeof value === 'function') overrides[key] = value;
  }
}

export function formContext() {
  return forms;
}

// The forms build their elements with the page's one builder.
export { el } from '../base/dom.js';
