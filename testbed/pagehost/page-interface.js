// The page interface for Chromium through velmora-pagehost: the same object the
// desktop shell places in every page, carried over HTTP. Calls go to
// POST /__ipc/invoke and answer with {ok, value} or {ok: false, error}; events
// arrive on one server-sent-event stream, GET /__ipc/events. The test runner
// injects this script before the page's own (playwright addInitScript).
(() => {
  'use strict';
  if (window.__VELMORA__) return;
  const listeners = new Map();
  let nextListenerId = 1;
  let stream = null;

  // Events and replies come on two connections: a reply waits until the
  // events the host sent before it have been delivered, as in the desktop
  // shell, where both share one channel.
  let delivered = 0;
  let streamOpen = false;
  const waiting = [];
  function eventsDelivered(count) {
    if (!streamOpen || !(count > delivered)) return Promise.resolve();
    return new Promise((resolve) => {
      const entry = { count, resolve };
      waiting.push(entry);
      // A stream that broke delivers nothing more; never hold a reply for ever.
      setTimeout(() => { waiting.splice(waiting.indexOf(entry) >>> 0, 1); resolve(); }, 3000);
    });
  }

  async function call(cmd, args) {
    const response = await fetch('/__ipc/invoke', {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify({ cmd, args: args ?? {} }),
    });
    const reply = await response.json();
    await eventsDelivered(Number(response.headers.get('x-velmora-events')));
    if (reply && reply.ok === true) return reply.value === undefined ? null : reply.value;
    throw reply ? reply.error : 'no reply from the host';
  }

  function deliver(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const [id, handler] of [...handlers]) {
      try { handler({ event, id, payload }); } catch (error) { console.error(error); }
    }
  }

  // One stream per page, opened on the first listen; listen resolves only
  // once the stream is open, so no event sent after that is missed.
  function openStream() {
    if (stream) return stream;
    stream = new Promise((resolve, reject) => {
      const source = new EventSource('/__ipc/events');
      let opened = false;
      source.onopen = () => {
        opened = true;
        streamOpen = true;
        resolve(source);
      };
      source.onerror = () => {
        // While the stream reconnects nothing arrives: replies do not wait.
        streamOpen = false;
        if (!opened) { source.close(); stream = null; reject('event stream refused'); }
      };
      source.onmessage = (message) => {
        try {
          const { event, payload } = JSON.parse(message.data);
          if (event !== '__sequence') deliver(event, payload);
        } catch (error) { console.error(error); }
        const id = Number(message.lastEventId);
        if (id > delivered) delivered = id;
        for (const entry of waiting.filter((w) => w.count <= delivered)) {
          waiting.splice(waiting.indexOf(entry), 1);
          entry.resolve();
        }
      };
    });
    return stream;
  }

  // The handler is in place before the host hears of the listener, so an
  // event sent once the host knows of it always arrives.
  async function listen(event, handler) {
    await openStream();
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
