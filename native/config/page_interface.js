// The desktop shell's page interface, run at document start in every page of
// the window (before the page's own scripts). Calls go to the host through the
// "velmora" script-message handler, whose reply is an envelope {ok, value} or
// {ok: false, error}: the promise rejects with the error value itself.
(() => {
  'use strict';
  if (window.__VELMORA__) return;
  const channel = window.webkit.messageHandlers.velmora;
  const listeners = new Map();
  let nextListenerId = 1;

  async function call(cmd, args) {
    const reply = await channel.postMessage({ cmd, args: args ?? {} });
    if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
    throw reply ? reply.error : 'no reply from the host';
  }

  // The host delivers every back-end event through this one entry.
  Object.defineProperty(window, '__VELMORA_EVENT__', {
    value(event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) return;
      for (const [id, handler] of [...handlers]) {
        try { handler({ event, id, payload }); } catch (error) { console.error(error); }
      }
    },
  });

  // The handler is in place before the host hears of the listener.
  async function listen(event, handler) {
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    try {
      await call('event.listen', { event });
    } catch (error) {
      listeners.get(event).delete(id);
      throw error;
    }
    return () => {
      const handlers = listeners.get(event);
      if (!handlers || !handlers.delete(id)) return;
      call('event.unlisten', { event }).catch(() => {});
    };
  }

  const currentWindow = Object.freeze({
    label: 'main',
    minimize: () => call('window.minimize'),
    close: () => call('window.close'),
    isFullscreen: () => call('window.is_fullscreen'),
    setFullscreen: (fullscreen) => call('window.set_fullscreen', { fullscreen: !!fullscreen }),
    isMaximized: () => call('window.is_maximized'),
    unmaximize: () => call('window.unmaximize'),
    setPosition: (x, y) => call('window.set_position', { x: Number(x), y: Number(y) }),
    startDragging: () => call('window.start_dragging'),
  });

  window.__VELMORA__ = Object.freeze({
    core: Object.freeze({ invoke: (cmd, args) => call(cmd, args) }),
    event: Object.freeze({ listen }),
    window: Object.freeze({ getCurrent: () => currentWindow }),
    dialog: Object.freeze({ open: (options) => call('dialog.open', { options: options ?? {} }) }),
  });

  // A press on an element marked as a drag region moves the window.
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.defaultPrevented) return;
    const target = e.target instanceof Element ? e.target : null;
    if (!target || !target.closest('[data-velmora-drag-region]')) return;
    e.preventDefault();
    currentWindow.startDragging().catch(() => {});
  }, true);
})();
