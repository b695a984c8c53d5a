// Sizes in UTF-8 bytes, as the back end counts them, and the cap on one tool
// result: every limit of a request or a result is measured here. Pure.
import { AI_MAX_TOOL_RESULT_BYTES } from './ai-constants.js';

// Bytes of the text in UTF-8; a lone surrogate counts as the three bytes of
// the replacement character it becomes on the way out.
export function utf8Length(text) {
  const value = String(text ?? '');
  let bytes = 0;
  for (let i = 0; i < value.length; i += 1) {
    const unit = value.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < value.length) {
      const next = value.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

// Bytes of the value's JSON text; a value that cannot be written counts as 0.
export function jsonByteLength(value) {
  try {
    const text = JSON.stringify(value);
    return text === undefined ? 0 : utf8Length(text);
  } catch {
    return 0;
  }
}

// The longest start of `text` within `maxBytes` of UTF-8, never cutting a
// surrogate pair.
export function utf8Prefix(text, maxBytes) {
  let bytes = 0;
  let end = 0;
  for (const ch of String(text ?? '')) {
    const size = utf8Length(ch);
    if (bytes + size > maxBytes) break;
    bytes += size;
    end += ch.length;
  }
  return String(text ?? '').slice(0, end);
}

// A text up to this size is what a result is about (a name, a token, the
// instructions that go with it) and is never cut to fit.
const AI_RESULT_KEPT_TEXT_BYTES = 1024;
// Room kept for the note that says what was cut.
const AI_RESULT_NOTE_BYTES = 512;

const isContainer = (value) => value !== null && typeof value === 'object';

function shortened(value, count) {
  if (typeof value === 'string') return utf8Prefix(value, count);
  if (Array.isArray(value)) return value.slice(0, count);
  return Object.fromEntries(Object.entries(value).slice(0, count));
}

function fullCount(value) {
  if (typeof value === 'string') return utf8Length(value);
  return Array.isArray(value) ? value.length : Object.keys(value).length;
}

// A result whose JSON is over the cap would make the request too large and
// end the turn. Its bulk (lists, maps, long texts) is cut, largest first, so
// that its identity, its token and its instructions still reach the model
// with as much of the rest as fits; a note says what was cut. Only a result
// that even then does not fit becomes an error that says so. A change the
// tool made is reported either way.
export function capAiToolResult(result, maxBytes = AI_MAX_TOOL_RESULT_BYTES) {
  const size = jsonByteLength(result);
  if (size <= maxBytes) return result;
  const target = maxBytes - AI_RESULT_NOTE_BYTES;
  const copy = result && typeof result === 'object' && !Array.isArray(result) ? { ...result } : null;
  if (copy) {
    const bulky = Object.keys(copy)
      .filter((key) => isContainer(copy[key]) || (typeof copy[key] === 'string' && utf8Length(copy[key]) > AI_RESULT_KEPT_TEXT_BYTES))
      .sort((a, b) => jsonByteLength(copy[b]) - jsonByteLength(copy[a]));
    const cuts = [];
    for (const key of bulky) {
      if (jsonByteLength(copy) <= target) break;
      const whole = copy[key];
      const total = fullCount(whole);
      let low = 0;
      let high = total;
      // The most of it that fits: entries from the start, or a text's start.
      while (low < high) {
        const middle = Math.ceil((low + high) / 2);
        copy[key] = shortened(whole, middle);
        if (jsonByteLength(copy) <= target) low = middle;
        else high = middle - 1;
      }
      copy[key] = shortened(whole, low);
      cuts.push(typeof whole === 'string' ? `${key} (its first ${low} of ${total} bytes)` : `${key} (${low} of ${total} entries)`);
    }
    if (jsonByteLength(copy) <= target) {
      copy.trimmed = `This result was cut to fit in one reply: ${cuts.join(', ')}. Everything else is whole.`;
      if (jsonByteLength(copy) <= maxBytes) return copy;
    }
  }
  const capped = {
    error: `This result was too large to send back (${size} bytes of JSON; the limit is ${maxBytes}), so it was left out. `
      + 'Ask for less at a time instead: a narrower query, a smaller limit, fewer elements per call or one element at a time.',
  };
  if (typeof result?.mutated_domain === 'string') capped.mutated_domain = result.mutated_domain;
  return capped;
}
