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
