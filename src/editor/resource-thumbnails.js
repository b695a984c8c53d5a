// Thumbnails of the resources view's texture cards near view: each path read
// at most once per opening of the view (a tab click or a card scrolled back
// into view takes the answer kept), at most THUMBNAIL_READS_AT_ONCE at the
// engine at a time, and a card that leaves view before its turn is not read.
//
// Thumbnails are set through `img.src` only, and only for image types the
// page can show; anything else gets the placeholder glyph.
import { el } from '../base/dom.js';
import { sessionArgs } from '../base/project-session.js';
import { previewSource } from './resource-lists.js';
import { glyph } from './resource-markup.js';

// Thumbnails are read through the one engine, which serves one call at a
// time: at most this many wait there, so a Save or an import the user starts
// meanwhile queues behind two reads, not behind every card of the view.
const THUMBNAIL_READS_AT_ONCE = 2;
// How far outside the card area a card counts as near view for its thumbnail.
const THUMBNAIL_MARGIN = '160px 0px';

function showThumbnail(box, source) {
  if (!source) {
    box.replaceChildren(glyph('picture'));
    return;
  }
  const image = el('img', 'resource-thumb');
  image.alt = '';
  image.draggable = false;
  image.addEventListener('error', () => box.replaceChildren(glyph('picture')), { once: true });
  image.src = source;
  box.replaceChildren(image);
}

// A job is one card's wish for its thumbnail: {path, box, session, opening,
// queued, started}.
function settle(reader, job) {
  reader.waiting.delete(job.box);
  reader.near?.unobserve(job.box);
}

function unqueue(reader, job) {
  reader.queue.splice(reader.queue.indexOf(job), 1);
}

function pump(reader) {
  while (reader.reading < THUMBNAIL_READS_AT_ONCE && reader.queue.length > 0) {
    const job = reader.queue.shift();
    job.queued = false;
    if (!job.box.isConnected || job.opening !== reader.opening) {
      settle(reader, job);
      continue;
    }
    if (reader.kept.has(job.path)) {
      settle(reader, job);
      showThumbnail(job.box, reader.kept.get(job.path));
      continue;
    }
    // The same file already on its way: this card takes its answer.
    if (reader.readingPaths.has(job.path)) continue;
    read(reader, job);
  }
}

async function read(reader, job) {
  const { deps } = reader;
  reader.reading += 1;
  reader.readingPaths.add(job.path);
  job.started = true;
  deps.beginSlotLoading(job.box);
  let source = null;
  let current = deps.sessionCurrent(job.session);
  try {
    if (current) {
      const answer = await deps.invoke('read_resource_file', sessionArgs(job.session, { path: job.path }));
      current = deps.sessionCurrent(job.session);
      source = previewSource(answer);
    }
  } catch {
    source = null;
  }
  reader.reading -= 1;
  reader.readingPaths.delete(job.path);
  deps.endSlotLoading(job.box);
  settle(reader, job);
  if (current && job.opening === reader.opening) {
    reader.kept.set(job.path, source);
    showThumbnail(job.box, source);
    // Cards drawn for the same file while it was read take the same answer.
    for (const other of [...reader.waiting.values()]) {
      if (other.path !== job.path || other.started) continue;
      if (other.queued) unqueue(reader, other);
      settle(reader, other);
      showThumbnail(other.box, source);
    }
  }
  pump(reader);
}

// Cards coming near view join the queue, cards leaving it before their turn
// leave it.
function observeNear(reader, entries) {
  for (const entry of entries) {
    const job = reader.waiting.get(entry.target);
    if (!job) {
      reader.near.unobserve(entry.target);
    } else if (entry.isIntersecting && !job.queued && !job.started) {
      job.queued = true;
      reader.queue.push(job);
    } else if (!entry.isIntersecting && job.queued && !job.started) {
      job.queued = false;
      unqueue(reader, job);
    }
  }
  pump(reader);
}

// `deps`: {root (the scrolling card grid), invoke, sessionCurrent(session),
// beginSlotLoading(box), endSlotLoading(box)}.
export function createThumbnailReader(deps) {
  const reader = {
    deps,
    // path -> the image source read this opening (null: the placeholder)
    kept: new Map(),
    // box -> the job of a card whose thumbnail is not shown yet
    waiting: new Map(),
    // jobs near view, in the order they came near
    queue: [],
    readingPaths: new Set(),
    reading: 0,
    // counts the view's openings; a read of an earlier one is not shown
    opening: 0,
    near: null,
  };
  if (typeof IntersectionObserver === 'function') {
    reader.near = new IntersectionObserver((entries) => observeNear(reader, entries),
      { root: deps.root, rootMargin: THUMBNAIL_MARGIN });
  }
  return {
    want(path, box, session) {
      if (reader.kept.has(path)) {
        showThumbnail(box, reader.kept.get(path));
        return;
      }
      const job = { path, box, session, opening: reader.opening, queued: false, started: false };
      reader.waiting.set(box, job);
      if (reader.near) {
        reader.near.observe(box);
      } else {
        job.queued = true;
        reader.queue.push(job);
        queueMicrotask(() => pump(reader));
      }
    },
    // The cards are about to be drawn again: reads not yet started are dropped.
    dropQueued() {
      for (const job of reader.queue) settle(reader, job);
      reader.queue.length = 0;
      for (const job of [...reader.waiting.values()]) if (!job.started) settle(reader, job);
    },
    forget() {
      reader.opening += 1;
      reader.kept.clear();
      this.dropQueued();
    },
    inFlight: () => reader.reading,
  };
}
