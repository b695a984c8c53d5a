// The texture and model tools' vocabulary and their argument readers: the
// categories with the words the model uses for them, the sample sources, the
// licences they carry, model texture paths and the texture records. Pure: no
// page access, so a table of cases can hold each rule.
import { AI_MAX_TOOL_RESULT_BYTES } from '../base/ai-constants.js';
import { jsonByteLength } from '../base/ai-sizes.js';

export const AI_TEXTURE_NAME = /^[a-z][a-z0-9_]{0,47}$/;
const AI_TEXTURE_CATEGORIES = Object.freeze(['block', 'item', 'entity', 'armor', 'other']);
const AI_TEXTURE_SOURCES = Object.freeze(['vanilla', 'recomended', 'alexsmobs', 'spartanweaponry']);
const AI_MODEL_SOURCES = Object.freeze(['alexsmobs', 'spartanweaponry']);
const AI_MOD_LICENSES = Object.freeze({
  vanilla: 'Pixel Perfection Legacy (CC-BY-SA-4.0)',
  alexsmobs: "Alex's Mobs (LGPL-3.0)",
  spartanweaponry: 'Spartan Weaponry (Apache-2.0)',
});
const AI_TEXTURE_SEARCH_LIMIT = 25;

const ALIASES = {
  block: ['blocks', 'tile', 'tiles', 'ore', 'ores'],
  item: ['items', 'tool', 'tools', 'weapon', 'weapons', 'sword', 'food', 'ingredient', 'gem', 'inventory'],
  entity: ['entities', 'mob', 'mobs', 'creature', 'monster', 'skin'],
  armor: ['armour', 'armors', 'armours', 'trim', 'trims', 'equipment'],
  other: ['misc', 'particle', 'particles', 'painting', 'paintings', 'gui', 'icon', 'effect'],
};
const AI_TEXTURE_CATEGORY_ALIASES = Object.freeze(Object.fromEntries(
  Object.entries(ALIASES).flatMap(([category, words]) => words.map((word) => [word, category])),
));

const CATEGORY_HINT = ' Use block for a block face, item for anything that sits in the inventory such as a sword, tool, food or ingredient, entity for a mob skin, armor for an armor layer or trim, and other for particles, paintings and icons.';

// The category, or null.
export function aiTextureCategoryArg(value) {
  if (typeof value !== 'string') return null;
  const word = value.trim().toLowerCase().replace(/[\s-]+/g, '_').replace(/_?textures?$/, '');
  if (AI_TEXTURE_CATEGORIES.includes(word)) return word;
  return Object.hasOwn(AI_TEXTURE_CATEGORY_ALIASES, word) ? AI_TEXTURE_CATEGORY_ALIASES[word] : null;
}

export function aiTextureCategoryError(value) {
  const asked = typeof value === 'string' ? value.trim().slice(0, 32) : '';
  return (asked === '' ? 'category is required.' : `"${asked}" is not a texture category.`) + CATEGORY_HINT;
}

// {source} or {error}.
export function aiTextureSourceArg(value) {
  if (value === undefined || value === null || value === '') return { source: 'vanilla' };
  const source = typeof value === 'string' ? value.trim().toLowerCase() : null;
  if (source !== null && AI_TEXTURE_SOURCES.includes(source)) return { source };
  return {
    error: `"${String(value).slice(0, 32)}" is not a texture source. Use vanilla for the Pixel Perfection pack, recomended for CC0 textures, alexsmobs for Alex's Mobs or spartanweaponry for Spartan Weaponry.`,
  };
}

export function aiModelSourceArg(value) {
  const source = typeof value === 'string' ? value.trim().toLowerCase() : '';
  if (AI_MODEL_SOURCES.includes(source)) return { source };
  return { error: "source is required. Use alexsmobs for Alex's Mobs or spartanweaponry for Spartan Weaponry." };
}

// {name} or {error}.
export function aiNewTextureNameArg(value) {
  const name = typeof value === 'string' ? value.trim().toLowerCase() : '';
  if (AI_TEXTURE_NAME.test(name)) return { name };
  return { error: 'The name must start with a lowercase letter and use only lowercase letters, digits and underscores.' };
}

// The limit to send, or undefined for none.
export function aiSearchLimitArg(value) {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  if (!Number.isFinite(number) || number < 1) return undefined;
  return Math.min(AI_TEXTURE_SEARCH_LIMIT, Math.round(number));
}

export const aiQueryArg = (value) => (typeof value === 'string' ? value.trim() : '');

// The source whose licence an asset path needs staged, or null.
export function aiLicenceSourceOf(path) {
  const first = String(path ?? '').split('/')[0];
  return Object.hasOwn(AI_MOD_LICENSES, first) ? first : null;
}

// Where a model's texture lands: {category, rest} from a path such as
// "alexsmobs/textures/item/banana_peel.png", or null when it names no
// category after a "textures" segment.
export function aiModelTexturePlace(texturePath) {
  if (typeof texturePath !== 'string') return null;
  const segments = texturePath.split('/');
  const at = segments.indexOf('textures');
  if (at < 0 || segments.length - at - 1 < 2) return null;
  const category = segments[at + 1];
  if (!AI_TEXTURE_CATEGORIES.includes(category)) return null;
  const rest = segments.slice(at + 2).join('/').replace(/\.png$/i, '');
  return rest === '' ? null : { category, rest };
}

// The texture name of a model's later texture: "{name}_{key}", the key made
// safe for a name (or, when empty, the count placed so far).
export function aiModelTextureName(name, key, placed) {
  const raw = typeof key === 'string' && key !== '' ? key : typeof key === 'number' ? String(key) : String(placed);
  return `${name}_${raw.replace(/[^A-Za-z0-9_]/g, '_').toLowerCase()}`;
}

// An edit's `applied` merged into the earlier list by id: earlier ids keep
// their place, a new entry replaces the one with its id, unseen ids follow.
function aiMergeApplied(earlier, added) {
  const out = Array.isArray(earlier) ? earlier.slice() : [];
  for (const entry of Array.isArray(added) ? added : []) {
    const at = out.findIndex((old) => old?.id !== undefined && old?.id === entry?.id);
    if (at >= 0) out[at] = entry;
    else out.push(entry);
  }
  return out;
}

// The record an edit leaves: the earlier sample kept when it had one.
export function aiEditedRecord(earlier, applied) {
  const record = {};
  if (earlier && typeof earlier === 'object' && typeof earlier.sample_path === 'string' && earlier.sample_path !== '') {
    record.sample_path = earlier.sample_path;
  }
  record.applied = aiMergeApplied(earlier && typeof earlier === 'object' ? earlier.applied : [], applied);
  return record;
}

// A search's result with as many of the service's entries as fit under the
// tool-result cap; a list cut short says so.
export function aiBoundedResults(head, results, maxBytes = AI_MAX_TOOL_RESULT_BYTES) {
  let kept = results.slice();
  const shape = (list) => (list.length < results.length
    ? { ...head, count: list.length, results: list, truncated: true }
    : { ...head, count: list.length, results: list });
  let out = shape(kept);
  while (kept.length > 0 && jsonByteLength(out) > maxBytes) {
    // Halving first keeps a huge reply from costing a pass per entry.
    const over = jsonByteLength(out) - maxBytes;
    const average = jsonByteLength(kept) / kept.length;
    const drop = Math.max(1, Math.min(kept.length, Math.floor(over / Math.max(1, average))));
    kept = kept.slice(0, kept.length - drop);
    out = shape(kept);
  }
  return out;
}

// What the service's search entries carry: a texture search entry names its
// sample in `path`; a model search entry names its model in `name` and its
// textures' paths in `textures`.
const nonEmptyText = (value) => typeof value === 'string' && value !== '';

export function aiSamplePathsOf(entry) {
  return nonEmptyText(entry?.path) ? [entry.path] : [];
}

export function aiModelNamesOf(entry) {
  return nonEmptyText(entry?.name) ? [entry.name] : [];
}

export function aiModelTexturePathsOf(entry) {
  const textures = Array.isArray(entry?.textures) ? entry.textures : [];
  return textures.map((t) => (typeof t === 'string' ? t : t?.texture_path)).filter(nonEmptyText);
}
