// The floating windows inside the editor's main area: stacking, focus, move,
// resize, minimise to the taskbar, maximise and close. The frame knows
// nothing of what a window shows; the element windows and the game console
// fill its body and keep their own state on the record it returns.
import { button, el, lineIcon } from '../base/dom.js';
import { createDisposables } from '../base/disposables.js';

const WINDOW_SIZE = Object.freeze({ WIDTH: 810, HEIGHT: 600, MIN_WIDTH: 380, MIN_HEIGHT: 320 });
const CASCADE_STEP = 24;
const CASCADE_SPAN = 6;
const EDGE = 10;
const KEEP_VISIBLE = 80;

// The open windows in opening order.
export const activeSubWindows = [];
// Ids are never reused during a run.
let nextWindowId = 1;
let topZIndex = 100;

function takeWindowId() {
  const id = nextWindowId;
  nextWindowId += 1;
  return id;
}

const findWindow = (id) => activeSubWindows.find((w) => w.id === id) ?? null;

const MAXIMIZE_ICON = 'M2.5 2.5h7v7h-7Z';
const RESTORE_ICON = 'M4 2.5h5.5V8M2.5 4h5.5v5.5H2.5Z';
const frameIcon = (path) => lineIcon(path, { viewBox: '0 0 12 12', strokeWidth: 1.4, round: false });

// ----- window states -----

const closeWatchers = [];

// `watcher` runs after any window has closed (the editor redraws its empty
// state from it).
export function onWindowClosed(watcher) {
  closeWatchers.push(watcher);
}

function updateTaskbarVisibility() {
  const taskbar = document.getElementById('workspace-taskbar');
  taskbar?.classList.toggle('hidden', activeSubWindows.length === 0);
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

function minimizeSubWindow(id) {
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

function toggleMaximizeSubWindow(id) {
  const w = findWindow(id);
  if (!w) return;
  const maximize = w.element.querySelector('.subwindow-btn.maximize');
  const style = w.element.style;
  if (!w.isMaximized) {
    w.savedRect = { left: style.left, top: style.top, width: style.width, height: style.height };
    w.isMaximized = true;
    w.element.classList.add('is-maximized');
    if (maximize) {
      maximize.title = 'Restore';
      maximize.replaceChildren(frameIcon(RESTORE_ICON));
    }
  } else {
    w.isMaximized = false;
    w.element.classList.remove('is-maximized');
    if (w.savedRect) Object.assign(style, w.savedRect);
    w.savedRect = null;
    if (maximize) {
      maximize.title = 'Maximize';
      maximize.replaceChildren(frameIcon(MAXIMIZE_ICON));
    }
    // The area may have shrunk while the window filled it.
    fitSubWindow(w);
  }
  focusSubWindow(id);
}

export function closeSubWindow(id) {
  const w = findWindow(id);
  if (!w) return;
  w.disposables.dispose();
  w.element.remove();
  w.taskbarEl?.remove();
  activeSubWindows.splice(activeSubWindows.indexOf(w), 1);
  try {
    w.onClose?.();
  } catch (err) {
    console.error('[windows] window close step failed:', err);
  }
  updateTaskbarVisibility();
  for (const watcher of closeWatchers) watcher();
  const next = [...activeSubWindows].reverse().find((other) => !other.isMinimized);
  if (next) focusSubWindow(next.id);
}

// Closes every window, except those `keep` holds on to: they are minimised.
export function closeSubWindows(keep = () => false) {
  for (const w of [...activeSubWindows]) {
    if (keep(w)) {
      if (!w.isMinimized) minimizeSubWindow(w.id);
      continue;
    }
    closeSubWindow(w.id);
  }
}

// ----- the frame -----

// Where a new window opens: centred in the workspace, each further open
// window 24 px lower and to the right, back to the centre every sixth.
export function cascadePosition(workspaceWidth, workspaceHeight, openCount, size = WINDOW_SIZE) {
  const width = size.WIDTH;
  const height = size.HEIGHT;
  const offset = (openCount % CASCADE_SPAN) * CASCADE_STEP;
  const left = Math.round((workspaceWidth - width) / 2) + offset;
  const top = Math.round((workspaceHeight - height) / 2) + offset;
  const clamp = (value, max) => Math.min(Math.max(value, EDGE), Math.max(EDGE, max));
  return {
    left: clamp(left, workspaceWidth - width - EDGE),
    top: clamp(top, workspaceHeight - height - EDGE),
  };
}

// The rectangle a window takes in a W x H workspace: the one it was given
// (opened at, moved or resized to), made smaller and moved only as far as it
// must to lie wholly inside, 10 px from each edge, so its header, its footer
// and its resize handle stay in view. In an area smaller than the window's
// minimum size the area wins.
export function fitWindowRect(rect, workspaceWidth, workspaceHeight) {
  const fit = (start, length, room) => {
    const size = Math.max(0, Math.min(length, room - 2 * EDGE));
    return [Math.max(EDGE, Math.min(start, room - EDGE - size)), size];
  };
  const [left, width] = fit(rect.left, rect.width, workspaceWidth);
  const [top, height] = fit(rect.top, rect.height, workspaceHeight);
  return { left, top, width, height };
}

function placeRect(root, rect) {
  root.style.left = `${rect.left}px`;
  root.style.top = `${rect.top}px`;
  root.style.width = `${rect.width}px`;
  root.style.height = `${rect.height}px`;
}

// Shows a window at its given rectangle as the workspace now allows.
function fitSubWindow(w) {
  const workspace = w.element.parentElement;
  if (!workspace || w.isMaximized || !w.wantedRect) return;
  placeRect(w.element, fitWindowRect(w.wantedRect, workspace.clientWidth, workspace.clientHeight));
}

// The workspace shrinks when the application's window does and when the
// assistant panel is dragged wider: every window follows it.
let workspaceObserver = null;
function watchWorkspace(workspace) {
  if (workspaceObserver || typeof ResizeObserver !== 'function') return;
  workspaceObserver = new ResizeObserver(() => {
    for (const w of activeSubWindows) fitSubWindow(w);
  });
  workspaceObserver.observe(workspace);
}

function setPageDragging(cursor) {
  document.body.style.userSelect = cursor === null ? '' : 'none';
  document.body.style.webkitUserSelect = cursor === null ? '' : 'none';
  document.body.style.cursor = cursor ?? '';
}

// Builds a window with its header, an empty body and its taskbar item,
// records it and focuses it. Returns the record, or null without a
// workspace.
//   title, taskbarTitle   the header's and the taskbar's text
//   icon(place)           the icon for 'header' or 'taskbar'; none: a dot
//   size                  {WIDTH, HEIGHT, MIN_WIDTH, MIN_HEIGHT}
//   cascade               false: always open in the centre
//   maximizable           false: no maximise button (a double click on the
//                         header still maximises)
//   className, taskbarClassName
// A caller may add to the record's `disposables` what the window releases
// when it closes, and set `onClose` (run once the window is gone)
// and `keepOnProjectSwitch` (asked when another project opens: true keeps
// the window, minimised, instead of closing it).
export function openWindowFrame({
  title,
  taskbarTitle = title,
  icon = null,
  size = WINDOW_SIZE,
  cascade = true,
  maximizable = true,
  className = '',
  taskbarClassName = '',
}) {
  const workspace = document.getElementById('window-workspace');
  const taskbarItems = document.getElementById('taskbar-items') ?? document.getElementById('workspace-taskbar');
  if (!workspace || !taskbarItems) return null;
  const id = takeWindowId();
  const openCount = cascade ? activeSubWindows.length : 0;
  const { left, top } = cascadePosition(workspace.clientWidth, workspace.clientHeight, openCount, size);

  const root = el('div', `app-subwindow${className ? ` ${className}` : ''}`);
  root.dataset.windowId = String(id);
  const wantedRect = { left, top, width: size.WIDTH, height: size.HEIGHT };
  placeRect(root, fitWindowRect(wantedRect, workspace.clientWidth, workspace.clientHeight));

  const header = el('div', 'subwindow-header');
  const headerIcon = icon?.('header') ?? el('span', 'subwindow-icon subwindow-icon--blank');
  const titleEl = el('div', 'subwindow-title', title);
  const controls = el('div', 'subwindow-controls');
  const minimizeBtn = button('subwindow-btn minimize', '−', 'Minimize');
  controls.append(minimizeBtn);
  if (maximizable) {
    const maximizeBtn = button('subwindow-btn maximize', undefined, 'Maximize');
    maximizeBtn.append(frameIcon(MAXIMIZE_ICON));
    maximizeBtn.addEventListener('click', () => toggleMaximizeSubWindow(id));
    controls.append(maximizeBtn);
  }
  const closeBtn = button('subwindow-btn close', '×', 'Close');
  controls.append(closeBtn);
  header.append(headerIcon, titleEl, controls);

  const body = el('div', 'subwindow-body');
  const handle = el('div', 'subwindow-resize-handle');
  handle.title = 'Resize window';
  root.append(header, body, handle);

  const taskbarEl = el('div', `taskbar-item${taskbarClassName ? ` ${taskbarClassName}` : ''}`);
  taskbarEl.dataset.windowId = String(id);
  const taskbarIcon = icon?.('taskbar') ?? el('span', 'taskbar-item-dot');
  const taskbarTitleEl = el('span', 'taskbar-item-title', taskbarTitle);
  const taskbarClose = button('taskbar-item-close', '×', 'Close');
  taskbarEl.append(taskbarIcon, taskbarTitleEl, taskbarClose);

  const record = {
    id,
    element: root,
    taskbarEl,
    isMinimized: false,
    isMaximized: false,
    savedRect: null,
    // Where the user wants the window; what shows is this, fitted to the area.
    wantedRect,
    // What the window's gestures and the controls in it let go of when it
    // closes: page-wide listeners, frame loops.
    disposables: createDisposables({ label: '[windows] a window clean-up step' }),
    onClose: null,
    body,
    titleEl,
    taskbarTitleEl,
  };

  workspace.append(root);
  taskbarItems.append(taskbarEl);
  activeSubWindows.push(record);
  watchWorkspace(workspace);
  updateTaskbarVisibility();
  focusSubWindow(id);

  root.addEventListener('mousedown', () => focusSubWindow(id));
  minimizeBtn.addEventListener('click', () => minimizeSubWindow(id));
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

  // Moving and resizing listen on the whole document only while the button
  // is held; the window's clean-up removes whatever is still attached.
  // At least 80 px of the window and its header stay reachable.
  let gesture = null;
  const onMove = (event) => {
    if (!gesture || record.isMaximized) return;
    const dx = event.clientX - gesture.x;
    const dy = event.clientY - gesture.y;
    const W = workspace.clientWidth;
    const H = workspace.clientHeight;
    const rect = { left: gesture.left, top: gesture.top, width: gesture.width, height: gesture.height };
    if (gesture.kind === 'move') {
      rect.left = Math.min(W - KEEP_VISIBLE, Math.max(KEEP_VISIBLE - rect.width, gesture.left + dx));
      rect.top = Math.min(H - 40, Math.max(0, gesture.top + dy));
    } else {
      // Never past the area's right or bottom edge, where the handle and the
      // footer would be out of reach; the minimum size yields to a small area.
      const widest = Math.max(W - EDGE - gesture.left, Math.min(size.MIN_WIDTH, gesture.width));
      const tallest = Math.max(H - EDGE - gesture.top, Math.min(size.MIN_HEIGHT, gesture.height));
      rect.width = Math.min(widest, Math.max(size.MIN_WIDTH, gesture.width + dx));
      rect.height = Math.min(tallest, Math.max(size.MIN_HEIGHT, gesture.height + dy));
    }
    placeRect(root, rect);
    record.wantedRect = rect;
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
  record.disposables.add(endGesture);

  return record;
}
