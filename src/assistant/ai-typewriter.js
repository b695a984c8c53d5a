// The pace at which a reply is revealed. Pure.
import { AI_TYPEWRITER_DRAIN_MS, AI_TYPEWRITER_MAX_MS, AI_TYPEWRITER_MIN_MS } from '../base/ai-constants.js';

export function typewriterDelay(queue) {
  const pieces = Math.max(1, String(queue).split(/\s+/).length);
  return Math.min(AI_TYPEWRITER_MAX_MS, Math.max(AI_TYPEWRITER_MIN_MS, Math.round(AI_TYPEWRITER_DRAIN_MS / pieces)));
}

// The text one tick reveals: two characters, then up to and including the
// next white space (the whole queue when none follows).
export function typewriterTake(queue) {
  const text = String(queue);
  const head = text.slice(0, 2);
  const rest = text.slice(2);
  const space = rest.search(/\s/);
  return space < 0 ? text : head + rest.slice(0, space + 1);
}
