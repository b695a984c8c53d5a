// The model's text: made plain as it streams in, merged into request parts,
// and the texts of a failed request. Pure: no page access.
import { AI_REQUEST_MAX_PART_TEXT_BYTES, AI_TEXT_MERGE_LIMIT } from './ai-constants.js';
import { utf8Length, utf8Prefix } from './ai-sizes.js';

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
