// Texts from the back end that are shown where a new workspace is created or
// opened: the engine's name, the user's file paths and addresses are replaced
// by neutral words before the text reaches the screen.
import { errorMessage } from './project-session.js';

const SAFE_WORKSPACE_TEXT_LIMIT = 240;
const ENGINE_NAME = /mcreator/gi;
// An optional drive letter, then two or more separator-led segments. A full
// stop inside a segment belongs to it (".velMoraAI", "runtime.zip"); only one
// that ends the segment is left, as the end of a sentence.
const FILE_PATH = /(?:[a-z]:)?(?:[\\/](?:[^\s:;,.()\\/]|\.(?=[^\s:;,.()\\/]))+){2,}/gi;
const ADDRESS = /\b(?:file|https?):\/\/\S*/gi;

export function safeWorkspaceError(error) {
  const raw = error === undefined || error === null ? '' : errorMessage(error);
  // Addresses before paths: the path inside an address would otherwise be
  // replaced first and leave half an address behind.
  const cleaned = raw
    .replace(ENGINE_NAME, 'mod engine')
    .replace(ADDRESS, 'the workspace')
    .replace(FILE_PATH, 'the workspace')
    .replace(/\s+/g, ' ')
    .trim();
  if (cleaned === '') return 'The workspace could not be opened.';
  const chars = Array.from(cleaned);
  if (chars.length > SAFE_WORKSPACE_TEXT_LIMIT) return chars.slice(0, SAFE_WORKSPACE_TEXT_LIMIT - 3).join('') + '…';
  return cleaned;
}
