// The desktop interface (invoke, listen, the current window) and the modals'
// opening and closing: what every area of the page calls, below all of them.

export function hasShell() {
  return Boolean(window.__VELMORA__);
}

// Looked up on every call, never cached, so the interface object can be
// replaced (a reload of the host script) without the page holding a stale one.
export function invoke(cmd, args) {
  const shell = window.__VELMORA__;
  if (!shell?.core?.invoke) return Promise.reject(new Error('the desktop page interface is not available'));
  return args === undefined ? shell.core.invoke(cmd) : shell.core.invoke(cmd, args);
}

export function listen(name, handler) {
  const shell = window.__VELMORA__;
  if (!shell?.event?.listen) return Promise.reject(new Error('the desktop page interface is not available'));
  return shell.event.listen(name, handler);
}

export async function currentWindow() {
  const shell = window.__VELMORA__;
  if (!shell?.window?.getCurrent) throw new Error('the desktop page interface is not available');
  return await shell.window.getCurrent();
}

const modalHideTimers = new WeakMap();

export function openModal(modal) {
  if (!modal) return;
  clearTimeout(modalHideTimers.get(modal));
  modal.classList.remove('hidden');
  modal.classList.add('active');
}

// Modals whose markup carries `hidden` get it back once the fade has ended.
export function closeModal(modal) {
  if (!modal) return;
  modal.classList.remove('active');
  if (modal.dataset.keepsHidden === 'true') {
    clearTimeout(modalHideTimers.get(modal));
    modalHideTimers.set(modal, setTimeout(() => {
      if (!modal.classList.contains('active')) modal.classList.add('hidden');
    }, 250));
  }
}
