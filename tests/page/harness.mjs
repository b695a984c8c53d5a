// Shared set-up of the page suites: the stand-in service, the pagehost with a
// throwaway APPDATA and HOME, and Debian's Chromium driven by playwright-core
// with the page interface injected before the page's own scripts.
//
//   const stack = await startStack();          // service + pagehost + browser + page
//   await stack.open('/');                     // load a page of the asset table
//   await stack.invoke('greet', { name: 'Ada' })   // -> { ok, value } | { ok: false, error }
//   await stack.emit('auth-callback', url);    // an event from the back end
//   await stack.close();
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
// A second build tree (another compiler, sanitizers) runs the same suites by
// naming its folder, relative to the repository or absolute.
const BUILD_DIR = path.resolve(ROOT, process.env.VELMORA_BUILD_DIR || 'build');
export const BIN = path.join(BUILD_DIR, 'bin');
export const SCREENSHOTS = path.join(BUILD_DIR, 'screenshots');

// Whether an element's bounding box lies wholly inside a window of `size`.
export const insideWindow = (box, size) =>
  box.x >= 0 && box.y >= 0 && box.x + box.width <= size.width && box.y + box.height <= size.height;

// The endless animations running in the page that animate anything but
// opacity and transform, each as "name: property, ...". The compositor moves
// a layer's opacity and transform alone; anything else (a drop-shadow's blur)
// is painted again at every frame for as long as the page is open, and the
// desktop window's web process holds memory for it (some 60 MiB for the
// start view's logo).
export function repaintingAnimations(page) {
  return page.evaluate(() => document.getAnimations()
    .filter((animation) => animation.playState === 'running'
      && animation.effect?.getComputedTiming().iterations === Infinity)
    .flatMap((animation) => {
      const animated = new Set(animation.effect.getKeyframes().flatMap(Object.keys));
      for (const key of ['offset', 'computedOffset', 'easing', 'composite', 'transform', 'opacity']) animated.delete(key);
      return animated.size ? [`${animation.animationName}: ${[...animated].join(', ')}`] : [];
    }));
}
// Waits until every motion with an end (a view sliding in, a step leaving)
// has ended, so boxes read after it are where they come to rest.
export function motionEnded(page) {
  return page.evaluate(() => Promise.all(document.getAnimations()
    .filter((animation) => animation.effect?.getTiming().iterations !== Infinity)
    .map((animation) => animation.finished.catch(() => {}))));
}
// Polls a condition outside the page (a back end's records, a route's
// holds) until `ok` takes its value, and gives that value.
export async function until(read, ok = (v) => Boolean(v), { timeoutMs = 10000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await read();
    if (ok(value)) return value;
    if (Date.now() > deadline) throw new Error(`condition not met; last value ${JSON.stringify(value)}`);
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
}

// The main page past its sign-in gate, for suites that need only the engine.
// The bundled page starts once its first face is drawn, which can come after
// the load event; the gate is hidden once the page has started and shown it.
export async function hideAuthGate(page) {
  await page.waitForFunction(() => !document.body.classList.contains('starting'));
  await page.evaluate(() => document.getElementById('auth-gate').classList.add('hidden'));
}

export const PAGE_INTERFACE_SCRIPT = path.join(ROOT, 'testbed', 'pagehost', 'page-interface.js');

export const CHROMIUM_PATH = '/usr/bin/chromium';
export const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-quic',
];

// Start one of our programs and wait for the first `lineCount` lines of its
// standard output (the programs announce their address there).
// With `keyring`, the program runs on a session bus of its own with an
// unlocked gnome-keyring (the Secret Service the credential store talks to).
export async function startProgram(name, args = [], { env = {}, lineCount = 1, timeoutMs = 15000, keyring = false } = {}) {
  const program = path.join(BIN, name);
  const [command, argv] = keyring
    ? ['dbus-run-session', ['--', 'sh', '-c',
        'printf "\\n" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$0" "$@"',
        program, ...args]]
    : [program, args];
  // A process group of its own, so that stopping it also ends the bus and
  // the keyring started for it.
  // The back end asks any Java on PATH for its version; the JVM's
  // performance-data folder would stay behind in /tmp, whatever TMPDIR says.
  const child = spawn(command, argv, {
    env: { JDK_JAVA_OPTIONS: '-XX:-UsePerfData', ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true,
  });
  const stderr = [];
  child.stderr.on('data', (chunk) => {
    stderr.push(chunk);
    if (process.env.VELMORA_TEST_VERBOSE) process.stderr.write(chunk);
  });
  const lines = [];
  const reader = readline.createInterface({ input: child.stdout });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} did not announce itself in ${timeoutMs} ms`)), timeoutMs);
    reader.on('line', (line) => {
      lines.push(line);
      if (lines.length === lineCount) { clearTimeout(timer); resolve(); }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`${name} exited with ${code} before it started: ${Buffer.concat(stderr).toString()}`));
    });
    child.on('error', (error) => { clearTimeout(timer); reject(error); });
  });
  child.removeAllListeners('exit');
  return {
    child,
    lines,
    stderr: () => Buffer.concat(stderr).toString(),
    async stop() {
      const signalGroup = (signal) => { try { process.kill(-child.pid, signal); } catch { /* already gone */ } };
      if (child.exitCode !== null || child.signalCode !== null) { signalGroup('SIGTERM'); return; }
      const exited = new Promise((resolve) => child.once('exit', resolve));
      signalGroup('SIGTERM');
      const timer = setTimeout(() => signalGroup('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}

// A folder tree standing in for the user's home: APPDATA, HOME and the XDG
// folders all point inside it, so no test touches the real ones.
export function makeUserFolders() {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-page-'));
  const home = path.join(root, 'home');
  const appData = path.join(root, 'appdata');
  for (const dir of [home, appData]) fs.mkdirSync(dir, { recursive: true });
  return {
    root,
    home,
    appData,
    env: {
      HOME: home,
      APPDATA: appData,
      XDG_CONFIG_HOME: path.join(home, '.config'),
      XDG_DATA_HOME: path.join(home, '.local', 'share'),
      XDG_CACHE_HOME: path.join(home, '.cache'),
    },
    remove() { fs.rmSync(root, { recursive: true, force: true }); },
  };
}

export async function startService(args = []) {
  const program = await startProgram('velmora-service-standin', ['--listen', '127.0.0.1:0', ...args]);
  return { ...program, url: program.lines[0] };
}

// Which scripts the pages load: the source modules, which the suites test,
// or with VELMORA_PAGE_SCRIPTS=bundled the one bundled script a page ships with.
export const PAGE_SCRIPTS = process.env.VELMORA_PAGE_SCRIPTS || 'modules';
// The options of a test that imports the page's own modules into the page to
// reach their state: the bundled page loads none of them, so the import would
// start a second copy beside the page instead of reaching it.
export const SOURCE_MODULES_ONLY = PAGE_SCRIPTS === 'bundled'
  ? { skip: 'reaches into the page\'s source modules, which the bundled page does not load' } : {};

// The pagehost gets a keyring of its own unless `keyring` is false (then the
// credential store fails as on a desktop without a Secret Service).
export async function startPagehost({ serviceUrl, env = {}, args = [], keyring = true } = {}) {
  const flags = ['--listen', '127.0.0.1:0', ...(serviceUrl ? ['--service', serviceUrl] : []),
    '--page-scripts', PAGE_SCRIPTS, ...args];
  const program = await startProgram('velmora-pagehost', flags, { env, lineCount: 2, keyring });
  const token = program.lines[1].replace(/^token=/, '');
  const url = program.lines[0];

  async function testCall(method, endpoint, body) {
    const response = await fetch(url + '/__test/' + endpoint, {
      method,
      headers: { 'x-test-token': token, 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`/__test/${endpoint}: ${response.status} ${JSON.stringify(reply)}`);
    return reply;
  }

  return {
    ...program,
    url,
    token,
    testCall,
    // URLs the back end handed to the opener, in order.
    opened: () => testCall('GET', 'opened'),
    // Send an event to every page, as the back end would.
    emit: (event, payload) => testCall('POST', 'emit', { event, payload }),
    // {ops: [{op, args}], fullscreen, maximized, queued_dialog_answers}
    windowState: () => testCall('GET', 'window'),
    setWindowState: (state) => testCall('POST', 'window', state),
    // The answer of the next open dialog: a path, a list of paths or null.
    queueDialogAnswer: (answer) => testCall('POST', 'dialog', { answer }),
    // {eventName: number of listeners, over every page and the page's own code}
    listeners: () => testCall('GET', 'listeners'),
    reset: () => testCall('POST', 'reset'),
    async waitForListener(event, { timeoutMs = 10000 } = {}) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        if ((await testCall('GET', 'listeners'))[event] > 0) return;
        if (Date.now() > deadline) throw new Error(`no page listens to "${event}"`);
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
    },
  };
}

// The engine runtime package and the managed Java runtime, laid out as the
// installers leave them; gives the runtime root.
export function installEngine(appData) {
  const root = path.join(appData, '.velMoraAI', 'minecraft');
  for (const jar of ['lib/mcreator.jar', 'lib/deps/gson-2.10.jar', 'plugins/generator-neoforge-1.21.jar']) {
    fs.mkdirSync(path.dirname(path.join(root, 'backend', jar)), { recursive: true });
    fs.writeFileSync(path.join(root, 'backend', jar), 'stand-in library\n');
  }
  const javaHome = path.join(root, 'jdk', 'jbr25_managed');
  fs.cpSync(path.join(BIN, 'standin', 'java-home'), javaHome, { recursive: true });
  fs.copyFileSync(path.join(javaHome, 'bin', 'java'), path.join(javaHome, 'bin', 'velMoraMC'));
  return root;
}

// The stand-in engine's control file (the faults it plays, read before each
// request), which a suite rewrites between steps; `env` goes to startStack,
// so the pagehost and from there the engine it starts find it.
export function engineControl(prefix = 'velmora-engine-control-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const file = path.join(dir, 'control.json');
  const control = {
    dir,
    file,
    env: { VELMORA_ENGINE_STANDIN_CONTROL: file },
    faults(commands) { fs.writeFileSync(file, JSON.stringify({ commands })); },
    remove() { fs.rmSync(dir, { recursive: true, force: true }); },
  };
  control.faults({});
  return control;
}

// A reply the stand-in engine holds back: a command whose lines include
// `{ until: gate.file }` answers only once the test has released it.
export function engineGate(dir, name = 'released') {
  const file = path.join(dir, name);
  return {
    file,
    hold: () => fs.rmSync(file, { force: true }),
    release: () => fs.writeFileSync(file, ''),
  };
}

export async function launchBrowser() {
  return chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_FLAGS, headless: true });
}

// A fresh browser context and page with the page interface injected; page
// errors and console lines are collected for the assertions.
export async function newPage(browser, { withInterface = true, viewport = { width: 720, height: 560 } } = {}) {
  const context = await browser.newContext({ viewport });
  if (withInterface) await context.addInitScript({ path: PAGE_INTERFACE_SCRIPT });
  const page = await context.newPage();
  const consoleLines = [];
  const pageErrors = [];
  page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => pageErrors.push(error));
  return { context, page, consoleLines, pageErrors };
}

// One of the page's own item icons, as PNG bytes: a texture file for the suites.
export const itemIcon = (name) => fs.readFileSync(path.join(ROOT, 'src', 'items', `${name}.png`));

export function screenshotPath(name) {
  fs.mkdirSync(SCREENSHOTS, { recursive: true });
  return path.join(SCREENSHOTS, name.endsWith('.png') ? name : `${name}.png`);
}

// Everything a page suite needs, started together and stopped together;
// `env` is added to the pagehost's environment.
export async function startStack({ withInterface = true, pagehostArgs = [], serviceArgs = [], viewport, keyring = true, env = {} } = {}) {
  const folders = makeUserFolders();
  const started = [];
  try {
    const service = await startService(serviceArgs);
    started.push(service);
    const pagehost = await startPagehost({ serviceUrl: service.url, env: { ...folders.env, ...env }, args: pagehostArgs, keyring });
    started.push(pagehost);
    const browser = await launchBrowser();
    const { context, page, consoleLines, pageErrors } = await newPage(browser, { withInterface, viewport });

    return {
      folders,
      service,
      pagehost,
      browser,
      context,
      page,
      consoleLines,
      pageErrors,
      url: (p = '/') => pagehost.url + p,
      async open(p = '/', options = {}) {
        return page.goto(pagehost.url + p, { waitUntil: 'load', ...options });
      },
      // A call through the page's own interface object: {ok, value} or {ok: false, error}.
      invoke(cmd, args = {}) {
        return page.evaluate(async ([c, a]) => {
          try { return { ok: true, value: await window.__VELMORA__.core.invoke(c, a) }; }
          catch (error) { return { ok: false, error: error instanceof Error ? `Error: ${error.message}` : error }; }
        }, [cmd, args]);
      },
      emit: pagehost.emit,
      opened: pagehost.opened,
      windowState: pagehost.windowState,
      setWindowState: pagehost.setWindowState,
      queueDialogAnswer: pagehost.queueDialogAnswer,
      listeners: pagehost.listeners,
      waitForListener: pagehost.waitForListener,
      async screenshot(name, options = {}) {
        const file = screenshotPath(name);
        await page.screenshot({ path: file, ...options });
        return file;
      },
      async close() {
        await browser.close().catch(() => {});
        for (const program of started.reverse()) await program.stop();
        folders.remove();
      },
    };
  } catch (error) {
    for (const program of started.reverse()) await program.stop();
    folders.remove();
    throw error;
  }
}
