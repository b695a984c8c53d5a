// Floating windows inside the editor's main area: a small window manager
// (stacking, focus, move, resize, minimise to the taskbar, maximise, close)
// and the element windows built on it, with their Save and Delete and the
// delete confirmation. The game console is a window of the same manager.
//
// Every name and title from the workspace goes in as text.
import { editorServices, sessionArgs } from './context.js';
import { toBackendType } from './element-types.js';
import { createElementInBackend, elementRegistry, loadElementsForProject } from './registries.js';
import { appendConsoleMessage, consoleWindowId } from './console.js';
import { expandRecipeFields } from '../forms/recipe-fields.js';
import { formMaySave, loadElementInputs } from '../forms/index.js';
import { renderCustomElementEditor } from '../code/index.js';

export const WINDOW_SIZE = Object.freeze({ WIDTH: 810, HEIGHT: 600, MIN_WIDTH: 380, MIN_HEIGHT: 320 });
const CASCADE_STEP = 24;
const CASCADE_SPAN = 6;
const EDGE = 10;
const KEEP_VISIBLE = 80;
const SHAKE_MS = 500;
const CUSTOM_ELEMENT = 'Custom element';

// The open windows in opening order, the console's included.
export const activeSubWindows = [];
// Ids are shared with the console and never reused during a run.
export let nextWindowId = 1;
export let topZIndex = 100;

export function takeWindowId() {
  const id = nextWindowId;
  nextWindowId += 1;
  return id;
}

const findWindow = (id) => activeSubWindows.find((w) => w.id === id) ?? null;

function node(tag, className, text) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (text !== undefined) el.textContent = text;
  return el;
}

function iconImage(src, className) {
  const img = node('img', className);
  img.alt = '';
  img.draggable = false;
  if (src) img.src = src;
  return img;
}

const SVG_NS = 'http://www.w3.org/2000/svg';
function svgIcon(pathData) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 12 12');
  svg.setAttribute('aria-hidden', 'true');
  const path = document.createElementNS(SVG_NS, 'path');
  path.setAttribute('d', pathData);
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.4');
  svg.append(path);
  return svg;
}
const MAXIMIZE_ICON = 'M2.5 2.5h7v7h-7Z';
const RESTORE_ICON = 'M4 2.5h5.5V8M2.5 4h5.5v5.5H2.5Z';

// ----- clean-up of controls inside a window -----

const controlCleanups = new WeakMap();

// A form control with page-wide listeners or a frame loop registers its
// clean-up here; the window runs it when it closes.
export function setElementCleanup(element, cleanup) {
  element.setAttribute('data-cleanup', 'true');
  controlCleanups.set(element, cleanup);
}

function runControlCleanups(root) {
  for (const el of root.querySelectorAll('[data-cleanup]')) {
    const cleanup = controlCleanups.get(el) ?? el._cleanup;
    if (typeof cleanup !== 'function') continue;
    try {
      cleanup();
    } catch (err) {
      console.error('[windows] a control clean-up failed:', err);
    }
  }
}

// ----- window states -----

export function updateTaskbarVisibility() {
  const taskbar = document.getElementById('workspace-taskbar');
  taskbar?.classList.toggle('hidden', activeSubWindows.length === 0);
}

export function updateEmptyState() {
  const placeholder = document.getElementById('editor-empty-state');
  placeholder?.classList.toggle('hidden', elementRegistry.length > 0 || activeSubWindows.length > 0);
}

export function focusSubWindow(id) {
  const target = findWindow(id);
  if (!target) return;
  topZIndex += 1;
  target.element.style.zIndex = String(topZIndex);
  for (const w of activeSubWindows) {
    const on = w === target;
    w.element.classList.toggle('is-focused', on);
    w.taskbarEl?.classList.toggle('active', on);
  }
}

export function minimizeSubWindow(id) {
  const w = findWindow(id);
  if (!w) return;
  w.isMinimized = true;
  w.element.classList.add('is-minimized');
  w.element.classList.remove('is-focused');
  w.taskbarEl?.classList.remove('active');
}

export function restoreSubWindow(id) {
  const w = findWindow(id);
  if (!w) return;
  w.isMinimized = false;
  w.element.classList.remove('is-minimized');
  focusSubWindow(id);
}

export function toggleMaximizeSubWindow(id) {
  const w = findWindow(id);
  if (!w) return;
  const button = w.element.querySelector('.subwindow-btn.maximize');
  const style = w.element.style;
  if (!w.isMaximized) {
    w.savedRect = { left: style.left, top: style.top, width: style.width, height: style.height };
    w.isMaximized = true;
    w.element.classList.add('is-maximized');
    if (button) {
      button.title = 'Restore';
      button.replaceChildren(svgIcon(RESTORE_ICON));
    }
  } else {
    w.isMaximized = false;
    w.element.classList.remove('is-maximized');
    if (w.savedRect) Object.assign(style, w.savedRect);
    w.savedRect = null;
    if (button) {
      button.title = 'Maximize';
      button.replaceChildren(svgIcon(MAXIMIZE_ICON));
    }
  }
  focusSubWindow(id);
}

export function closeSubWindow(id) {
  const w = findWindow(id);
  if (!w) return;
  try {
    w.cleanup?.();
  } catch (err) {
    console.error('[windows] window clean-up failed:', err);
  }
  runControlCleanups(w.element);
  w.element.remove();
  w.taskbarEl?.remove();
  activeSubWindows.splice(activeSubWindows.indexOf(w), 1);
  try {
    w.onClose?.();
  } catch (err) {
    console.error('[windows] window close step failed:', err);
  }
  updateTaskbarVisibility();
  updateEmptyState();
  const next = [...activeSubWindows].reverse().find((other) => !other.isMinimized);
  if (next) focusSubWindow(next.id);
}

// ----- the window frame -----

// Where a new window opens: centred in the workspace, each further open
// window 24 px lower and to the right, back to the centre every sixth.
export function cascadePosition(workspaceWidth, workspaceHeight, openCount) {
  const offset = (openCount % CASCADE_SPAN) * CASCADE_STEP;
  const left = Math.round((workspaceWidth - WINDOW_SIZE.WIDTH) / 2) + offset;
  const top = Math.round((workspaceHeight - WINDOW_SIZE.HEIGHT) / 2) + offset;
  const clamp = (value, max) => Math.min(Math.max(value, EDGE), Math.max(EDGE, max));
  return {
    left: clamp(left, workspaceWidth - WINDOW_SIZE.WIDTH - EDGE),
    top: clamp(top, workspaceHeight - WINDOW_SIZE.HEIGHT - EDGE),
  };
}

function setPageDragging(cursor) {
  document.body.style.userSelect = cursor === null ? '' : 'none';
  document.body.style.webkitUserSelect = cursor === null ? '' : 'none';
  document.body.style.cursor = cursor ?? '';
}

// Builds a window with its header, an empty body and its taskbar item,
// records it and focuses it. Returns the record, or null without a
// workspace. `item` is {name, icon}; the console passes no icon.
// A caller may set on the record `onClose` (run once the window is gone)
// and `keepOnProjectSwitch` (asked when another project opens: true keeps
// the window, minimised, instead of closing it).
export function openSubWindowFrame({ item, title, taskbarTitle, existingElement = null, project = null, className = '' }) {
  const workspace = document.getElementById('window-workspace');
  const taskbarItems = document.getElementById('taskbar-items') ?? document.getElementById('workspace-taskbar');
  if (!workspace || !taskbarItems) return null;
  const id = takeWindowId();
  const { left, top } = cascadePosition(workspace.clientWidth, workspace.clientHeight, activeSubWindows.length);

  const root = node('div', `app-subwindow${className ? ` ${className}` : ''}`);
  root.dataset.windowId = String(id);
  root.style.left = `${left}px`;
  root.style.top = `${top}px`;
  root.style.width = `${WINDOW_SIZE.WIDTH}px`;
  root.style.height = `${WINDOW_SIZE.HEIGHT}px`;

  const header = node('div', 'subwindow-header');
  const headerIcon = item.icon ? iconImage(item.icon, 'subwindow-icon element-type-icon') : node('span', 'subwindow-icon subwindow-icon--blank');
  const titleEl = node('div', 'subwindow-title', title);
  const controls = node('div', 'subwindow-controls');
  const minimizeBtn = node('button', 'subwindow-btn minimize', '−');
  minimizeBtn.type = 'button';
  minimizeBtn.title = 'Minimize';
  const maximizeBtn = node('button', 'subwindow-btn maximize');
  maximizeBtn.type = 'button';
  maximizeBtn.title = 'Maximize';
  maximizeBtn.append(svgIcon(MAXIMIZE_ICON));
  const closeBtn = node('button', 'subwindow-btn close', '×');
  closeBtn.type = 'button';
  closeBtn.title = 'Close';
  controls.append(minimizeBtn, maximizeBtn, closeBtn);
  header.append(headerIcon, titleEl, controls);

  const body = node('div', 'subwindow-body');
  const handle = node('div', 'subwindow-resize-handle');
  handle.title = 'Resize window';
  root.append(header, body, handle);

  const taskbarEl = node('div', 'taskbar-item');
  taskbarEl.dataset.windowId = String(id);
  const taskbarIcon = item.icon ? iconImage(item.icon, 'element-type-icon') : node('span', 'taskbar-item-dot');
  const taskbarTitleEl = node('span', 'taskbar-item-title', taskbarTitle);
  const taskbarClose = node('button', 'taskbar-item-close', '×');
  taskbarClose.type = 'button';
  taskbarClose.title = 'Close';
  taskbarEl.append(taskbarIcon, taskbarTitleEl, taskbarClose);

  const record = {
    id,
    item,
    element: root,
    taskbarEl,
    isMinimized: false,
    isMaximized: false,
    savedRect: null,
    existingElement,
    project,
    cleanup: null,
    onClose: null,
    body,
    titleEl,
    taskbarTitleEl,
  };

  workspace.append(root);
  taskbarItems.append(taskbarEl);
  activeSubWindows.push(record);
  updateTaskbarVisibility();
  focusSubWindow(id);

  root.addEventListener('mousedown', () => focusSubWindow(id));
  minimizeBtn.addEventListener('click', () => minimizeSubWindow(id));
  maximizeBtn.addEventListener('click', () => toggleMaximizeSubWindow(id));
  closeBtn.addEventListener('click', () => closeSubWindow(id));
  header.addEventListener('dblclick', (event) => {
    if (!controls.contains(event.target)) toggleMaximizeSubWindow(id);
  });
  taskbarEl.addEventListener('click', (event) => {
    if (taskbarClose.contains(event.target)) return;
    if (record.isMinimized) restoreSubWindow(id);
    else if (root.classList.contains('is-focused')) minimizeSubWindow(id);
    else focusSubWindow(id);
  });
  taskbarClose.addEventListener('click', (event) => {
    event.stopPropagation();
    closeSubWindow(id);
  });

  // Moving and resizing listen on the whole document while the button is
  // held; the window's clean-up removes whatever is still attached.
  let gesture = null;
  const onMove = (event) => {
    if (!gesture || record.isMaximized) return;
    const dx = event.clientX - gesture.x;
    const dy = event.clientY - gesture.y;
    if (gesture.kind === 'move') {
      const W = workspace.clientWidth;
      const H = workspace.clientHeight;
      const width = root.offsetWidth;
      root.style.left = `${Math.min(W - KEEP_VISIBLE, Math.max(KEEP_VISIBLE - width, gesture.left + dx))}px`;
      root.style.top = `${Math.min(H - 40, Math.max(0, gesture.top + dy))}px`;
    } else {
      root.style.width = `${Math.max(WINDOW_SIZE.MIN_WIDTH, gesture.width + dx)}px`;
      root.style.height = `${Math.max(WINDOW_SIZE.MIN_HEIGHT, Math.max(260, gesture.height + dy))}px`;
    }
  };
  const endGesture = () => {
    gesture = null;
    document.removeEventListener('mousemove', onMove);
    document.removeEventListener('mouseup', endGesture);
    setPageDragging(null);
  };
  const startGesture = (kind, event, cursor) => {
    if (event.button !== 0) return;
    event.preventDefault();
    focusSubWindow(id);
    gesture = {
      kind,
      x: event.clientX,
      y: event.clientY,
      left: root.offsetLeft,
      top: root.offsetTop,
      width: root.offsetWidth,
      height: root.offsetHeight,
    };
    setPageDragging(cursor);
    document.addEventListener('mousemove', onMove);
    document.addEventListener('mouseup', endGesture);
  };
  header.addEventListener('mousedown', (event) => {
    if (controls.contains(event.target)) return;
    startGesture('move', event, '');
  });
  handle.addEventListener('mousedown', (event) => startGesture('resize', event, 'nwse-resize'));
  record.cleanup = endGesture;

  return record;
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

function parsedFieldValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// The element's fields as the form holds them: plain inputs first, then the
// custom controls' values (which win for an id present in both), read as
// JSON where they parse so "10" is a number and "true" a boolean.
export function collectFormFields(container) {
  const fields = {};
  if (!container) return fields;
  for (const control of container.querySelectorAll('input[data-field-id], textarea[data-field-id]')) {
    const id = control.getAttribute('data-field-id');
    fields[id] = control.type === 'checkbox' ? control.checked : control.value;
  }
  for (const control of container.querySelectorAll('[data-field-id][data-field-value]')) {
    fields[control.getAttribute('data-field-id')] = parsedFieldValue(control.getAttribute('data-field-value'));
  }
  return fields;
}

const consoleLine = (message, kind) => appendConsoleMessage(consoleWindowId, message, kind);

// The class name a Custom element window derives from its Name field.
export const customClassName = (name) => String(name).trim().replace(/[^A-Za-z0-9_]/g, '_');

// ----- element windows -----

export function createSubWindow(item, existingElement = null) {
  const { projects } = editorServices();
  const session = projects.projectSessions.current();
  if (!item || !session || !projects.projectSessionCurrent(session)) return null;
  const editing = Boolean(existingElement);
  const record = openSubWindowFrame({
    item,
    title: editing ? `Edit ${item.name}: ${existingElement.name}` : `Add ${item.name}`,
    taskbarTitle: item.name,
    existingElement,
    project: session,
  });
  if (!record) return null;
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
  if (editing) {
    const deleteBtn = node('button', 'subwindow-btn-delete', 'Delete');
    deleteBtn.type = 'button';
    deleteBtn.addEventListener('click', () => openConfirmDeleteModal(existingElement));
    footer.append(deleteBtn, node('span', 'subwindow-footer-gap'));
  }
  const saveBtn = node('button', 'subwindow-btn-save', 'Save');
  saveBtn.type = 'button';
  const discardBtn = node('button', 'subwindow-btn-discard', 'Discard');
  discardBtn.type = 'button';
  footer.append(saveBtn, discardBtn);
  root.insertBefore(footer, root.querySelector('.subwindow-resize-handle'));

  const isCustom = item.name === CUSTOM_ELEMENT;
  const onName = () => {
    validateRequiredField(nameInput);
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
    ? renderCustomElementEditor(id, root, existingElement, session)
    : loadElementInputs(item.name, id, existingElement, session);
  Promise.resolve(contents).catch((err) => console.error('[windows] the window contents failed to load:', err));
  return record;
}

const stillOpen = (record) => activeSubWindows.includes(record);

async function saveSubWindow(record) {
  const { projects, withLoading, invoke, $ } = editorServices();
  const session = record.project;
  if (!projects.projectSessionCurrent(session) || !stillOpen(record)) return;
  // A form still reading its element, or one that could not read it, would
  // write its defaults over the stored element.
  if (record.item.name !== CUSTOM_ELEMENT && !formMaySave(record.id)) return;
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
  const badNumber = firstInvalidNumberField(root);
  if (badNumber) {
    badNumber.classList.add('is-invalid');
    badNumber.focus();
    return;
  }
  const existing = record.existingElement;
  if (existing && name !== existing.name) {
    consoleLine('Element renaming is not supported by the backend; keep the original name.', 'stderr');
    nameInput.focus();
    return;
  }

  const isCustom = record.item.name === CUSTOM_ELEMENT;
  const fields = isCustom ? {} : collectFormFields(document.getElementById(`inputs-grid-${record.id}`));
  if (isCustom) fields.code = root.querySelector('.ce-textarea')?.value ?? '';
  const type = toBackendType(record.item.name);

  try {
    await withLoading($('editor-main'), existing ? 'Saving element…' : 'Creating element…', async () => {
      projects.requireProjectSession(session);
      if (existing) {
        await invoke('update_element', sessionArgs(session, { name: existing.name, fields: expandRecipeFields(fields) }));
        await projects.markProjectTargetsDirty();
      } else {
        await createElementInBackend(session.modid, type, name, fields, session.folder, record.item.name);
      }
      projects.requireProjectSession(session);
      await loadElementsForProject(session);
      projects.requireProjectSession(session);
      closeSubWindow(record.id);
      consoleLine(`✓ Element "${name}" ${existing ? 'updated' : 'created'}`, 'stdout');
    });
  } catch (err) {
    projects.projectOperationFailed(err, 'Failed to save element', session);
  }
}

// ----- delete confirmation -----

let pendingDeleteElement = null;
let pendingDeleteProject = null;

export function forgetPendingDeletion() {
  pendingDeleteElement = null;
  pendingDeleteProject = null;
}

export function openConfirmDeleteModal(element) {
  const { projects } = editorServices();
  const modal = document.getElementById('confirm-delete-modal');
  const session = projects.projectSessions.current();
  if (!modal || !element || !session || !projects.projectSessionCurrent(session)) return;
  pendingDeleteElement = element;
  pendingDeleteProject = session;
  const bodyEl = document.getElementById('confirm-delete-body');
  if (bodyEl) {
    const question = node('p', 'confirm-delete-question', 'Are you sure you want to delete element ');
    question.append(node('strong', '', element.name), document.createTextNode('?'));
    const note = node('p', 'confirm-delete-note', 'All generated code and files for this element will be removed. This cannot be undone.');
    bodyEl.replaceChildren(question, note);
  }
  editorServices().openModal(modal);
}

export function closeConfirmDeleteModal() {
  forgetPendingDeletion();
  editorServices().closeModal(document.getElementById('confirm-delete-modal'));
}

export async function confirmDeleteElement() {
  const { projects, withLoading, invoke, $ } = editorServices();
  const element = pendingDeleteElement;
  const session = pendingDeleteProject;
  if (!element) return;
  closeConfirmDeleteModal();
  if (!projects.projectSessionCurrent(session)) return;
  try {
    await withLoading($('editor-main'), 'Deleting element…', async () => {
      projects.requireProjectSession(session);
      await invoke('delete_element', sessionArgs(session, { name: element.name }));
      await projects.markProjectTargetsDirty();
      projects.requireProjectSession(session);
      await loadElementsForProject(session);
      projects.requireProjectSession(session);
      consoleLine(`✓ Element "${element.name}" deleted`, 'stdout');
      const open = activeSubWindows.find((w) => w.existingElement?.name === element.name);
      if (open) closeSubWindow(open.id);
    });
  } catch (err) {
    projects.projectOperationFailed(err, 'Failed to delete element', session);
  }
}

// Wires the delete confirmation's buttons; called once at start.
export function installConfirmDeleteModal() {
  const modal = document.getElementById('confirm-delete-modal');
  if (!modal) return;
  document.getElementById('btn-close-confirm-delete')?.addEventListener('click', closeConfirmDeleteModal);
  document.getElementById('btn-cancel-delete')?.addEventListener('click', closeConfirmDeleteModal);
  document.getElementById('btn-confirm-delete')?.addEventListener('click', confirmDeleteElement);
  modal.addEventListener('mousedown', (event) => {
    if (event.target === modal) closeConfirmDeleteModal();
  });
}

// Closes every window of the editor; the console decides for itself
// whether it stays (it is kept, minimised, while its game runs).
export function closeElementWindows(keep = () => false) {
  for (const w of [...activeSubWindows]) {
    if (keep(w)) {
      if (!w.isMinimized) minimizeSubWindow(w.id);
      continue;
    }
    closeSubWindow(w.id);
  }
}
