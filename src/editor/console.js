// The game launch and its console: a floating window of the editor that
// shows the game's output while it runs and serves the rest of the editor as
// its message log (saves, imports, failures).
//
// Game output is outside text of unknown length: it goes in as text only,
// and the log keeps its newest lines only, so a game left running for hours
// does not drown the page.
import {
  activeSubWindows,
  closeSubWindow,
  focusSubWindow,
  minimizeSubWindow,
  restoreSubWindow,
  takeWindowId,
  toggleMaximizeSubWindow,
  updateTaskbarVisibility,
} from './windows.js';

export const CONSOLE_MAX_LINES = 5000;
const CONSOLE_WIDTH = 740;
const CONSOLE_HEIGHT = 400;
const LINE_KINDS = new Set(['system', 'stdout', 'stderr']);

// The order of the launch picker: the last choice first, then the others by
// id in the user's collation.
export function launchTargetOrder(targets, lastChoice) {
  const ids = (Array.isArray(targets) ? targets : []).map(String);
  const others = ids.filter((id) => id !== lastChoice).sort((a, b) => a.localeCompare(b));
  return ids.includes(lastChoice) ? [lastChoice, ...others] : others;
}

// The version shown for a target: the engine's game version, else the id's
// part after its first "-".
export function targetVersionLabel(id, generator) {
  if (typeof generator?.mcversion === 'string' && generator.mcversion !== '') return generator.mcversion;
  const text = String(id);
  const dash = text.indexOf('-');
  return dash < 0 ? text : text.slice(dash + 1);
}

const failureText = (err) => {
  if (typeof err === 'string') return err;
  if (err && typeof err.message === 'string' && err.message !== '') return err.message;
  return String(err);
};

// ----- page state -----

export let consoleWindowId = null;
let gameProcessRunning = false;
let gameLaunchInFlight = false;
let activeGameLaunch = null;
let gameLaunchSequence = 0;
let gameListenerGeneration = 0;
let gameListenerRemovers = { log: null, exit: null };
const lastLaunchTargetByModid = new Map();
let shell = null;

const byId = (id) => document.getElementById(id);
const consoleRecord = () => activeSubWindows.find((w) => w.id === consoleWindowId) ?? null;

export function appendConsoleMessage(windowId, message, kind = 'system') {
  const log = windowId === null || windowId === undefined ? null : byId(`console-log-${windowId}`);
  if (!log) return;
  const line = document.createElement('div');
  line.className = `console-line ${LINE_KINDS.has(kind) ? kind : 'system'}`;
  line.textContent = String(message ?? '');
  log.appendChild(line);
  while (log.childElementCount > CONSOLE_MAX_LINES) log.firstElementChild.remove();
  log.scrollTop = log.scrollHeight;
}

// The log line for the rest of the editor: into the open console, if any.
export function consoleLog(message, kind) {
  appendConsoleMessage(consoleWindowId, message, kind);
}

export function updateConsoleStatus(windowId, running, text) {
  const status = byId(`console-status-text-${windowId}`);
  if (!status) return;
  status.textContent = text || (running ? 'Running' : 'Stopped');
  status.closest('.console-statusbar')?.setAttribute('data-state', status.textContent.toLowerCase().replace(/[^a-z]+/g, '-'));
}

export function gameConsoleFor(launch) {
  const record = consoleWindowId === null ? null : consoleRecord();
  if (!record || !record.element.isConnected) return null;
  if (launch && record.gameLaunch !== launch) return null;
  return record;
}

// The console stays (minimised) when another project opens while its game
// runs or its launch is being prepared.
export function consoleKeptOnProjectSwitch(record) {
  return Boolean(record && record.id === consoleWindowId && record.gameLaunch && (gameProcessRunning || gameLaunchInFlight));
}

export const gameState = () => ({ gameProcessRunning, gameLaunchInFlight, activeGameLaunch, consoleWindowId });

// ----- the window -----

const SVG_NS = 'http://www.w3.org/2000/svg';
function terminalIcon(className) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('viewBox', '0 0 20 20');
  svg.setAttribute('aria-hidden', 'true');
  svg.setAttribute('class', className);
  const frame = document.createElementNS(SVG_NS, 'rect');
  for (const [k, v] of Object.entries({ x: 2.5, y: 3.5, width: 15, height: 13, rx: 2 })) frame.setAttribute(k, String(v));
  const prompt = document.createElementNS(SVG_NS, 'path');
  prompt.setAttribute('d', 'M6 8l2.5 2L6 12M10 13h4');
  for (const node of [frame, prompt]) {
    node.setAttribute('fill', 'none');
    node.setAttribute('stroke', 'currentColor');
    node.setAttribute('stroke-width', '1.6');
    node.setAttribute('stroke-linecap', 'round');
    node.setAttribute('stroke-linejoin', 'round');
    svg.appendChild(node);
  }
  return svg;
}

const consoleTitle = (launch) => (launch ? `Console — ${launch.project.modid}` : 'Console');

function makeButton(className, label, title) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = className;
  button.textContent = label;
  button.title = title;
  return button;
}

function setConsoleTitle(record) {
  const title = consoleTitle(record.gameLaunch);
  const header = record.element.querySelector('.subwindow-title');
  if (header) header.textContent = title;
  const item = record.taskbarEl.querySelector('.taskbar-item-title');
  if (item) item.textContent = title;
}

export function createConsoleWindow(launch = activeGameLaunch) {
  if (consoleWindowId !== null) {
    const record = consoleRecord();
    if (record && record.element.isConnected) {
      if (launch && launch !== record.gameLaunch) {
        record.gameLaunch = launch;
        setConsoleTitle(record);
        setupGameListeners(record.id, launch);
      }
      if (record.isMinimized) restoreSubWindow(record.id);
      else focusSubWindow(record.id);
      return record;
    }
    consoleWindowId = null;
  }
  const workspace = byId('window-workspace');
  const taskbar = byId('taskbar-items');
  if (!workspace || !taskbar) return null;

  const id = takeWindowId();
  const win = document.createElement('div');
  win.className = 'app-subwindow console-window';
  win.id = `subwindow-${id}`;
  win.style.width = `${CONSOLE_WIDTH}px`;
  win.style.height = `${CONSOLE_HEIGHT}px`;
  win.style.left = `${Math.round((workspace.clientWidth - CONSOLE_WIDTH) / 2)}px`;
  win.style.top = `${Math.round((workspace.clientHeight - CONSOLE_HEIGHT) / 2)}px`;

  const header = document.createElement('div');
  header.className = 'subwindow-header';
  const title = document.createElement('span');
  title.className = 'subwindow-title';
  const controls = document.createElement('div');
  controls.className = 'subwindow-controls';
  const minimize = makeButton('subwindow-btn minimize', '−', 'Minimize');
  const close = makeButton('subwindow-btn close', '×', 'Close');
  controls.append(minimize, close);
  header.append(terminalIcon('subwindow-icon'), title, controls);

  const body = document.createElement('div');
  body.className = 'subwindow-body console-body';
  const log = document.createElement('div');
  log.className = 'console-output';
  log.id = `console-log-${id}`;
  const statusbar = document.createElement('div');
  statusbar.className = 'console-statusbar';
  const dot = document.createElement('span');
  dot.className = 'console-status-dot';
  const status = document.createElement('span');
  status.className = 'console-status-text';
  status.id = `console-status-text-${id}`;
  statusbar.append(dot, status);
  body.append(log, statusbar);
  const handle = document.createElement('div');
  handle.className = 'subwindow-resize-handle';
  handle.title = 'Resize window';
  win.append(header, body, handle);

  const item = document.createElement('div');
  item.className = 'taskbar-item console-taskbar-item';
  const itemTitle = document.createElement('span');
  itemTitle.className = 'taskbar-item-title';
  const itemClose = makeButton('taskbar-item-close', '×', 'Close');
  item.append(terminalIcon('taskbar-item-icon'), itemTitle, itemClose);

  workspace.appendChild(win);
  taskbar.appendChild(item);

  const listeners = [];
  const onDocument = (type, fn) => {
    document.addEventListener(type, fn);
    listeners.push([type, fn]);
  };
  const record = {
    id,
    item: { name: 'Console', icon: null },
    element: win,
    taskbarEl: item,
    isMinimized: false,
    isMaximized: false,
    savedRect: null,
    existingElement: null,
    project: null,
    gameLaunch: launch ?? null,
    keepOnProjectSwitch: () => consoleKeptOnProjectSwitch(record),
    cleanup() {
      for (const [type, fn] of listeners) document.removeEventListener(type, fn);
      listeners.length = 0;
      document.body.style.userSelect = '';
      document.body.style.cursor = '';
    },
    onClose() {
      if (consoleWindowId === id) consoleWindowId = null;
    },
  };
  activeSubWindows.push(record);
  consoleWindowId = id;
  setConsoleTitle(record);
  appendConsoleMessage(id, 'Click "Launch Game" to start Minecraft', 'system');
  updateConsoleStatus(id, false, 'Idle');
  updateTaskbarVisibility();
  focusSubWindow(id);

  win.addEventListener('mousedown', () => focusSubWindow(id));
  minimize.addEventListener('click', (event) => { event.stopPropagation(); minimizeSubWindow(id); });
  close.addEventListener('click', (event) => { event.stopPropagation(); closeSubWindow(id); });
  itemClose.addEventListener('click', (event) => { event.stopPropagation(); closeSubWindow(id); });
  header.addEventListener('dblclick', (event) => {
    if (!controls.contains(event.target)) toggleMaximizeSubWindow(id);
  });
  item.addEventListener('click', (event) => {
    if (itemClose.contains(event.target)) return;
    if (record.isMinimized) restoreSubWindow(id);
    else if (win.classList.contains('is-focused')) minimizeSubWindow(id);
    else focusSubWindow(id);
  });

  // Moving: at least 80 px of the window and its header stay reachable.
  let drag = null;
  header.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || controls.contains(event.target)) return;
    event.preventDefault();
    focusSubWindow(id);
    drag = { kind: 'move', x: event.clientX, y: event.clientY, left: win.offsetLeft, top: win.offsetTop };
    document.body.style.userSelect = 'none';
  });
  handle.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    focusSubWindow(id);
    drag = { kind: 'resize', x: event.clientX, y: event.clientY, width: win.offsetWidth, height: win.offsetHeight };
    document.body.style.userSelect = 'none';
    document.body.style.cursor = 'nwse-resize';
  });
  onDocument('mousemove', (event) => {
    if (!drag || record.isMaximized) return;
    const dx = event.clientX - drag.x;
    const dy = event.clientY - drag.y;
    if (drag.kind === 'move') {
      const w = workspace.clientWidth;
      const h = workspace.clientHeight;
      win.style.left = `${Math.min(w - 80, Math.max(80 - win.offsetWidth, drag.left + dx))}px`;
      win.style.top = `${Math.min(h - 40, Math.max(0, drag.top + dy))}px`;
    } else {
      win.style.width = `${Math.max(380, drag.width + dx)}px`;
      win.style.height = `${Math.max(200, drag.height + dy)}px`;
    }
  });
  onDocument('mouseup', () => {
    if (!drag) return;
    drag = null;
    document.body.style.userSelect = '';
    document.body.style.cursor = '';
  });

  if (launch) {
    setupGameListeners(id, launch);
    updateConsoleStatus(id, true, 'Starting...');
  }
  return record;
}

export function closeConsoleWindow() {
  if (consoleWindowId !== null) closeSubWindow(consoleWindowId);
}

// ----- game events -----

export function cleanupGameListeners() {
  gameListenerGeneration += 1;
  const { log, exit } = gameListenerRemovers;
  gameListenerRemovers = { log: null, exit: null };
  for (const remove of [log, exit]) {
    if (typeof remove === 'function') Promise.resolve().then(remove).catch(() => {});
  }
}

export function setupGameListeners(windowId, launch) {
  cleanupGameListeners();
  if (!shell?.hasShell() || !launch) return;
  const generation = gameListenerGeneration;
  const live = () => generation === gameListenerGeneration && activeGameLaunch === launch;
  const shown = () => gameConsoleFor(launch) !== null;

  const register = (slot, name, handler, keep) => {
    Promise.resolve()
      .then(() => shell.listen(name, handler))
      .then((remove) => {
        if (keep()) gameListenerRemovers[slot] = remove;
        else if (typeof remove === 'function') remove();
      })
      .catch((err) => console.warn(`[console] listening to ${name} failed:`, err));
  };

  register('log', 'game-log', (event) => {
    if (!live() || !shown()) return;
    const payload = event?.payload ?? {};
    appendConsoleMessage(windowId, String(payload.line ?? ''), payload.stream === 'stderr' ? 'stderr' : 'stdout');
  }, () => live() && shown());

  register('exit', 'game-exited', (event) => {
    if (!live()) return;
    const payload = event?.payload ?? {};
    const killed = payload.killed === true;
    if (shown()) {
      appendConsoleMessage(windowId, killed ? '└─ Process terminated by user' : `└─ Game exited with code ${String(payload.status ?? -1)}`, 'system');
    }
    gameProcessRunning = false;
    gameLaunchInFlight = false;
    if (shown()) updateConsoleStatus(windowId, false, killed ? 'Stopped' : 'Exited');
    cleanupGameListeners();
    if (activeGameLaunch === launch) activeGameLaunch = null;
  }, live);
}

// ----- the launch picker -----

export function pickLaunchTarget(targets, lastChoice) {
  return new Promise((resolve) => {
    const overlay = document.createElement('div');
    overlay.className = 'modal-backdrop active launch-picker-overlay';
    const panel = document.createElement('div');
    panel.className = 'modal launch-picker';
    panel.setAttribute('role', 'dialog');
    panel.setAttribute('aria-modal', 'true');
    const heading = document.createElement('h2');
    heading.className = 'launch-picker-title';
    heading.textContent = 'Which version do you want to test?';
    const options = document.createElement('div');
    options.className = 'launch-picker-options';
    for (const id of launchTargetOrder(targets, lastChoice)) {
      const option = document.createElement('button');
      option.type = 'button';
      option.className = 'launch-picker-option';
      option.dataset.generator = id;
      const loader = document.createElement('span');
      loader.className = 'launch-picker-loader';
      loader.textContent = shell?.loaderLabelOf ? shell.loaderLabelOf(id) : id;
      const version = document.createElement('span');
      version.className = 'launch-picker-version';
      version.textContent = targetVersionLabel(id, shell?.generatorsById?.get(id));
      option.append(loader, version);
      if (id === lastChoice) {
        option.classList.add('recent');
        const tag = document.createElement('span');
        tag.className = 'launch-picker-recent';
        tag.textContent = 'recent';
        option.appendChild(tag);
      }
      option.addEventListener('click', () => settle(id));
      options.appendChild(option);
    }
    const cancel = makeButton('btn btn-secondary launch-picker-cancel', 'Cancel', 'Cancel');
    cancel.id = 'launch-picker-cancel';
    cancel.addEventListener('click', () => settle(null));
    panel.append(heading, options, cancel);
    overlay.appendChild(panel);
    overlay.addEventListener('mousedown', (event) => { if (event.target === overlay) settle(null); });
    // Escape belongs to the picker while it is up, not to the modals under it.
    const onKey = (event) => {
      if (event.key !== 'Escape') return;
      event.stopImmediatePropagation();
      event.preventDefault();
      settle(null);
    };
    document.addEventListener('keydown', onKey, true);
    let settled = false;
    function settle(value) {
      if (settled) return;
      settled = true;
      document.removeEventListener('keydown', onKey, true);
      overlay.remove();
      resolve(value);
    }
    document.body.appendChild(overlay);
    options.querySelector('.launch-picker-option')?.focus();
  });
}

// ----- the launch -----

async function launchGame() {
  if (gameLaunchInFlight || gameProcessRunning) return;
  const { projects, invoke } = shell;
  const session = projects.projectSessions.current();
  if (!session || !projects.projectSessionCurrent(session)) {
    const record = createConsoleWindow(null);
    if (record) {
      appendConsoleMessage(record.id, '✖ No active project selected. Go back and select a project first.', 'stderr');
      updateConsoleStatus(record.id, false, 'No project');
    }
    return;
  }
  let generator = session.primaryGenerator || session.generator;
  let folder = session.folder;
  const multiTarget = session.targets.length > 1;
  if (multiTarget) {
    const chosen = await pickLaunchTarget(session.targets, lastLaunchTargetByModid.get(session.modid));
    if (!chosen) return;
    // The picker was up for a while: the project or another launch may have moved on.
    if (gameLaunchInFlight || gameProcessRunning || !projects.projectSessionCurrent(session)) return;
    generator = chosen;
    lastLaunchTargetByModid.set(session.modid, chosen);
  }

  gameLaunchSequence += 1;
  const launch = Object.freeze({ id: gameLaunchSequence, project: session });
  activeGameLaunch = launch;
  gameLaunchInFlight = true;
  createConsoleWindow(launch);
  const shows = () => gameConsoleFor(launch) !== null;
  if (shows()) {
    const log = byId(`console-log-${consoleWindowId}`);
    log?.replaceChildren();
    appendConsoleMessage(consoleWindowId, `▸ Launching game for: ${session.modid}`, 'system');
    appendConsoleMessage(consoleWindowId, `▸ Generator: ${generator}`, 'system');
    updateConsoleStatus(consoleWindowId, true, 'Starting...');
  }
  gameProcessRunning = true;
  try {
    if (multiTarget) {
      if (shows()) updateConsoleStatus(consoleWindowId, true, 'Preparing version...');
      const target = await invoke('ensure_target', { args: { folder: session.folder, modid: session.modid, generator } });
      if (activeGameLaunch !== launch) return;
      if (typeof target?.folder === 'string' && target.folder !== '') folder = target.folder;
    }
    const result = await invoke('launch_game', { modid: session.modid, projectFolder: folder });
    if (activeGameLaunch !== launch) return;
    if (shows()) {
      updateConsoleStatus(consoleWindowId, true, 'Running');
      appendConsoleMessage(consoleWindowId, `▸ ${String(result ?? '')}`, 'system');
    }
    gameLaunchInFlight = false;
  } catch (err) {
    if (activeGameLaunch !== launch) return;
    gameProcessRunning = false;
    if (shows()) {
      updateConsoleStatus(consoleWindowId, false, 'Failed');
      appendConsoleMessage(consoleWindowId, `✖ Failed: ${failureText(err)}`, 'stderr');
    }
    cleanupGameListeners();
    activeGameLaunch = null;
    gameLaunchInFlight = false;
  }
}

// `page`: {$, invoke, listen, hasShell, projects, generatorsById, loaderLabelOf}.
export function installGameConsole(page) {
  shell = page;
  page.$('btn-game-launch')?.addEventListener('click', () => {
    launchGame().catch((err) => console.error('[console] the launch failed:', err));
  });
  page.$('btn-game-console')?.addEventListener('click', () => createConsoleWindow());
  // The page has no other way to stop a game: one left behind would run on
  // with nobody to see it.
  window.addEventListener('beforeunload', () => {
    if (gameProcessRunning && page.hasShell()) {
      Promise.resolve(page.invoke('stop_game')).catch(() => {});
    }
  });
  return { createConsoleWindow, closeConsoleWindow, appendConsoleMessage, updateConsoleStatus, gameConsoleFor };
}
