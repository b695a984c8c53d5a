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
import { installLicenses } from './settings/licenses.js';
import { SETTINGS_DEFAULTS, cleanPackagePrefix, hexToRgb, mixHex, scaleValue } from './settings/settings-values.js';
import {
  beginLoading,
  beginSlotLoading,
  buildInlineLoader,
  buildSpinner,
  clearLoadingOverlays,
  endLoading,
  endSlotLoading,
  withLoading,
} from './loading.js';

// The frameless window has no use for the browser's context menu.
window.addEventListener('contextmenu', (event) => event.preventDefault());

// A command's refusal is shown as it came; anything else as `fallback`.
const errorText = (err, fallback) => (typeof err === 'string' ? err : fallback);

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

  installLicenses({ $, invoke, hasShell, openModal, closeModal });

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
