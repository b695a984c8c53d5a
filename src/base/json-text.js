// JSON as the page reads it. The page's own data files (form schemas, item
// and sound lists, code templates) are read by relative path. Some of them are
// written with a byte-order mark and CR LF line ends, which JSON.parse refuses
// (the mark) or ignores (the line ends): every reader goes through here so
// both parse alike.

// A JSON object: not null, not an array.
export const isPlainObject = (value) => value !== null && typeof value === 'object' && !Array.isArray(value);

export function parseJsonText(text) {
  const body = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  return JSON.parse(body);
}

// A path that names no file is answered with the main page's markup, so a body
// that does not parse is a missing file too: both reject with an Error.
export async function fetchJsonAsset(path, fetchImpl = globalThis.fetch) {
  const response = await fetchImpl(path);
  if (!response.ok) throw new Error(`${path}: HTTP ${response.status}`);
  const text = await response.text();
  try {
    return parseJsonText(text);
  } catch (err) {
    throw new Error(`${path}: not JSON (${err.message})`);
  }
}
