// The element windows: a window of the frame holding an element's Name and
// form, with its Save and Delete, and the delete confirmation.
//
// Every name and title from the workspace goes in as text.
import { projectSessionCurrent, projectSessions, requireProjectSession, sessionArgs } from '../base/project-session.js';
import { closeModal, invoke, openModal } from '../base/shell.js';
import { beginLoading, endLoading, withLoading } from '../base/loading.js';
import { toBackendType } from '../base/element-types.js';
import { createElementInBackend, elementRegistry, loadElementsForProject } from '../base/registries.js';
import { appendConsoleMessage, consoleWindowId } from '../console/console.js';
import { activeSubWindows, closeSubWindow, openWindowFrame } from '../frame/window-frame.js';
import { el as node, iconImage } from '../base/dom.js';
import { loadElementInputs } from '../forms/index.js';
import { fieldsOverStored } from '../forms/values.js';
import { renderCustomElementEditor } from '../code/index.js';
import { READ_STATE, READ_STATE_EVENT } from '../base/read-state.js';
import { javaClassNameProblem } from '../code/java-syntax.js';

// The projects area: the other build targets marked after a change, a
// failure logged to the console. Handed over by installElementWindows.
let projects = null;

const SHAKE_MS = 500;
const CUSTOM_ELEMENT = 'Custom element';

export function updateEmptyState() {
  const placeholder = document.getElementById('editor-empty-state');
  placeholder?.classList.toggle('hidden', elementRegistry.length > 0 || activeSubWindows.length > 0);
}

// ----- the required check shared with the form controls -----

function isTextControl(control) {
  return control instanceof HTMLInputElement || control instanceof HTMLTextAreaElement;
}

export function validateRequiredField(control) {
  if (!control) return false;
  let filled;
  if (isTextControl(control)) {
    filled = control.type === 'checkbox' || control.value.trim() !== '';
  } else {
    const value = control.getAttribute('data-field-value');
    filled = value !== null && value.trim() !== '';
  }
  const card = control.closest('.input-card') ?? control.closest('.element-name-section');
  control.classList.toggle('is-invalid', !filled);
  if (card && card !== control) card.classList.toggle('has-required-invalid', !filled);
  return filled;
}

function shake(...targets) {
  for (const target of targets) {
    target.classList.remove('shake-invalid');
    // Reading the layout restarts the animation on an element that already had it.
    void target.offsetWidth;
    target.classList.add('shake-invalid');
  }
  setTimeout(() => {
    for (const target of targets) target.classList.remove('shake-invalid');
  }, SHAKE_MS);
}

// What a form needs of its window (`record`, the frame's): the required
// check, and the store of what the window releases when it closes.
export const formWindowOf = (record) => Object.freeze({ checkRequired: validateRequiredField, disposables: record.disposables });

// ----- reading a window's fields -----

const NUMBER_FIELDS = '.decimal-input, .integer-input, .stepper-input';

function controlText(control) {
  if ('value' in control && typeof control.value === 'string') return control.value;
  return control.getAttribute('data-field-value') ?? control.textContent ?? '';
}

// The first number field that is empty or not a finite number; fields
// checked before it that read well lose the mark an earlier save gave them.
export function firstInvalidNumberField(root) {
  for (const control of root.querySelectorAll(NUMBER_FIELDS)) {
    const text = controlText(control).trim();
    if (text === '' || !Number.isFinite(Number(text))) return control;
    control.classList.remove('is-invalid');
  }
  return null;
}

// The first text area whose text must be JSON and is not, with the message
// that names its field; blank text is left to the engine's default.
export function firstInvalidJsonField(root) {
  for (const control of root.querySelectorAll('textarea[data-field-format="json"]')) {
    if (control.value.trim() === '') continue;
    try {
      JSON.parse(control.value);
    } catch (err) {
      const card = control.closest('.input-card');
      const title = card?.querySelector('.input-card-title')?.firstChild?.textContent?.trim();
      const label = title || control.getAttribute('data-field-id');
      return { control, card, message: `${label} is not valid JSON: ${err.message}` };
    }
  }
  return null;
}

function showFieldError({ control, card, message }) {
  const holder = card ?? control.parentElement;
  let line = holder.querySelector('.input-card-error');
  if (!line) {
    line = node('div', 'input-card-error');
    line.setAttribute('role', 'alert');
    holder.append(line);
    control.addEventListener('input', () => {
      line.remove();
      control.classList.remove('is-invalid');
    }, { once: true });
  }
  line.textContent = message;
  control.classList.add('is-invalid');
  control.scrollIntoView({ behavior: 'smooth', block: 'center' });
  control.focus();
}

function parsedFieldValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// The element's fields as the form holds them: plain inputs first, then the
// custom controls' values (which win for an id present in both), read as
// JSON where they parse so "10" is a number and "true" a boolean. A holder
// of a name (a texture, a sound, an item) marks itself `data-field-text`: a
// texture called "123" is the text "123".
export function collectFormFields(container) {
  const fields = {};
  if (!container) return fields;
  for (const control of container.querySelectorAll('input[data-field-id], textarea[data-field-id]')) {
    const id = control.getAttribute('data-field-id');
    fields[id] = control.type === 'checkbox' ? control.checked : control.value;
  }
  for (const control of container.querySelectorAll('[data-field-id][data-field-value]')) {
    const text = control.getAttribute('data-field-value');
    fields[control.getAttribute('data-field-id')] = control.hasAttribute('data-field-text') ? text : parsedFieldValue(text);
  }
  return fields;
}

const consoleLine = (message, kind) => appendConsoleMessage(consoleWindowId, message, kind);

// The class name a Custom element window derives from its Name field.
export const customClassName = (name) => String(name).trim().replace(/[^A-Za-z0-9_]/g, '_');

// Why the name cannot be saved, under the Name field; '' clears it.
function showNameProblem(nameInput, problem) {
  const section = nameInput.closest('.element-name-section');
  if (!section) return;
  let line = section.querySelector('.element-name-error');
  if (problem === '') {
    line?.remove();
    if (nameInput.value.trim() !== '') nameInput.classList.remove('is-invalid');
    return;
  }
  if (!line) {
    line = node('p', 'element-name-error');
    line.setAttribute('role', 'alert');
    section.append(line);
  }
  line.textContent = `This name cannot be used: ${problem}.`;
  nameInput.classList.add('is-invalid');
}

// ----- element windows -----

export function createSubWindow(item, existingElement = null) {
  const session = projectSessions.current();
  if (!item || !session || !projectSessionCurrent(session)) return null;
  const editing = Boolean(existingElement);
  const record = openWindowFrame({
    title: editing ? `Edit ${item.name}: ${existingElement.name}` : `Add ${item.name}`,
    taskbarTitle: item.name,
    icon: item.icon ? (place) => iconImage(item.icon, place === 'header' ? 'subwindow-icon element-type-icon' : 'element-type-icon') : null,
  });
  if (!record) return null;
  Object.assign(record, { item, existingElement, project: session });
  const { id, element: root, body } = record;

  const nameSection = node('div', 'element-name-section');
  const nameLabel = node('label', 'element-name-label', 'Name');
  const nameInput = node('input', 'element-name-input');
  nameInput.type = 'text';
  nameInput.id = `element-name-input-${id}`;
  nameLabel.htmlFor = nameInput.id;
  nameInput.placeholder = `Enter ${item.name} name...`;
  nameInput.autocomplete = 'off';
  nameInput.spellcheck = false;
  nameInput.setAttribute('data-required', 'true');
  nameInput.value = editing ? existingElement.name : '';
  nameSection.append(nameLabel, nameInput);
  const form = node('div', 'inputs-grid');
  form.id = `inputs-grid-${id}`;
  body.append(nameSection, form);

  const footer = node('div', 'subwindow-footer');
  // A failed Save or Delete says so here, where it was started: the console
  // may well be closed.
  const status = node('div', 'subwindow-footer-status');
  status.setAttribute('role', 'alert');
  status.hidden = true;
  footer.append(status);
  record.footerStatus = status;
  if (editing) {
    const deleteBtn = node('button', 'subwindow-btn-delete', 'Delete');
    deleteBtn.type = 'button';
    deleteBtn.addEventListener('click', () => openConfirmDeleteModal(existingElement, record));
    footer.append(deleteBtn, node('span', 'subwindow-footer-gap'));
  }
  const saveNote = node('span', 'subwindow-save-note');
  saveNote.setAttribute('role', 'status');
  const saveBtn = node('button', 'subwindow-btn-save', 'Save');
  saveBtn.type = 'button';
  const discardBtn = node('button', 'subwindow-btn-discard', 'Discard');
  discardBtn.type = 'button';
  footer.append(saveNote, saveBtn, discardBtn);
  root.insertBefore(footer, root.querySelector('.subwindow-resize-handle'));

  // Save stays off until the contents have read the element, and while a
  // save of this window runs; the contents report their reading by event.
  Object.assign(record, { readState: READ_STATE.LOADING, stored: null, drawn: null, saving: false, saveBtn, saveNote });
  root.addEventListener(READ_STATE_EVENT, (event) => {
    record.readState = event.detail?.state ?? READ_STATE.LOADING;
    const ready = record.readState === READ_STATE.READY;
    record.stored = ready ? event.detail?.stored ?? null : null;
    // What the contents hold right after drawing the stored element: a field
    // that still reads the same at Save has not been changed by the user.
    record.drawn = ready ? windowFields(record) : null;
    updateSaveGate(record);
  });
  updateSaveGate(record);

  const isCustom = item.name === CUSTOM_ELEMENT;
  const onName = () => {
    validateRequiredField(nameInput);
    root.querySelector('.element-name-error')?.remove();
    if (!isCustom) return;
    const classInput = root.querySelector('.ce-class-input');
    if (!classInput) return;
    classInput.value = customClassName(nameInput.value);
    classInput.dispatchEvent(new Event('input', { bubbles: true }));
  };
  nameInput.addEventListener('input', onName);
  nameInput.addEventListener('change', () => validateRequiredField(nameInput));
  validateRequiredField(nameInput);

  saveBtn.addEventListener('click', () => saveSubWindow(record));
  discardBtn.addEventListener('click', () => closeSubWindow(id));

  const contents = isCustom
    ? renderCustomElementEditor(id, root, existingElement, session, () => stillOpen(record))
    : loadElementInputs(item.name, id, existingElement, session, formWindowOf(record));
  Promise.resolve(contents).catch((err) => console.error('[windows] the window contents failed to load:', err));
  return record;
}

const stillOpen = (record) => activeSubWindows.includes(record);

// Why the window may not be saved right now, or null when it may.
function saveBlockedReason(record) {
  if (record.saving) return 'Saving…';
  if (record.readState === READ_STATE.FAILED) return 'The stored element could not be read';
  if (record.readState !== READ_STATE.READY) return record.existingElement ? 'Reading the element…' : 'Preparing the form…';
  return null;
}

function updateSaveGate(record) {
  const reason = saveBlockedReason(record);
  if (record.saveBtn) {
    record.saveBtn.disabled = reason !== null;
    record.saveBtn.title = reason ?? '';
  }
  if (record.saveNote) record.saveNote.textContent = reason ?? '';
}

// What the window's contents hold now: the code editor's text, or the form's fields.
function windowFields(record) {
  if (record.item.name === CUSTOM_ELEMENT) {
    const code = record.element.querySelector('.ce-textarea');
    return code ? { code: code.value } : {};
  }
  return collectFormFields(document.getElementById(`inputs-grid-${record.id}`));
}

function showWindowFailure(record, text) {
  const status = record?.footerStatus;
  if (!status || !stillOpen(record)) return;
  status.textContent = text;
  status.hidden = text === '';
}

async function saveSubWindow(record) {
  const session = record.project;
  if (!projectSessionCurrent(session) || !stillOpen(record)) return;
  // Contents still reading the element, or that could not read it, would
  // write defaults over it; a second press while a save runs would save twice.
  if (saveBlockedReason(record) !== null) return;
  showWindowFailure(record, '');
  const root = record.element;
  const nameInput = root.querySelector('.element-name-input');

  const unfilled = [...root.querySelectorAll('[data-required="true"]')].filter((control) => !validateRequiredField(control));
  if (unfilled.length > 0) {
    const control = unfilled[0];
    const card = control.closest('.input-card') ?? control.closest('.element-name-section') ?? control;
    card.scrollIntoView({ behavior: 'smooth', block: 'center' });
    shake(...new Set([card, control]));
    return;
  }
  const name = nameInput.value.trim();
  if (record.item.name === CUSTOM_ELEMENT) {
    const problem = javaClassNameProblem(customClassName(name), root.querySelector('.ce-textarea')?.value ?? '');
    showNameProblem(nameInput, problem);
    if (problem !== '') {
      shake(nameInput.closest('.element-name-section') ?? nameInput);
      nameInput.focus();
      return;
    }
  }
  const badNumber = firstInvalidNumberField(root);
  if (badNumber) {
    badNumber.classList.add('is-invalid');
    badNumber.focus();
    return;
  }
  const badJson = firstInvalidJsonField(root);
  if (badJson) {
    showFieldError(badJson);
    return;
  }
  const existing = record.existingElement;
  if (existing && name !== existing.name) {
    const refusal = 'Element renaming is not supported by the backend; keep the original name.';
    consoleLine(refusal, 'stderr');
    showWindowFailure(record, refusal);
    nameInput.focus();
    return;
  }

  const isCustom = record.item.name === CUSTOM_ELEMENT;
  const current = windowFields(record);
  if (isCustom && typeof current.code !== 'string') current.code = '';
  // The engine rewrites the whole element from what it is sent: an existing
  // element gets what was stored, with what the user changed laid over it.
  const fields = existing ? fieldsOverStored(record.stored, record.drawn, current) : current;
  const type = toBackendType(record.item.name);

  record.saving = true;
  updateSaveGate(record);
  // A save the engine does not answer gives the window back after a while:
  // the overlay goes, the window says the engine is not answering and
  // offers to restart it, and Discard and the editor's Back work again.
  const host = document.getElementById('editor-main');
  const overlay = beginLoading(host, existing ? 'Saving element…' : 'Creating element…');
  const wait = { restarted: false, timer: null };
  wait.timer = setTimeout(() => {
    endLoading(host, overlay);
    showEngineWait(record, wait);
  }, ENGINE_SILENCE_MS);
  try {
    // The overlay's delay starts before the first command goes.
    await Promise.resolve();
    requireProjectSession(session);
    if (existing) {
      await invoke('update_element', sessionArgs(session, { name: existing.name, fields }));
      await projects.markProjectTargetsDirty();
    } else {
      await createElementInBackend(session.modid, type, name, fields, session.folder, record.item.name);
    }
    requireProjectSession(session);
    await loadElementsForProject(session);
    requireProjectSession(session);
    closeSubWindow(record.id);
    consoleLine(`✓ Element "${name}" ${existing ? 'updated' : 'created'}`, 'stdout');
  } catch (err) {
    const shown = projects.projectOperationFailed(err, 'Failed to save element', session) ?? '';
    showWindowFailure(record, wait.restarted && shown !== ''
      ? 'The mod engine was restarted before it answered, so this was not saved. What you typed is kept: press Save to try again.'
      : shown);
  } finally {
    clearTimeout(wait.timer);
    endLoading(host, overlay);
    hideEngineWait(record);
    record.saving = false;
    updateSaveGate(record);
  }
}

// How long a save waits for the engine before the window says it is not
// answering. The engine's own limit for an element write is far longer.
export const ENGINE_SILENCE_MS = 10000;

function showEngineWait(record, wait) {
  if (!stillOpen(record)) return;
  hideEngineWait(record);
  const box = node('div', 'subwindow-engine-wait');
  box.setAttribute('role', 'alert');
  const text = node('p', 'subwindow-engine-wait-text',
    'The mod engine is not answering. What you typed is kept. You can keep waiting, restart the engine, or leave this window.');
  const restart = node('button', 'subwindow-btn-restart-engine', 'Restart the engine');
  restart.type = 'button';
  restart.addEventListener('click', async () => {
    restart.disabled = true;
    restart.textContent = 'Restarting…';
    wait.restarted = true;
    try {
      // Ends the engine: the save waiting on it fails, and the next command
      // starts a fresh one.
      await invoke('restart_mcreator');
      text.textContent = 'The mod engine was restarted. What you typed is kept.';
    } catch (err) {
      wait.restarted = false;
      restart.disabled = false;
      restart.textContent = 'Restart the engine';
      const reason = typeof err === 'string' && err !== '' ? err : 'no reason given';
      text.textContent = `The mod engine could not be restarted: ${reason}. What you typed is kept.`;
      consoleLine(`Failed to restart the mod engine: ${reason}`, 'stderr');
    }
  });
  box.append(text, restart);
  record.engineWait = box;
  record.footerStatus?.before(box);
}

function hideEngineWait(record) {
  record.engineWait?.remove();
  record.engineWait = null;
}

// ----- delete confirmation -----

let pendingDeleteElement = null;
let pendingDeleteProject = null;
let pendingDeleteWindow = null;

export function forgetPendingDeletion() {
  pendingDeleteElement = null;
  pendingDeleteProject = null;
  pendingDeleteWindow = null;
}

// `fromWindow`: the element window whose Delete asked, which shows a failure.
export function openConfirmDeleteModal(element, fromWindow = null) {
  const modal = document.getElementById('confirm-delete-modal');
  const session = projectSessions.current();
  if (!modal || !element || !session || !projectSessionCurrent(session)) return;
  pendingDeleteElement = element;
  pendingDeleteProject = session;
  pendingDeleteWindow = fromWindow;
  const bodyEl = document.getElementById('confirm-delete-body');
  if (bodyEl) {
    const question = node('p', 'confirm-delete-question', 'Are you sure you want to delete element ');
    question.append(node('strong', '', element.name), document.createTextNode('?'));
    const note = node('p', 'confirm-delete-note', 'All generated code and files for this element will be removed. This cannot be undone.');
    bodyEl.replaceChildren(question, note);
  }
  openModal(modal);
}

export function closeConfirmDeleteModal() {
  forgetPendingDeletion();
  closeModal(document.getElementById('confirm-delete-modal'));
}

export async function confirmDeleteElement() {
  const element = pendingDeleteElement;
  const session = pendingDeleteProject;
  const origin = pendingDeleteWindow;
  if (!element) return;
  closeConfirmDeleteModal();
  if (!projectSessionCurrent(session)) return;
  showWindowFailure(origin, '');
  try {
    await withLoading(document.getElementById('editor-main'), 'Deleting element…', async () => {
      requireProjectSession(session);
      await invoke('delete_element', sessionArgs(session, { name: element.name }));
      await projects.markProjectTargetsDirty();
      requireProjectSession(session);
      await loadElementsForProject(session);
      requireProjectSession(session);
      consoleLine(`✓ Element "${element.name}" deleted`, 'stdout');
      const open = activeSubWindows.find((w) => w.existingElement?.name === element.name);
      if (open) closeSubWindow(open.id);
    });
  } catch (err) {
    showWindowFailure(origin, projects.projectOperationFailed(err, 'Failed to delete element', session) ?? '');
  }
}

// `area`: the projects area ({markProjectTargetsDirty(), projectOperationFailed(error, action, session)}).
export function installElementWindows(area) {
  projects = area;
  installConfirmDeleteModal();
}

// Wires the delete confirmation's buttons; called once at start.
function installConfirmDeleteModal() {
  const modal = document.getElementById('confirm-delete-modal');
  if (!modal) return;
  document.getElementById('btn-close-confirm-delete')?.addEventListener('click', closeConfirmDeleteModal);
  document.getElementById('btn-cancel-delete')?.addEventListener('click', closeConfirmDeleteModal);
  document.getElementById('btn-confirm-delete')?.addEventListener('click', confirmDeleteElement);
  modal.addEventListener('mousedown', (event) => {
    if (event.target === modal) closeConfirmDeleteModal();
  });
}
