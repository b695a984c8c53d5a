// Main page script. The page reaches the back end and its own window only
// through window.__VELMORA__ (invoke, listen, the current window, the open
// dialog); without it the page still renders with reduced function.
//
// Text that comes from the workspace, the service, the engine, the game or the
// user is put into the page with textContent or built elements, never as
// markup: the page may call every command, so injected markup would be an
// attack on the user's files.

import { installProjects } from './projects.js';
import { installEditor } from './editor/install.js';
import { installCloudBackups } from './settings/backups.js';
import { installResources } from './editor/resources.js';
import { provideAiResourceRedraw } from './assistant/ai-resources.js';
import { appendConsoleMessage, consoleWindowId, installGameConsole } from './editor/console.js';
import { installAssistant } from './assistant/ai-chat.js';
import { aiReplyStyle } from './assistant/ai-constants.js';
import { clearFormCaches } from './forms/index.js';
import { installHero } from './hero/hero.js';

// The frameless window has no use for the browser's context menu.
window.addEventListener('contextmenu', (event) => event.preventDefault());

// ---------------------------------------------------------------------------
// Pure helpers (also reachable by `import('./main.js')` from a test page).
// ---------------------------------------------------------------------------

const HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

export function escapeHTML(value) {
  return String(value ?? '').replace(/[&<>"']/g, (ch) => HTML_ESCAPES[ch]);
}

export function hexToRgb(hex) {
  const text = String(hex).replace(/^#/, '');
  return {
    r: parseInt(text.slice(0, 2), 16),
    g: parseInt(text.slice(2, 4), 16),
    b: parseInt(text.slice(4, 6), 16),
  };
}

// Mixes a colour towards white or black; halves round upward.
export function mixHex(hex, target, amount) {
  const { r, g, b } = hexToRgb(hex);
  const t = target === 'white' ? 255 : 0;
  const mix = (c) => Math.min(255, Math.max(0, Math.floor(c + (t - c) * amount + 0.5)));
  return '#' + [r, g, b].map((c) => mix(c).toString(16).padStart(2, '0')).join('');
}

export const DEFAULT_PACKAGE_PREFIX = 'com.velmoraai';

export function cleanPackagePrefix(value) {
  const cleaned = (typeof value === 'string' ? value : '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9.]/g, '')
    .replace(/\.+/g, '.')
    .replace(/^\.+|\.+$/g, '');
  return cleaned || DEFAULT_PACKAGE_PREFIX;
}

export const SETTINGS_DEFAULTS = Object.freeze({
  aiApplyMode: 'auto',
  aiReplyStyle: 'normal',
  accentColor: '',
  uiScale: 100,
  cardAnimations: true,
  defaultGenerator: '',
  packagePrefix: DEFAULT_PACKAGE_PREFIX,
  defaultAuthor: '',
});

export function scaleValue(value) {
  const n = Number(value);
  return !n || Number.isNaN(n) ? 100 : n;
}

export function errorText(err, fallback) {
  return typeof err === 'string' ? err : fallback;
}

// ---------------------------------------------------------------------------
// Loading indicators: an overlay shown after a short delay, an inline loader,
// and a counted spinner for image slots.
// ---------------------------------------------------------------------------

export const LOADING_SHOW_DELAY_MS = 140;
const DEFAULT_LOADING_LABEL = 'Loading…';
const loadingState = new WeakMap();
const loadingHosts = new Set();
const slotLoadDepth = new WeakMap();
let nextLoadingId = 1;

export function buildSpinner(sizeClass) {
  const spinner = document.createElement('span');
  spinner.className = 'vm-spinner';
  if (sizeClass) spinner.classList.add(sizeClass);
  spinner.setAttribute('role', 'status');
  spinner.setAttribute('aria-label', 'Loading');
  return spinner;
}

export function buildInlineLoader(label, sizeClass) {
  const loader = document.createElement('div');
  loader.className = 'vm-loading-inline';
  loader.appendChild(buildSpinner(sizeClass));
  if (label) {
    const text = document.createElement('span');
    text.className = 'vm-loading-label';
    text.textContent = label;
    loader.appendChild(text);
  }
  return loader;
}

function latestLoadingLabel(state) {
  let label = '';
  for (const entry of state.entries.values()) label = entry.label;
  return label || DEFAULT_LOADING_LABEL;
}

function mountLoadingOverlay(host, state) {
  const overlay = document.createElement('div');
  overlay.className = 'vm-loading-overlay';
  overlay.appendChild(buildSpinner('vm-spinner-lg'));
  const label = document.createElement('div');
  label.className = 'vm-loading-label';
  label.textContent = latestLoadingLabel(state);
  overlay.appendChild(label);
  host.appendChild(overlay);
  state.overlay = overlay;
}

function removeOverlayChildren(host) {
  for (const child of Array.from(host.children)) {
    if (child.classList.contains('vm-loading-overlay')) child.remove();
  }
}

export function beginLoading(host, label) {
  if (!host) return null;
  let state = loadingState.get(host);
  if (!state) {
    state = { entries: new Map(), timer: null, overlay: null };
    loadingState.set(host, state);
    loadingHosts.add(host);
  }
  const token = Object.freeze({ state, id: nextLoadingId++ });
  state.entries.set(token.id, { label: label || DEFAULT_LOADING_LABEL });
  if (state.overlay) {
    const labelEl = state.overlay.querySelector('.vm-loading-label');
    if (labelEl) labelEl.textContent = latestLoadingLabel(state);
  } else if (!state.timer) {
    state.timer = setTimeout(() => {
      state.timer = null;
      if (loadingState.get(host) === state && state.entries.size > 0) mountLoadingOverlay(host, state);
    }, LOADING_SHOW_DELAY_MS);
  }
  return token;
}

export function endLoading(host, token) {
  if (!host || !token) return;
  const state = loadingState.get(host);
  if (!state || state !== token.state || !state.entries.has(token.id)) return;
  state.entries.delete(token.id);
  if (state.entries.size > 0) {
    const labelEl = state.overlay?.querySelector('.vm-loading-label');
    if (labelEl) labelEl.textContent = latestLoadingLabel(state);
    return;
  }
  loadingState.delete(host);
  loadingHosts.delete(host);
  if (state.timer) clearTimeout(state.timer);
  state.timer = null;
  removeOverlayChildren(host);
}

export async function withLoading(host, label, operation) {
  if (!host) return operation();
  const token = beginLoading(host, label);
  try {
    // Start the operation after the current step, never inside this call.
    await Promise.resolve();
    return await operation();
  } finally {
    endLoading(host, token);
  }
}

export function clearLoadingOverlays() {
  for (const host of loadingHosts) {
    const state = loadingState.get(host);
    if (state?.timer) clearTimeout(state.timer);
    removeOverlayChildren(host);
    loadingState.delete(host);
  }
  loadingHosts.clear();
}

export function beginSlotLoading(slot) {
  if (!slot) return null;
  slotLoadDepth.set(slot, (slotLoadDepth.get(slot) || 0) + 1);
  const position = getComputedStyle(slot).position;
  if (!position || position === 'static') slot.classList.add('vm-slot-host');
  const hasSpinner = Array.from(slot.children).some((c) => c.classList.contains('vm-slot-spinner'));
  if (!hasSpinner) {
    const holder = document.createElement('span');
    holder.className = 'vm-slot-spinner';
    holder.appendChild(buildSpinner('vm-spinner-xs'));
    slot.appendChild(holder);
  }
  return slot;
}

export function endSlotLoading(slot) {
  if (!slot) return;
  const depth = (slotLoadDepth.get(slot) || 0) - 1;
  if (depth > 0) {
    slotLoadDepth.set(slot, depth);
    return;
  }
  slotLoadDepth.delete(slot);
  for (const child of Array.from(slot.children)) {
    if (child.classList.contains('vm-slot-spinner')) child.remove();
  }
  slot.classList.remove('vm-slot-host');
}

// ---------------------------------------------------------------------------
// Licences: the credits of everything the application is built on.
// ---------------------------------------------------------------------------

export const LICENSES_ENTRIES = Object.freeze([
  {
    title: 'Velmora AI',
    text: 'Velmora AI is © Velmora AI. All rights reserved. The Velmora AI name, logo and marks belong to Velmora AI.',
    link: 'https://velmoraai.com/',
    linkLabel: 'velmoraai.com',
  },
  {
    title: 'Minecraft',
    notice: true,
    text: 'Minecraft is a trademark of Mojang Synergies AB. Velmora AI is not affiliated with, associated with, endorsed by, or sponsored by Mojang, Microsoft, or the Minecraft brand, and no such relationship is claimed or implied. Use of the Minecraft game and of content created with Velmora AI is subject to the Minecraft End User License Agreement and Mojang\'s Usage Guidelines.',
    link: 'https://www.minecraft.net/en-us/usage-guidelines',
    linkLabel: 'Mojang Usage Guidelines',
  },
  {
    title: 'MCreator — the mod engine',
    text: 'Velmora AI runs a modified build of MCreator, the open-source Minecraft mod generator, by Pylo and the MCreator contributors, licensed under the GNU General Public License v3. The source code of the modified build is available on request through the Velmora AI web site, as the GPL requires.',
    link: 'https://mcreator.net/',
    linkLabel: 'mcreator.net',
    licenseFile: 'licenses/gpl-3.0.txt',
    licenseLabel: 'GNU General Public License v3',
  },
  {
    title: 'Eclipse Temurin JDK',
    text: 'The Java runtime that Velmora AI downloads for the mod engine is Eclipse Temurin, © the Eclipse Foundation and the Adoptium Project, licensed under the GNU General Public License v2 with the Classpath Exception.',
    link: 'https://adoptium.net/',
    linkLabel: 'adoptium.net',
    licenseFile: 'licenses/gpl-2.0-cpe-jdk.txt',
    licenseLabel: 'GPL v2 with Classpath Exception',
  },
  {
    title: 'GTK and WebKitGTK',
    text: 'On Linux, the Velmora AI window is a GTK 3 window that shows its interface in WebKitGTK, by the GTK and WebKit contributors, licensed under the GNU Lesser General Public License v2.1 (parts of WebKit under BSD licenses).',
    link: 'https://www.gtk.org/',
    linkLabel: 'gtk.org',
    licenseFile: 'licenses/lgpl-2.1.txt',
    licenseLabel: 'GNU Lesser General Public License v2.1',
  },
  {
    title: 'Open-source libraries',
    text: 'The Velmora AI back end is built with open-source C and C++ libraries, each by its authors under its own license as its source repository states: libcurl (curl license, MIT style), nlohmann/json (MIT), Brotli (MIT), libpng (libpng license), libogg and libvorbis (BSD 3-Clause), libarchive (BSD 2-Clause), Zstandard (BSD 3-Clause), XZ Utils (0BSD), bzip2 and zlib (their own permissive licenses), OpenSSL (Apache License 2.0), Boost (Boost Software License 1.0) and libsecret (GNU LGPL v2.1).',
    link: 'https://www.open-std.org/jtc1/sc22/wg21/',
    linkLabel: 'The C++ standards committee',
    licenseFile: 'licenses/mit.txt',
    licenseLabel: 'MIT License',
  },
  {
    title: 'Spartan Weaponry',
    text: 'Velmora AI offers the textures and models of the mod Spartan Weaponry for building mods that draw on its weapon art. They are licensed under the Apache License 2.0; when a mod you build uses one of these assets, the Spartan Weaponry license is placed inside the built mod.',
    link: 'https://www.curseforge.com/minecraft/mc-mods/spartan-weaponry',
    linkLabel: 'Spartan Weaponry on CurseForge',
    licenseFile: 'licenses/apache-2.0.txt',
    licenseLabel: 'Apache License 2.0',
  },
  {
    title: 'Alex\'s Mobs',
    text: 'Velmora AI offers the creature and item art of the mod Alex\'s Mobs for building mods that draw on it. It is licensed under the GNU Lesser General Public License v3; when a mod you build uses one of these assets, the Alex\'s Mobs license is placed inside the built mod.',
    link: 'https://www.curseforge.com/minecraft/mc-mods/alexs-mobs',
    linkLabel: 'Alex\'s Mobs on CurseForge',
    licenseFile: 'licenses/lgpl-3.0.txt',
    licenseLabel: 'GNU Lesser General Public License v3',
  },
  {
    title: 'Pixel Perfection Legacy',
    text: 'The built-in vanilla-style texture library is the resource pack Pixel Perfection (the original pack, continued as the fan update Pixel Perfection Legacy), licensed under the Creative Commons Attribution-ShareAlike 4.0 International License. When a built mod uses one of its textures, the license and a notice are placed inside the mod, and textures derived from the pack, recoloured ones included, must be shared under the same license.',
    link: 'https://modrinth.com/resourcepack/pixel-perfection-legacy',
    linkLabel: 'Pixel Perfection Legacy on Modrinth',
    licenseFile: 'licenses/cc-by-sa-4.0.txt',
    licenseLabel: 'CC BY-SA 4.0',
  },
  {
    title: 'Jappa Minecraft Textures',
    text: 'The built-in "recomended" texture library is this repository, dedicated to the public domain under CC0 1.0 Universal: it may be used for anything and needs no attribution. It is credited here out of respect for the free art; if you like it, follow its author on Modrinth as thanks.',
    link: 'https://modrinth.com/user/Jappa',
    linkLabel: 'Modrinth profile',
    licenseFile: 'licenses/cc0-1.0.txt',
    licenseLabel: 'CC0 1.0 Universal',
  },
  {
    title: 'minecraft-data',
    text: 'The lists of the game\'s blocks, items and sounds that the element forms offer are built from the data package minecraft-data 3.119.0 (its Java edition 26.1 data), by PrismarineJS and the minecraft-data contributors, licensed under the MIT License. The item icons are drawn by Velmora AI and contain no game art.',
    link: 'https://github.com/PrismarineJS/minecraft-data',
    linkLabel: 'minecraft-data on GitHub',
    licenseFile: 'licenses/mit.txt',
    licenseLabel: 'MIT License',
  },
  {
    title: 'Forge and NeoForge version generators',
    text: 'Community-made generator plugins add building mods for Forge 1.16.5, Forge 1.17.1, Forge 1.19.4, Forge 1.20.1, NeoForge 1.20.4, NeoForge 1.20.6 and NeoForge 1.21.4. They are by their author, licensed under the GNU General Public License v3; their source is available on their plugin pages and on request through the Velmora AI web site, as the GPL requires.',
    link: 'https://mcreator.net/plugins',
    linkLabel: 'MCreator plugins',
    licenseFile: 'licenses/gpl-3.0.txt',
    licenseLabel: 'GNU General Public License v3',
  },
  {
    title: 'Fabric 26.1.2 generator',
    text: 'The generator plugin that adds building Fabric mods is by its authors, licensed under the GNU Lesser General Public License v3. Its source is on its plugin page and available on request through the Velmora AI web site, as the LGPL requires.',
    link: 'https://mcreator.net/plugin/fabric-generator',
    linkLabel: 'Fabric generator plugin',
    licenseFile: 'licenses/lgpl-3.0.txt',
    licenseLabel: 'GNU Lesser General Public License v3',
  },
  {
    title: 'Fabric 26.2 and 1.21.11 generators',
    text: 'These generators are forks of the Fabric generator for those game versions, by their author and the authors of the Fabric generator, licensed under the GNU Affero General Public License v3. Their source is on their plugin pages and available on request through the Velmora AI web site, as the AGPL requires.',
    link: 'https://mcreator.net/plugins',
    linkLabel: 'MCreator plugins',
    licenseFile: 'licenses/agpl-3.0.txt',
    licenseLabel: 'GNU Affero General Public License v3',
  },
  {
    title: 'Pixelify Sans typeface',
    text: 'The Pixelify Sans font is © the Pixelify Sans Project Authors, obtained through Google Fonts and licensed under the SIL Open Font License, Version 1.1.',
    link: 'https://fonts.google.com/specimen/Pixelify+Sans',
    linkLabel: 'Pixelify Sans on Google Fonts',
    licenseFile: 'licenses/ofl-1.1-pixelify-sans.txt',
    licenseLabel: 'SIL Open Font License 1.1',
  },
  {
    title: 'Microsoft Edge WebView2',
    text: 'On Windows, the Velmora AI interface runs in Microsoft Edge WebView2, a system component of the Microsoft Windows operating system. WebView2 is © Microsoft Corporation and is governed by the Microsoft Software License Terms for the Windows operating system.',
    link: 'https://developer.microsoft.com/en-us/microsoft-edge/webview2/',
    linkLabel: 'Microsoft Edge WebView2',
  },
  {
    title: 'Third-party services',
    text: 'The assistant and the texture generation tools are powered by third party AI services, including the Google Gemini API and Replicate, and are subject to those services\' terms. Generated content remains the responsibility of the user who requested it.',
    link: 'https://ai.google.dev/gemini-api/docs',
    linkLabel: 'Google Gemini API',
  },
]);

// ---------------------------------------------------------------------------
// The page.
// ---------------------------------------------------------------------------

document.addEventListener('DOMContentLoaded', () => {
  console.log('[main.js] DOMContentLoaded fired');
  console.log('[main.js] page interface present:', Boolean(window.__VELMORA__));

  const $ = (id) => document.getElementById(id);

  // ----- the shell's page interface -----

  function hasShell() {
    return Boolean(window.__VELMORA__);
  }

  // Looked up on every call, never cached, so the interface object can be
  // replaced (a reload of the host script) without the page holding a stale one.
  function invoke(cmd, args) {
    const shell = window.__VELMORA__;
    if (!shell?.core?.invoke) return Promise.reject(new Error('the desktop page interface is not available'));
    return args === undefined ? shell.core.invoke(cmd) : shell.core.invoke(cmd, args);
  }

  function listen(name, handler) {
    const shell = window.__VELMORA__;
    if (!shell?.event?.listen) return Promise.reject(new Error('the desktop page interface is not available'));
    return shell.event.listen(name, handler);
  }

  async function currentWindow() {
    const shell = window.__VELMORA__;
    if (!shell?.window?.getCurrent) throw new Error('the desktop page interface is not available');
    return await shell.window.getCurrent();
  }

  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // ----- page shell: views, modals, window controls -----

  const ORIG_W = 720;
  const HEADER_H = 40;
  let isFullscreenState = false;

  function showView(id) {
    for (const view of document.querySelectorAll('.view')) {
      const on = view.id === id;
      view.classList.toggle('active', on);
      view.classList.toggle('hidden', !on);
    }
  }

  const modalHideTimers = new WeakMap();

  function openModal(modal) {
    if (!modal) return;
    clearTimeout(modalHideTimers.get(modal));
    modal.classList.remove('hidden');
    modal.classList.add('active');
  }

  // Modals whose markup carries `hidden` get it back once the fade has ended.
  function closeModal(modal) {
    if (!modal) return;
    modal.classList.remove('active');
    if (modal.dataset.keepsHidden === 'true') {
      clearTimeout(modalHideTimers.get(modal));
      modalHideTimers.set(modal, setTimeout(() => {
        if (!modal.classList.contains('active')) modal.classList.add('hidden');
      }, 250));
    }
  }

  for (const modal of document.querySelectorAll('.modal-backdrop.hidden')) {
    modal.dataset.keepsHidden = 'true';
  }

  async function setFullscreen(enable) {
    try {
      const win = await currentWindow();
      if (enable) {
        if (await win.isMaximized()) {
          await win.unmaximize();
          // Entering full screen straight from a maximized window leaves the
          // page clipped with a black bar; give the restore a moment first.
          await sleep(50);
        }
      }
      await win.setFullscreen(Boolean(enable));
      isFullscreenState = Boolean(enable);
      document.body.classList.toggle('is-fullscreen', isFullscreenState);
    } catch (err) {
      console.error('Failed to set fullscreen:', err);
    }
  }

  async function toggleFullscreen(failureText) {
    try {
      const win = await currentWindow();
      const fullscreen = await win.isFullscreen();
      await setFullscreen(!fullscreen);
    } catch (err) {
      console.error(failureText, err);
    }
  }

  $('btn-minimize')?.addEventListener('click', async () => {
    try {
      await (await currentWindow()).minimize();
    } catch (err) {
      console.error('Failed to minimize window:', err);
    }
  });

  $('btn-close')?.addEventListener('click', async () => {
    try {
      await (await currentWindow()).close();
    } catch (err) {
      console.error('Failed to close window:', err);
    }
  });

  $('btn-fullscreen')?.addEventListener('click', () => toggleFullscreen('Failed to toggle fullscreen:'));

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'F11') return;
    event.preventDefault();
    toggleFullscreen('Failed to toggle fullscreen via F11:');
  });

  const windowHeader = $('window-header');
  const windowControls = $('window-controls');

  // The window has no native frame: a press on the header moves it. Leaving
  // full screen first puts the restored window under the pointer, keeping the
  // grab point on the header and inside a window of the configured width.
  async function dragWindowFromHeader(screenX, screenY) {
    const win = await currentWindow();
    if (isFullscreenState) {
      const grabX = Math.min(screenX, ORIG_W - 20);
      const grabY = Math.min(screenY, HEADER_H - 4);
      await win.setFullscreen(false);
      isFullscreenState = false;
      document.body.classList.remove('is-fullscreen');
      await win.setPosition(screenX - grabX, screenY - grabY);
    }
    Promise.resolve(win.startDragging()).catch(() => {});
  }

  windowHeader?.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    if (windowControls && windowControls.contains(event.target)) return;
    if (!hasShell()) return;
    dragWindowFromHeader(event.screenX, event.screenY).catch(() => {});
  });

  // Escape closes one thing per press, in this order; the settings and
  // licences modals are left to their close buttons.
  const ESCAPE_MODAL_ORDER = [
    'confirm-delete-modal',
    'element-action-modal',
    'add-element-modal',
    'resources-modal',
    'import-type-modal',
    'texture-subtype-modal',
    'new-project-modal',
  ];

  // Modals whose closing forgets state of their own register how they close.
  const escapeClosers = new Map();
  function setEscapeCloser(id, close) {
    escapeClosers.set(id, close);
  }

  function closeItemSelectors(selectors) {
    for (const selector of selectors) selector.remove();
  }

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    const selectors = Array.from(document.querySelectorAll('.item-selector-backdrop'));
    if (selectors.length > 0) {
      closeItemSelectors(selectors);
      return;
    }
    for (const id of ESCAPE_MODAL_ORDER) {
      const modal = $(id);
      if (modal?.classList.contains('active')) {
        (escapeClosers.get(id) ?? closeModal)(modal);
        return;
      }
    }
  });

  // ----- sign-in gate, account and credits -----

  const authGate = $('auth-gate');
  const authError = $('auth-gate-error');
  const loginButton = $('btn-auth-login');
  const accountControl = $('app-account');
  const accountButton = $('btn-account');
  const accountMenu = $('account-menu');
  const accountAvatar = $('account-avatar');
  const accountName = $('account-name');
  const accountEmail = $('account-email');
  const creditsBadge = $('header-credits');
  const creditsAmount = $('header-credits-amount');

  let sessionAuthenticated = false;
  let currentAuthUser = null;
  let authCallbackInFlight = false;
  let signoutInFlight = false;
  let chatAuthHook = null;
  let heroAuthHook = null;

  const isSignedInStatus = (status) => Boolean(status && status.authenticated === true && status.user);
  const textOf = (value) => (typeof value === 'string' ? value : '');

  function setSessionAuthenticated(authenticated) {
    sessionAuthenticated = Boolean(authenticated);
    if (typeof chatAuthHook === 'function') chatAuthHook(sessionAuthenticated);
    if (typeof heroAuthHook === 'function') heroAuthHook(sessionAuthenticated);
  }

  function setGateError(message) {
    if (!authError) return;
    authError.textContent = message || '';
    authError.classList.toggle('hidden', !message);
  }

  function renderAuthenticatedUser(user) {
    if (!authGate || !accountControl || !user) return;
    currentAuthUser = user;
    setSessionAuthenticated(true);

    authGate.classList.add('hidden');
    accountControl.classList.remove('hidden');
    creditsBadge?.classList.remove('hidden');

    const displayName = textOf(user.display_name);
    const email = textOf(user.email);
    const label = displayName || email || 'Account';
    if (accountName) accountName.textContent = label;
    if (accountEmail) accountEmail.textContent = email || label;

    if (accountAvatar) {
      accountAvatar.replaceChildren();
      const imageUrl = textOf(user.image_url);
      if (imageUrl) {
        const img = document.createElement('img');
        img.alt = '';
        // Set before src: the account picture is fetched from an outside
        // host, which has no business learning where the page lives.
        img.referrerPolicy = 'no-referrer';
        img.src = imageUrl;
        accountAvatar.appendChild(img);
      } else {
        accountAvatar.textContent = (Array.from(label)[0] || '').toUpperCase();
      }
    }

    setGateError('');
    refreshCredits();
  }

  function renderSignedOut(message = '') {
    currentAuthUser = null;
    setSessionAuthenticated(false);
    authGate?.classList.remove('hidden');
    accountControl?.classList.add('hidden');
    accountMenu?.classList.add('hidden');
    creditsBadge?.classList.add('hidden');
    setGateError(message);
  }

  // Every sign-in and every assistant turn asks for the balance; an older
  // answer landing after a newer one would show a balance already spent.
  let creditsSequence = 0;
  async function refreshCredits() {
    if (!hasShell() || !sessionAuthenticated) return;
    const sequence = ++creditsSequence;
    try {
      const info = await invoke('auth_get_credits');
      if (sequence !== creditsSequence) return;
      const balance = info?.balance;
      if (typeof balance === 'number' && Number.isFinite(balance) && creditsAmount) {
        creditsAmount.textContent = new Intl.NumberFormat().format(balance);
      }
    } catch {
      // The badge keeps the amount it shows.
    }
  }

  async function completeAuthCallback(callback) {
    if (typeof callback !== 'string' || !callback || authCallbackInFlight || !hasShell()) return;
    authCallbackInFlight = true;
    if (loginButton) loginButton.disabled = true;
    try {
      const status = await invoke('auth_complete_callback', { callback });
      if (isSignedInStatus(status)) renderAuthenticatedUser(status.user);
      else renderSignedOut('The account connection was rejected');
    } catch (err) {
      renderSignedOut(errorText(err, 'The account connection was rejected'));
    } finally {
      authCallbackInFlight = false;
      if (loginButton) loginButton.disabled = false;
    }
  }

  async function initializeAuth() {
    if (!hasShell()) {
      renderSignedOut('Authentication requires the Velmora AI desktop app.');
      return;
    }
    renderSignedOut('');
    try {
      await listen('auth-callback', (event) => {
        completeAuthCallback(event?.payload);
      });
      const launchCallback = await invoke('auth_initial_callback');
      if (launchCallback) {
        await completeAuthCallback(launchCallback);
        return;
      }
      const status = await invoke('auth_restore');
      if (isSignedInStatus(status)) renderAuthenticatedUser(status.user);
    } catch (err) {
      renderSignedOut(errorText(err, 'Unable to restore your account session'));
      return;
    }
    try {
      const setupDone = await invoke('is_setup_completed');
      // A set-up page missing from the assets is answered with this page:
      // never replace the page by itself, which would reload it for ever.
      const onSetupPage = /\/installer(\.html)?$/.test(window.location.pathname);
      if (setupDone === false && !window.location.search.includes('skip_setup=1') && !onSetupPage) {
        window.location.replace('installer.html');
      }
    } catch (err) {
      console.error('setup check failed', err);
    }
  }

  loginButton?.addEventListener('click', async () => {
    loginButton.disabled = true;
    setGateError('');
    try {
      await invoke('auth_start_login');
    } catch (err) {
      setGateError(errorText(err, 'Unable to open login'));
    } finally {
      loginButton.disabled = false;
    }
  });

  accountButton?.addEventListener('click', () => {
    accountMenu?.classList.toggle('hidden');
  });

  const signoutButtons = [$('btn-account-logout'), $('btn-settings-signout')].filter(Boolean);
  const keptButtonLabels = new WeakMap();

  function setSignoutBusy(busy) {
    for (const button of signoutButtons) {
      if (busy) {
        if (!keptButtonLabels.has(button)) keptButtonLabels.set(button, button.textContent);
        button.disabled = true;
        button.classList.add('is-loading');
        button.setAttribute('aria-busy', 'true');
        const spinner = buildSpinner('vm-spinner-sm');
        spinner.removeAttribute('role');
        spinner.removeAttribute('aria-label');
        spinner.setAttribute('aria-hidden', 'true');
        button.replaceChildren(spinner, document.createTextNode('Signing out…'));
      } else {
        button.disabled = false;
        button.classList.remove('is-loading');
        button.removeAttribute('aria-busy');
        if (keptButtonLabels.has(button)) {
          button.textContent = keptButtonLabels.get(button);
          keptButtonLabels.delete(button);
        }
      }
    }
  }

  async function handleSignout() {
    if (signoutInFlight) return;
    signoutInFlight = true;
    setSignoutBusy(true);
    try {
      if (hasShell()) await invoke('auth_logout');
    } catch {
      // Signed out locally whatever the service said.
    } finally {
      renderSignedOut('');
      applySettingsToUi();
      setSignoutBusy(false);
      signoutInFlight = false;
    }
  }

  for (const button of signoutButtons) button.addEventListener('click', handleSignout);

  // ----- settings -----

  const appSettings = { ...SETTINGS_DEFAULTS };
  let settingsSaveTimer = null;
  const SETTINGS_SAVE_DELAY_MS = 250;

  // The assistant's cached sound list; "Clear caches" forgets it with the forms' lists.
  let aiSoundsCache = null;

  const settingsModal = $('settings-modal');
  const settingApply = $('setting-ai-apply');
  const settingReplies = $('setting-ai-replies');
  const settingScale = $('setting-ui-scale');
  const settingAnimations = $('setting-card-animations');
  const settingPrefix = $('setting-package-prefix');
  const settingAuthor = $('setting-default-author');
  const settingGenerator = $('setting-default-generator');
  const accentPicker = $('settings-accent-picker');
  const accentCustom = $('setting-accent-custom');
  const accountDetail = $('settings-account-detail');

  function packagePrefixValue() {
    return cleanPackagePrefix(appSettings.packagePrefix);
  }

  async function loadAppSettings() {
    if (hasShell()) {
      try {
        const stored = await invoke('get_settings');
        if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
          for (const key of Object.keys(SETTINGS_DEFAULTS)) {
            if (stored[key] !== undefined) appSettings[key] = stored[key];
          }
        }
      } catch (err) {
        console.error('Failed to load settings:', err);
      }
    }
    applySettingsToUi();
    applyAppearanceSettings();
  }

  function applySettingsToUi() {
    if (settingApply) settingApply.value = appSettings.aiApplyMode === 'ask' ? 'ask' : 'auto';
    if (settingReplies) {
      settingReplies.value = aiReplyStyle(appSettings.aiReplyStyle);
    }
    if (settingScale) settingScale.value = String(scaleValue(appSettings.uiScale));
    if (settingAnimations) settingAnimations.checked = appSettings.cardAnimations !== false;
    if (settingPrefix) settingPrefix.value = textOf(appSettings.packagePrefix);
    if (settingAuthor) settingAuthor.value = textOf(appSettings.defaultAuthor);
    if (settingGenerator) settingGenerator.value = textOf(appSettings.defaultGenerator);
    if (accentPicker) {
      for (const swatch of accentPicker.querySelectorAll('.settings-accent-swatch')) {
        swatch.classList.toggle('selected', (swatch.dataset.color ?? '') === appSettings.accentColor);
      }
    }
    if (accentCustom) {
      const accent = appSettings.accentColor;
      accentCustom.value = typeof accent === 'string' && /^#[0-9a-fA-F]{6}$/.test(accent) ? accent : '#9cb080';
    }
    if (accountDetail) {
      accountDetail.textContent = currentAuthUser
        ? textOf(currentAuthUser.email) || textOf(currentAuthUser.display_name) || 'Signed in'
        : 'Not signed in';
    }
  }

  const ACCENT_PROPERTIES = ['--accent', '--accent-bright', '--accent-dim', '--accent-glow'];

  function applyAppearanceSettings() {
    const root = document.documentElement;
    const accent = typeof appSettings.accentColor === 'string' ? appSettings.accentColor.trim().toLowerCase() : '';
    if (/^#[0-9a-f]{6}$/.test(accent)) {
      const { r, g, b } = hexToRgb(accent);
      root.style.setProperty('--accent', accent);
      root.style.setProperty('--accent-bright', mixHex(accent, 'white', 0.22));
      root.style.setProperty('--accent-dim', mixHex(accent, 'black', 0.32));
      root.style.setProperty('--accent-glow', `rgba(${r}, ${g}, ${b}, 0.25)`);
    } else {
      for (const property of ACCENT_PROPERTIES) root.style.removeProperty(property);
    }

    const scale = scaleValue(appSettings.uiScale);
    document.body.style.zoom = scale === 100 ? '' : String(scale / 100);

    document.body.classList.toggle('no-card-animations', appSettings.cardAnimations === false);
  }

  function persistAppSettings() {
    if (!hasShell()) return;
    clearTimeout(settingsSaveTimer);
    settingsSaveTimer = setTimeout(async () => {
      settingsSaveTimer = null;
      try {
        await invoke('set_settings', { settings: { ...appSettings } });
      } catch (err) {
        console.error('Failed to save settings:', err);
      }
    }, SETTINGS_SAVE_DELAY_MS);
  }

  function updateSetting(key, value) {
    appSettings[key] = value;
    persistAppSettings();
    applyAppearanceSettings();
  }

  settingApply?.addEventListener('change', () => {
    updateSetting('aiApplyMode', settingApply.value === 'ask' ? 'ask' : 'auto');
  });
  settingReplies?.addEventListener('change', () => {
    updateSetting('aiReplyStyle', aiReplyStyle(settingReplies.value));
  });
  settingScale?.addEventListener('change', () => {
    updateSetting('uiScale', scaleValue(settingScale.value));
  });
  settingAnimations?.addEventListener('change', () => {
    updateSetting('cardAnimations', settingAnimations.checked);
  });
  settingPrefix?.addEventListener('change', () => {
    updateSetting('packagePrefix', settingPrefix.value.trim());
  });
  settingAuthor?.addEventListener('change', () => {
    updateSetting('defaultAuthor', settingAuthor.value.trim());
  });
  settingGenerator?.addEventListener('change', () => {
    updateSetting('defaultGenerator', settingGenerator.value || '');
  });
  accentPicker?.addEventListener('click', (event) => {
    const swatch = event.target instanceof Element ? event.target.closest('.settings-accent-swatch') : null;
    if (!swatch || !accentPicker.contains(swatch)) return;
    updateSetting('accentColor', swatch.dataset.color || '');
    applySettingsToUi();
  });
  accentCustom?.addEventListener('input', () => {
    updateSetting('accentColor', accentCustom.value);
    applySettingsToUi();
  });

  async function loadSettingsGenerators() {
    if (!settingGenerator || !hasShell() || settingGenerator.options.length > 1) return;
    try {
      const reply = await invoke('list_generators');
      const generators = Array.isArray(reply?.generators) ? reply.generators : [];
      // A fill from an earlier opening may have landed while this one waited.
      if (settingGenerator.options.length > 1) return;
      for (const generator of generators) {
        const id = textOf(generator?.id);
        const label = textOf(generator?.description) || textOf(generator?.name) || id;
        settingGenerator.appendChild(new Option(label, id));
      }
    } catch (err) {
      console.error('Failed to load generators for settings:', err);
    }
    if (appSettings.defaultGenerator) settingGenerator.value = textOf(appSettings.defaultGenerator);
  }

  function openSettingsModal() {
    applySettingsToUi();
    loadSettingsGenerators();
    openModal(settingsModal);
  }

  function closeSettingsModal() {
    closeModal(settingsModal);
  }

  $('btn-open-settings')?.addEventListener('click', openSettingsModal);
  $('btn-close-settings')?.addEventListener('click', closeSettingsModal);
  settingsModal?.addEventListener('mousedown', (event) => {
    if (event.target === settingsModal) closeSettingsModal();
  });

  const clearCacheButton = $('btn-settings-clear-cache');
  clearCacheButton?.addEventListener('click', () => {
    clearFormCaches();
    aiSoundsCache = null;
    clearCacheButton.textContent = 'Cleared';
    clearCacheButton.disabled = true;
    setTimeout(() => {
      clearCacheButton.textContent = 'Clear caches';
      clearCacheButton.disabled = false;
    }, 1600);
  });

  $('btn-open-installer')?.addEventListener('click', () => {
    window.location.href = 'installer.html';
  });

  // ----- licences -----

  const licensesModal = $('licenses-modal');
  const licensesBody = $('licenses-body');
  const licenseTextCache = new Map();

  // Outside links go only through the back end, which holds the allow-list;
  // when it refuses or cannot open one, nothing is opened behind its back.
  async function openExternalLink(url) {
    if (!hasShell()) {
      if (/^https:\/\//i.test(String(url))) window.open(url, '_blank', 'noopener,noreferrer');
      return;
    }
    try {
      await invoke('open_external_link', { url });
    } catch (err) {
      console.warn('[licenses] link was not opened:', err);
    }
  }

  async function loadLicenseText(file) {
    if (licenseTextCache.has(file)) return licenseTextCache.get(file);
    let text = null;
    try {
      const response = await fetch(file);
      // A path that names no asset is answered with the main page, which is
      // not a licence text.
      const type = response.headers.get('content-type') || '';
      if (response.ok && !/^text\/html/i.test(type)) text = await response.text();
    } catch {
      text = null;
    }
    licenseTextCache.set(file, text);
    return text;
  }

  function renderLicenses() {
    if (!licensesBody || licensesBody.childElementCount > 0) return;
    for (const entry of LICENSES_ENTRIES) {
      const section = document.createElement('section');
      section.className = 'license-entry';
      if (entry.notice === true) section.classList.add('license-entry-notice');

      const title = document.createElement('h3');
      title.className = 'license-entry-title';
      title.textContent = entry.title;
      const text = document.createElement('p');
      text.className = 'license-entry-text';
      text.textContent = entry.text;
      const meta = document.createElement('div');
      meta.className = 'license-entry-meta';

      if (entry.link) {
        const link = document.createElement('button');
        link.type = 'button';
        link.className = 'license-entry-link';
        link.textContent = entry.linkLabel || entry.link;
        link.addEventListener('click', () => openExternalLink(entry.link));
        meta.appendChild(link);
      }
      if (entry.licenseFile) {
        const details = document.createElement('details');
        details.className = 'license-entry-details';
        const summary = document.createElement('summary');
        summary.textContent = `View license text — ${entry.licenseLabel || 'license'}`;
        const pre = document.createElement('pre');
        pre.className = 'license-entry-pre';
        pre.textContent = 'Loading…';
        details.append(summary, pre);
        details.addEventListener('toggle', async () => {
          if (!details.open || pre.dataset.loaded === 'true') return;
          pre.dataset.loaded = 'true';
          const licence = await loadLicenseText(entry.licenseFile);
          pre.textContent = licence ?? 'The license text could not be loaded.';
        });
        meta.appendChild(details);
      }
      section.append(title, text, meta);
      licensesBody.appendChild(section);
    }
  }

  function openLicensesModal() {
    renderLicenses();
    openModal(licensesModal);
  }

  function closeLicensesModal() {
    closeModal(licensesModal);
  }

  $('btn-open-licenses')?.addEventListener('click', openLicensesModal);
  $('btn-close-licenses')?.addEventListener('click', closeLicensesModal);
  licensesModal?.addEventListener('mousedown', (event) => {
    if (event.target === licensesModal) closeLicensesModal();
  });

  // ----- start-up, project list, sessions, new project (projects.js) -----

  // The one-shot build is installed last; the start-up and the editor's back
  // button reach it through these.
  let hero = null;
  const projects = installProjects({
    $, invoke, listen, hasShell, openModal, closeModal, showView, setFullscreen,
    revealHomePrompt: () => hero?.revealHeroPrompt(),
    shuffleSuggestionChips: () => hero?.shuffleHeroSuggestions(),
    withLoading, clearLoadingOverlays, buildSpinner, buildInlineLoader,
    settings: () => appSettings,
    packagePrefixValue,
    appendConsoleMessage: (message, kind) => appendConsoleMessage(consoleWindowId, message, kind),
  });

  // ----- the element editor (editor/) -----

  installEditor({
    $, invoke, listen, hasShell, openModal, closeModal, withLoading, beginLoading, endLoading,
    beginSlotLoading, endSlotLoading,
    clearLoadingOverlays, buildSpinner, buildInlineLoader, setEscapeCloser,
    settings: () => appSettings,
    projects,
  });

  // ----- resources, game console, cloud backups -----

  const resourcesArea = installResources({
    $, invoke, hasShell, withLoading, buildInlineLoader, beginSlotLoading, endSlotLoading, setEscapeCloser, projects,
  });
  // The view as the assistant sees it: after a turn that changed resources, an
  // open view is drawn again from the reloaded lists, on its current tab.
  const resourcesView = Object.freeze({
    isOpen: () => Boolean($('resources-modal')?.classList.contains('active')),
    redraw: (session) => resourcesArea.renderResources(
      document.querySelector('#resources-modal .resources-tab.active')?.dataset.type ?? 'all', { session, reload: false }),
  });
  provideAiResourceRedraw(() => (resourcesView.isOpen() ? resourcesView.redraw(projects.projectSessions.current()) : undefined));
  installGameConsole({
    $, invoke, listen, hasShell, projects,
    generatorsById: projects.generatorsById,
    loaderLabelOf: projects.loaderLabelOf,
  });
  installCloudBackups({ $, invoke, hasShell, currentSession: () => projects.projectSessions.current() });

  // ----- the assistant (assistant/) -----

  const assistant = installAssistant({
    $, invoke, listen, hasShell, openModal, closeModal, projects,
    settings: () => appSettings,
    refreshCredits,
    signOutExpired: (message) => renderSignedOut(message),
    reloadElements: (session) => projects.runProjectLoader('elements', session),
    reloadResources: (session) => projects.runProjectLoader('resources', session),
    resourcesView: () => resourcesView,
  });
  chatAuthHook = assistant.applyChatAuthState;
  assistant.applyChatAuthState(sessionAuthenticated);

  // ----- the one-shot build (hero/) -----

  hero = installHero({
    $, invoke, listen, hasShell, openModal, closeModal, projects, assistant,
    settings: () => appSettings,
    packagePrefixValue,
    isSignedIn: () => sessionAuthenticated,
    setAuthHook: (hook) => { heroAuthHook = hook; },
    signOutExpired: (message) => renderSignedOut(message),
  });

  // ----- start -----

  initializeAuth();
  loadAppSettings();
});
