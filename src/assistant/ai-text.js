// Text rules of the assistant: sizes in UTF-8 bytes, model text made plain,
// text parts merged, progress lines, approval summaries, error texts and the
// cap on one tool result. Pure: no page access.
import {
  AI_APPROVAL_MAX_LINES,
  AI_APPROVAL_MAX_VALUE_CHARS,
  AI_MAX_TOOL_RESULT_BYTES,
  AI_REQUEST_MAX_PART_TEXT_BYTES,
  AI_TEXT_MERGE_LIMIT,
  AI_TOOL_LABELS,
  AI_TYPEWRITER_DRAIN_MS,
  AI_TYPEWRITER_MAX_MS,
  AI_TYPEWRITER_MIN_MS,
} from './ai-constants.js';

// ----- sizes -----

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

// ----- plain text -----

const HEADING = /(^|\n)#{1,6}[ \t]+/g;
// A line start with hashes (and perhaps blanks) at the very end of a chunk
// may still turn into a heading marker once the next chunk arrives.
const OPEN_HEADING = /(^|\n)(#{1,6}[ \t]*)$/;

function stripMarkers(text) {
  return text.replace(/[*`]/g, '').replace(HEADING, '$1');
}

// A filter for one stream: `push(chunk)` gives the chunk's plain text and
// `flush()` what it still held back. Every "*" and backtick goes, and so do
// one to six "#" and their blanks at a line start, however the text is cut
// into chunks. Underscores stay, since names use them.
export function createAiPlainTextFilter() {
  let held = '';
  let atLineStart = true;
  return {
    push(chunk) {
      if (typeof chunk !== 'string') return '';
      const sentinel = atLineStart ? '\n' : '';
      let work = sentinel + held + chunk.replace(/[*`]/g, '');
      held = '';
      const open = OPEN_HEADING.exec(work);
      if (open) {
        held = open[2];
        work = work.slice(0, work.length - held.length);
      }
      work = work.replace(HEADING, '$1');
      atLineStart = held !== '' || work.endsWith('\n');
      return work.slice(sentinel.length);
    },
    flush() {
      const rest = held;
      held = '';
      // Hashes followed by blanks are a heading marker even with no title.
      return /[ \t]$/.test(rest) ? '' : rest;
    },
  };
}

export function aiPlainText(text) {
  const filter = createAiPlainTextFilter();
  return filter.push(String(text ?? '')) + filter.flush();
}

// ----- text parts -----

// Appends a streamed text chunk to the model parts. A chunk joins the last
// part while that part is an open text part (no signature) and the two stay
// within the merge limit in characters and within what the back end accepts
// of one part in UTF-8; a signature closes the part it lands on.
export function mergeAiTextPart(parts, text, signature) {
  if (typeof text !== 'string' || text === '') return;
  const sig = typeof signature === 'string' ? signature : undefined;
  let rest = text;
  // A single chunk over the back end's part size becomes several parts.
  while (utf8Length(rest) > AI_REQUEST_MAX_PART_TEXT_BYTES) {
    const head = utf8Prefix(rest, AI_REQUEST_MAX_PART_TEXT_BYTES);
    appendTextPart(parts, head, undefined);
    rest = rest.slice(head.length);
  }
  appendTextPart(parts, rest, sig);
}

function appendTextPart(parts, text, signature) {
  if (text === '') return;
  const last = parts[parts.length - 1];
  const open = last && typeof last.text === 'string' && last.thoughtSignature === undefined && !last.functionCall;
  if (open && last.text.length + text.length <= AI_TEXT_MERGE_LIMIT
      && utf8Length(last.text) + utf8Length(text) <= AI_REQUEST_MAX_PART_TEXT_BYTES) {
    last.text += text;
    if (signature !== undefined) last.thoughtSignature = signature;
    return;
  }
  const part = { text };
  if (signature !== undefined) part.thoughtSignature = signature;
  parts.push(part);
}

// ----- errors -----

export function aiErrorText(error) {
  let text;
  if (typeof error === 'string') text = error;
  else if (error && typeof error.message === 'string' && error.message !== '') text = error.message;
  else text = 'The AI request failed.';
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function aiSessionExpired(error) {
  const text = typeof error === 'string' ? error : error?.message;
  return typeof text === 'string' && text.trim().toLowerCase() === 'session expired';
}

// ----- progress lines and approval summaries -----

const textArg = (args, key) => (typeof args?.[key] === 'string' ? args[key] : undefined);

export function aiToolLabel(call) {
  const name = typeof call?.name === 'string' ? call.name : '';
  const base = Object.hasOwn(AI_TOOL_LABELS, name) ? AI_TOOL_LABELS[name] : `Running ${name}`;
  if (base.endsWith('…')) return base;
  const args = call?.args && typeof call.args === 'object' ? call.args : {};
  const elementName = textArg(args, 'name');
  const type = textArg(args, 'element_type');
  const query = textArg(args, 'query')?.trim();
  const kind = textArg(args, 'kind');
  if (elementName !== undefined && type !== undefined) return `${base}: ${elementName} (${type})`;
  if (elementName !== undefined) return `${base}: ${elementName}`;
  if (type !== undefined) return `${base}: ${type}`;
  if (kind !== undefined && query !== undefined) return `${base}: ${query} (${kind})`;
  if (kind !== undefined) return `${base}: ${kind}`;
  if (query !== undefined) return `${base}: ${query}`;
  return base;
}

function summaryValue(value) {
  if (typeof value === 'string') return value;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch { /* falls back to the plain form */ }
  return String(value);
}

// One line per argument that has a value, in the order of the arguments.
export function aiApprovalSummary(args) {
  if (!args || typeof args !== 'object') return '';
  const lines = [];
  for (const [key, value] of Object.entries(args)) {
    if (value === undefined || value === null || value === '') continue;
    let text = summaryValue(value);
    const chars = Array.from(text);
    if (chars.length > AI_APPROVAL_MAX_VALUE_CHARS) text = chars.slice(0, AI_APPROVAL_MAX_VALUE_CHARS).join('') + '…';
    lines.push(`${key}: ${text}`);
    if (lines.length === AI_APPROVAL_MAX_LINES) break;
  }
  return lines.join('\n');
}

// ----- one tool result -----

// A result whose JSON is over the cap would make the request too large and
// end the turn; the model gets an error that says so instead, with what to
// ask for. A change the tool made is still reported.
export function capAiToolResult(result, maxBytes = AI_MAX_TOOL_RESULT_BYTES) {
  const size = jsonByteLength(result);
  if (size <= maxBytes) return result;
  const capped = {
    error: `This result was too large to send back (${size} bytes of JSON; the limit is ${maxBytes}), so it was left out. `
      + 'Ask for less at a time instead: a narrower query, a smaller limit, fewer elements per call or one element at a time.',
  };
  if (typeof result?.mutated_domain === 'string') capped.mutated_domain = result.mutated_domain;
  return capped;
}

// ----- the typewriter -----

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
