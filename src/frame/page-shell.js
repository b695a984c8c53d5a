// The page's frame around the areas: the views, the modals and the Escape
// key, and the frameless window's controls (minimise, close, full screen,
// moving by the header). The desktop interface and the modals' opening and
// closing are shell.js's, which every area imports; the frame hands them on.

import { closeModal, currentWindow, hasShell, invoke, listen, openModal } from '../base/shell.js';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const ORIG_W = 720;
const HEADER_H = 40;

// The frameless window's controls: minimise, close, full screen (F11 too),
// and moving the window by its header.
function installWindowControls($) {
  // Whether the window is in full screen, and the notice under the header
  // with its timer.
  const state = { fullscreen: false, notice: null, noticeTimer: null };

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
      state.fullscreen = Boolean(enable);
      document.body.classList.toggle('is-fullscreen', state.fullscreen);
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

  // A window button that did nothing says why under the header, where it
  // was pressed; the window itself is not going to show anything.
  const WINDOW_NOTICE_MS = 8000;
  function showWindowNotice(text) {
    if (!state.notice) {
      state.notice = document.createElement('div');
      state.notice.className = 'window-notice hidden';
      state.notice.id = 'window-notice';
      state.notice.setAttribute('role', 'alert');
      state.notice.addEventListener('click', () => state.notice.classList.add('hidden'));
      document.body.append(state.notice);
    }
    state.notice.textContent = text;
    state.notice.classList.remove('hidden');
    clearTimeout(state.noticeTimer);
    state.noticeTimer = setTimeout(() => state.notice.classList.add('hidden'), WINDOW_NOTICE_MS);
  }
  const failureReason = (err) => (typeof err === 'string' && err !== '' ? err : err?.message || 'no reason given');

  $('btn-minimize')?.addEventListener('click', async () => {
    try {
      await (await currentWindow()).minimize();
    } catch (err) {
      console.error('Failed to minimize window:', err);
      showWindowNotice(`The window could not be minimized: ${failureReason(err)}`);
    }
  });

  $('btn-close')?.addEventListener('click', async () => {
    try {
      await (await currentWindow()).close();
    } catch (err) {
      console.error('Failed to close window:', err);
      showWindowNotice(`The window could not be closed: ${failureReason(err)}`);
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
    if (state.fullscreen) {
      const grabX = Math.min(screenX, ORIG_W - 20);
      const grabY = Math.min(screenY, HEADER_H - 4);
      await win.setFullscreen(false);
      state.fullscreen = false;
      document.body.classList.remove('is-fullscreen');
      await win.setPosition(screenX - grabX, screenY - grabY);
    }
    // Dropped: a drag the window manager refuses leaves the window where it was, which is all there is to see.
    Promise.resolve(win.startDragging()).catch(() => {});
  }

  windowHeader?.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    if (windowControls && windowControls.contains(event.target)) return;
    if (!hasShell()) return;
    // Dropped: a window that cannot leave full screen or be dragged stays as it was, in plain sight.
    dragWindowFromHeader(event.screenX, event.screenY).catch(() => {});
  });

  return { setFullscreen };
}

// Escape closes the topmost of the page's modals.
function installEscapeOrder($, closeModal) {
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

  return { setEscapeCloser };
}

// `$` finds an element by id.
export function installPageShell({ $ }) {
  function showView(id) {
    for (const view of document.querySelectorAll('.view')) {
      const on = view.id === id;
      view.classList.toggle('active', on);
      view.classList.toggle('hidden', !on);
    }
  }

  for (const modal of document.querySelectorAll('.modal-backdrop.hidden')) {
    modal.dataset.keepsHidden = 'true';
  }

  const { setFullscreen } = installWindowControls($);
  const { setEscapeCloser } = installEscapeOrder($, closeModal);

  return { hasShell, invoke, listen, showView, openModal, closeModal, setFullscreen, setEscapeCloser };
}
