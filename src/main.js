// Main page script: starts the page and wires its areas to each other. The
// page reaches the back end and its own window only through
// window.__VELMORA__ (invoke, listen, the current window, the open dialog);
// without it the page still renders with reduced function.
//
// Text that comes from the workspace, the service, the engine, the game or the
// user is put into the page with textContent or built elements, never as
// markup: the page may call every command, so injected markup would be an
// attack on the user's files.

import { installPageShell } from './frame/page-shell.js';
import { installAccount } from './account/account.js';
import { installProjects } from './projects/projects.js';
import { installEditor } from './editor/install.js';
import { installCloudBackups } from './settings/backups.js';
import { installLicenses } from './settings/licenses.js';
import { installSettings } from './settings/settings.js';
import { installResources } from './editor/resources.js';
import { connectAiTools } from './assistant/ai-resources.js';
import { appendConsoleMessage, consoleWindowId, installGameConsole } from './console/console.js';
import { installAssistant } from './assistant/ai-chat.js';
import { installHero } from './hero/hero.js';
import { MAIN_PAGE_FONTS, loadWebFonts } from './base/web-font.js';
import {
  beginSlotLoading,
  buildInlineLoader,
  buildSpinner,
  clearLoadingOverlays,
  endSlotLoading,
  withLoading,
} from './base/loading.js';

// The frameless window has no use for the browser's context menu.
window.addEventListener('contextmenu', (event) => event.preventDefault());

// ---------------------------------------------------------------------------
// The page.
// ---------------------------------------------------------------------------

// Once the document is read: the shipped window may start this script only
// after it has drawn the markup's first face, when that has long happened.
function startPage() {
  console.log('[main.js] the page starts');
  console.log('[main.js] page interface present:', Boolean(window.__VELMORA__));

  const $ = (id) => document.getElementById(id);
  // The markup's first face (styles.css) ends here: this function decides
  // what the page shows and the window draws nothing until it returns, so
  // the next frame is the face it leaves, never the markup's own.
  document.body.classList.remove('starting');

  const { hasShell, invoke, listen, showView, openModal, closeModal, setFullscreen, setEscapeCloser } = installPageShell({ $ });
  // The sign-in state is asked for first, before the rest of the page is
  // wired: the answers arrive only after this handler has run, and the areas
  // installed below are given the state they start from and then every
  // change. The settings show the signed-in account; a sign-out shows it gone.
  let settingsArea;
  const account = installAccount({ $, invoke, listen, hasShell, afterSignOut: () => settingsArea.applySettingsToUi() });
  const { refreshCredits, renderSignedOut } = account;
  account.initializeAuth();
  settingsArea = installSettings({ $, invoke, hasShell, openModal, closeModal, currentUser: () => account.currentUser() });
  const { packagePrefixValue } = settingsArea;
  const appSettings = settingsArea.settings();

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
    setEscapeCloser,
    projects,
    selectTexture: (category, callback) => resourcesArea.openTextureSelection(category, callback),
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
  connectAiTools(projects, () => (resourcesView.isOpen() ? resourcesView.redraw(projects.projectSessions.current()) : undefined));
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
  account.onAuthChange(assistant.applyChatAuthState);
  assistant.applyChatAuthState(account.isSignedIn());

  // ----- the one-shot build (hero/) -----

  // The build waits on one sign-in at a time, and lets go of it.
  let heroAuthHook = null;
  account.onAuthChange((signedIn) => heroAuthHook?.(signedIn));

  hero = installHero({
    $, invoke, listen, hasShell, openModal, closeModal, projects, assistant,
    settings: () => appSettings,
    packagePrefixValue,
    isSignedIn: account.isSignedIn,
    setAuthHook: (hook) => { heroAuthHook = hook; },
    signOutExpired: (message) => renderSignedOut(message),
  });

  // ----- start -----

  settingsArea.loadAppSettings();
  loadWebFonts(MAIN_PAGE_FONTS);
}
if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startPage);
else startPage();
