// The game launch and its console: a floating window of the editor that
// shows the game's output while it runs and serves the rest of the editor as
// its message log (saves, imports, failures).
//
// Game output is outside text of unknown length: it goes in as text only,
// and the log keeps its newest lines only, so a game left running for hours
// does not drown the page.
import { activeSubWindows, focusSubWindow, openWindowFrame, restoreSubWindow } from '../frame/window-frame.js';
import { button, el, lineIcon } from '../base/dom.js';
import { errorMessage } from '../base/project-session.js';

export const CONSOLE_MAX_LINES = 5000;
const CONSOLE_SIZE = Object.freeze({ WIDTH: 740, HEIGHT: 400, MIN_WIDTH: 380, MIN_HEIGHT: 200 });
const LINE_KINDS = new Set(['system', 'stdout', 'stderr']);
const NOT_LISTENED = 'the game\'s end could not be listened for, so the game was not started';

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

// ----- page state -----

export let consoleWindowId = null;
let gameProcessRunning = false;
let gameLaunchInFlight = false;
let activeGameLaunch = null;
let gameLaunchSequence = 0;
let gameListenerGeneration = 0;
let gameListenerRemovers = { log: null, exit: null };
// The launch whose listeners were set up last, and whether its "game-exited"
// listener is in place (a promise of true or false).
let gameListeners = { launch: null, ready: Promise.resolve(true) };
const lastLaunchTargetByModid = new Map();
let shell = null;

const byId = (id) => document.getElementById(id);
const consoleRecord = () => activeSubWindows.find((w) => w.id === consoleWindowId) ?? null;

// Lines the editor logged while no console was open: the next console shows
// them, so a failure seen in a window footer can be read again in the log.
const heldLines = [];

function writeLine(log, message, kind) {
  const line = el('div', `console-line ${LINE_KINDS.has(kind) ? kind : 'system'}`, String(message ?? ''));
  log.appendChild(line);
  while (log.childElementCount > CONSOLE_MAX_LINES) log.firstElementChild.remove();
  log.scrollTop = log.scrollHeight;
}

export function appendConsoleMessage(windowId, message, kind = 'system') {
  if (windowId === null || windowId === undefined) {
    heldLines.push([String(message ?? ''), kind]);
    if (heldLines.length > CONSOLE_MAX_LINES) heldLines.splice(0, heldLines.length - CONSOLE_MAX_LINES);
    return;
  }
  const log = byId(`console-log-${windowId}`);
  if (log) writeLine(log, message, kind);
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

// ----- the window -----

const terminalIcon = (className) => lineIcon([['rect', { x: 2.5, y: 3.5, width: 15, height: 13, rx: 2 }], 'M6 8l2.5 2L6 12M10 13h4'], { className });

const consoleTitle = (launch) => (launch ? `Console — ${launch.project.modid}` : 'Console');

function setConsoleTitle(record) {
  const title = consoleTitle(record.gameLaunch);
  record.titleEl.textContent = title;
  record.taskbarTitleEl.textContent = title;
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
  const record = openWindowFrame({
    title: consoleTitle(launch),
    icon: (place) => terminalIcon(place === 'header' ? 'subwindow-icon' : 'taskbar-item-icon'),
    size: CONSOLE_SIZE,
    cascade: false,
    maximizable: false,
    className: 'console-window',
    taskbarClassName: 'console-taskbar-item',
  });
  if (!record) return null;
  const { id, body } = record;
  body.classList.add('console-body');
  const log = el('div', 'console-output');
  log.id = `console-log-${id}`;
  const statusbar = el('div', 'console-statusbar');
  const status = el('span', 'console-status-text');
  status.id = `console-status-text-${id}`;
  statusbar.append(el('span', 'console-status-dot'), status);
  body.append(log, statusbar);

  Object.assign(record, {
    item: { name: 'Console', icon: null },
    existingElement: null,
    project: null,
    gameLaunch: launch ?? null,
    keepOnProjectSwitch: () => consoleKeptOnProjectSwitch(record),
    onClose() {
      if (consoleWindowId === id) consoleWindowId = null;
    },
  });
  consoleWindowId = id;
  appendConsoleMessage(id, 'Click "Launch Game" to start Minecraft', 'system');
  for (const [message, kind] of heldLines.splice(0)) writeLine(log, message, kind);
  updateConsoleStatus(id, false, 'Idle');

  if (launch) {
    setupGameListeners(id, launch);
    updateConsoleStatus(id, true, 'Starting...');
  }
  return record;
}

// ----- game events -----

export function cleanupGameListeners() {
  gameListenerGeneration += 1;
  const { log, exit } = gameListenerRemovers;
  gameListenerRemovers = { log: null, exit: null };
  for (const remove of [log, exit]) {
    // Dropped: the generation bumped above already keeps a listener that outlives a failed removal away from the console.
    if (typeof remove === 'function') Promise.resolve().then(remove).catch(() => {});
  }
}

// Gives a promise of whether the "game-exited" listener is in place. Without
// it nothing would ever end the launch and Launch would stay dead, so a
// failed registration ends the launch as failed.
export function setupGameListeners(windowId, launch) {
  cleanupGameListeners();
  if (!shell?.hasShell() || !launch) {
    gameListeners = { launch: null, ready: Promise.resolve(true) };
    return gameListeners.ready;
  }
  const generation = gameListenerGeneration;
  const live = () => generation === gameListenerGeneration && activeGameLaunch === launch;
  const shown = () => gameConsoleFor(launch) !== null;

  const register = (slot, name, handler, keep) => Promise.resolve()
    .then(() => shell.listen(name, handler))
    .then((remove) => {
      if (keep()) gameListenerRemovers[slot] = remove;
      else if (typeof remove === 'function') remove();
      return true;
    })
    .catch((err) => {
      console.warn(`[console] listening to ${name} failed:`, err);
      return false;
    });

  register('log', 'game-log', (event) => {
    if (!live() || !shown()) return;
    const payload = event?.payload ?? {};
    appendConsoleMessage(windowId, String(payload.line ?? ''), payload.stream === 'stderr' ? 'stderr' : 'stdout');
  }, () => live() && shown());

  const exitListened = register('exit', 'game-exited', (event) => {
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
    updateLaunchButton();
  }, live).then((listened) => {
    if (!listened && live()) {
      failLaunch(launch, gameLaunchInFlight ? NOT_LISTENED : 'the game\'s end can no longer be listened for');
    }
    return listened;
  });
  gameListeners = { launch, ready: exitListened };
  return exitListened;
}

// Ends a launch that is still the active one: the game can be launched again.
function failLaunch(launch, text) {
  if (activeGameLaunch !== launch) return;
  gameProcessRunning = false;
  const record = gameConsoleFor(launch);
  if (record) {
    updateConsoleStatus(record.id, false, 'Failed');
    appendConsoleMessage(record.id, `✖ Failed: ${text}`, 'stderr');
  }
  cleanupGameListeners();
  activeGameLaunch = null;
  gameLaunchInFlight = false;
  updateLaunchButton();
}

// ----- the launch picker -----

export function pickLaunchTarget(targets, lastChoice) {
  return new Promise((resolve) => {
    const overlay = el('div', 'modal-backdrop active launch-picker-overlay');
    const panel = el('div', 'modal launch-picker');
    panel.setAttribute('role', 'dialog');
    panel.setAttribute('aria-modal', 'true');
    const heading = el('h2', 'launch-picker-title', 'Which version do you want to test?');
    const options = el('div', 'launch-picker-options');
    for (const id of launchTargetOrder(targets, lastChoice)) {
      const option = button('launch-picker-option');
      option.dataset.generator = id;
      const loader = el('span', 'launch-picker-loader', shell?.loaderLabelOf ? shell.loaderLabelOf(id) : id);
      const version = el('span', 'launch-picker-version', targetVersionLabel(id, shell?.generatorsById?.get(id)));
      option.append(loader, version);
      if (id === lastChoice) {
        option.classList.add('recent');
        option.appendChild(el('span', 'launch-picker-recent', 'recent'));
      }
      option.addEventListener('click', () => settle(id));
      options.appendChild(option);
    }
    const cancel = button('btn btn-secondary launch-picker-cancel', 'Cancel', 'Cancel');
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

// One game runs at a time. A press of Launch while one runs or starts says
// whose it is, beside the button, instead of doing nothing.
const LAUNCH_NOTICE_MS = 8000;
let launchNotice = null;
let launchNoticeTimer = null;

function showLaunchNotice(text) {
  const launchButton = byId('btn-game-launch');
  const tools = launchButton?.parentElement;
  if (!tools) return;
  if (!launchNotice || !launchNotice.isConnected) {
    launchNotice = el('div', 'launch-notice');
    launchNotice.id = 'launch-notice';
    launchNotice.setAttribute('role', 'alert');
    launchNotice.addEventListener('click', hideLaunchNotice);
    tools.append(launchNotice);
  }
  launchNotice.textContent = text;
  launchNotice.style.top = `${launchButton.offsetTop}px`;
  launchNotice.hidden = false;
  clearTimeout(launchNoticeTimer);
  launchNoticeTimer = setTimeout(hideLaunchNotice, LAUNCH_NOTICE_MS);
}

function hideLaunchNotice() {
  clearTimeout(launchNoticeTimer);
  if (launchNotice) launchNotice.hidden = true;
}

function gameBusyText(current) {
  const modid = activeGameLaunch?.project?.modid ?? '';
  const whose = modid ? `The game of ${modid}` : 'A game';
  const state = gameLaunchInFlight ? 'is still starting' : 'is still running';
  const same = modid !== '' && modid === current?.modid;
  return `${whose} ${state}. Close it before launching ${same ? 'it again' : 'this project'}.`;
}

// The button shows that a game is running or starting, and whose.
function updateLaunchButton() {
  const launchButton = byId('btn-game-launch');
  if (!launchButton) return;
  const busy = gameLaunchInFlight || gameProcessRunning;
  launchButton.classList.toggle('game-running', busy);
  const modid = activeGameLaunch?.project?.modid ?? '';
  launchButton.title = busy ? `Launch Game (the game of ${modid || 'another project'} is running)` : 'Launch Game';
  if (!busy) hideLaunchNotice();
}

async function launchGame() {
  if (gameLaunchInFlight || gameProcessRunning) {
    showLaunchNotice(gameBusyText(shell.projects.projectSessions.current()));
    return;
  }
  hideLaunchNotice();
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
  updateLaunchButton();
  // The game's end must be heard before the game can start.
  const listened = gameListeners.launch === launch ? gameListeners.ready : setupGameListeners(consoleWindowId, launch);
  if (!(await listened)) {
    failLaunch(launch, NOT_LISTENED);
    return;
  }
  if (activeGameLaunch !== launch) return;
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
    failLaunch(launch, errorMessage(err));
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
      // Dropped: the page is unloading: nobody is left to show a failed stop to.
      Promise.resolve(page.invoke('stop_game')).catch(() => {});
    }
  });
}
