// Field values from the model arrive as loose JSON: numbers as text, labels
// for values, minecraft:oak_log for oak_log, one box without its list, a grid
// as rows. Each is turned into exactly what the visual editor would have
// stored for that input, or refused with a short reason the model can act on.
//
// The lookups (the project's elements and textures, the item and sound lists,
// a form's options) come in as `sources`, so the rules here run unchanged in
// node tests and in the page.
import { aiFieldSettable } from './ai-vocabulary.js';
import {
  AI_BBOX_MAX,
  AI_BBOX_MIN,
  AI_MAX_BOXES,
  AI_MAX_FIELDS,
  AI_MAX_INLINE_OPTIONS,
  AI_MAX_SUGGESTIONS,
  AI_MAX_TEXT_FIELD_CHARS,
  AI_VALUE_KINDS,
} from '../base/ai-constants.js';
import { isPlainObject } from '../base/json-text.js';

export const AI_VALUE_KIND_LABELS = Object.freeze({
  item: 'item or block',
  sound: 'sound',
  custom_element: 'procedure or code element',
  texture: 'texture',
  field_options: 'option',
});

const AI_BBOX_KEYS = Object.freeze({
  mx: Object.freeze(['mx', 'minX', 'min_x', 'x1']),
  my: Object.freeze(['my', 'minY', 'min_y', 'y1']),
  mz: Object.freeze(['mz', 'minZ', 'min_z', 'z1']),
  Mx: Object.freeze(['Mx', 'maxX', 'max_x', 'x2']),
  My: Object.freeze(['My', 'maxY', 'max_y', 'y2']),
  Mz: Object.freeze(['Mz', 'maxZ', 'max_z', 'z2']),
});

const AI_RECIPE_LAYOUTS = Object.freeze({
  crafting: Object.freeze({ slots: Object.freeze(['1', '2', '3', '4', '5', '6', '7', '8', '9', 'output']), grid: true, locked: Object.freeze([]) }),
  smelting: Object.freeze({ slots: Object.freeze(['input', 'fuel', 'output']), grid: false, locked: Object.freeze(['fuel']) }),
  blasting: Object.freeze({ slots: Object.freeze(['input', 'fuel', 'output']), grid: false, locked: Object.freeze(['fuel']) }),
  smoking: Object.freeze({ slots: Object.freeze(['input', 'fuel', 'output']), grid: false, locked: Object.freeze(['fuel']) }),
  campfire: Object.freeze({ slots: Object.freeze(['input', 'fuel', 'output']), grid: false, locked: Object.freeze(['fuel']) }),
  brewing: Object.freeze({ slots: Object.freeze(['potion1', 'potion2', 'potion3', 'ingredient', 'output']), grid: false, locked: Object.freeze([]) }),
  stonecutting: Object.freeze({ slots: Object.freeze(['input', 'output']), grid: false, locked: Object.freeze([]) }),
  smithing: Object.freeze({ slots: Object.freeze(['item1', 'item2', 'result']), grid: false, locked: Object.freeze([]) }),
});

const asText = (value) => (value === undefined || value === null ? '' : String(value));
const joinList = (items) => items.join(', ');

export function aiValueKey(value) {
  let key = asText(value).trim().toLowerCase();
  if (key.startsWith('minecraft:')) key = key.slice('minecraft:'.length);
  return key.replace(/[\s.-]+/g, '_');
}

export function aiFindValue(vocabulary, wanted) {
  const list = Array.isArray(vocabulary) ? vocabulary : [];
  const textValue = asText(wanted).trim();
  const exact = list.find((entry) => asText(entry?.value) === textValue);
  if (exact) return exact;
  const key = aiValueKey(textValue);
  return list.find((entry) => aiValueKey(entry?.value) === key)
    ?? list.find((entry) => aiValueKey(entry?.label) === key)
    ?? null;
}

export function aiSuggestValues(vocabulary, wanted, limit = AI_MAX_SUGGESTIONS) {
  const wantedKey = aiValueKey(wanted);
  const words = wantedKey.split('_').filter((word) => word !== '');
  if (words.length === 0) return [];
  const scored = [];
  (Array.isArray(vocabulary) ? vocabulary : []).forEach((entry, order) => {
    const valueKey = aiValueKey(entry?.value);
    if (valueKey === '') return;
    const haystack = `${valueKey}_${aiValueKey(entry?.label)}`;
    let score = words.filter((word) => haystack.includes(word)).length;
    if (valueKey.startsWith(wantedKey) || wantedKey.startsWith(valueKey)) score += 2;
    if (score > 0) scored.push({ entry, score, order });
  });
  scored.sort((a, b) => b.score - a.score || asText(a.entry.value).length - asText(b.entry.value).length || a.order - b.order);
  return scored.slice(0, limit).map((item) => item.entry);
}

export function aiTextureCategory(input) {
  if (input?.type === 'block_texture') return 'block';
  return typeof input?.textureType === 'string' && input.textureType !== '' ? input.textureType : '';
}

// Numbers as the editor stores them: the shortest decimal text.
function numberText(number) {
  return String(number === 0 ? 0 : number);
}

function coerceNumber(input, value) {
  const number = value === null || value === '' ? 0 : typeof value === 'boolean' || Array.isArray(value) || isPlainObject(value) ? NaN : Number(value);
  if (!Number.isFinite(number)) return { error: 'expected a number' };
  const result = input.type === 'integer' ? Math.floor(number + 0.5) : number;
  if (input.min !== undefined && input.min !== null && input.min !== '' && result < Number(input.min)) return { error: `below the minimum ${input.min}` };
  if (input.max !== undefined && input.max !== null && input.max !== '' && result > Number(input.max)) return { error: `above the maximum ${input.max}` };
  return { value: numberText(result) };
}

function readBox(raw, index) {
  if (!isPlainObject(raw)) return { error: `box ${index} is not an object` };
  const box = {};
  for (const [corner, keys] of Object.entries(AI_BBOX_KEYS)) {
    const key = keys.find((k) => Object.prototype.hasOwnProperty.call(raw, k) && raw[k] !== null && raw[k] !== '');
    if (key === undefined) return { error: `box ${index} is missing ${corner}` };
    const number = typeof raw[key] === 'boolean' || isPlainObject(raw[key]) || Array.isArray(raw[key]) ? NaN : Number(raw[key]);
    if (!Number.isFinite(number)) return { error: `box ${index} has a ${corner} that is not a number` };
    if (number < AI_BBOX_MIN || number > AI_BBOX_MAX) {
      return { error: `box ${index} has ${corner} outside ${AI_BBOX_MIN} to ${AI_BBOX_MAX}, and one block is 0 to 16` };
    }
    box[corner] = Math.round(number * 10) / 10;
  }
  for (const axis of ['X', 'Y', 'Z']) {
    const low = box[`m${axis.toLowerCase()}`];
    const high = box[`M${axis.toLowerCase()}`];
    if (low >= high) return { error: `box ${index} has min ${axis} at or past max ${axis}, so it has no volume` };
  }
  box.subtract = raw.subtract === true || raw.subtract === 'true';
  return { value: box };
}

export function aiCoerceBoundingBox(value) {
  let parsed = value;
  if (value === null || value === undefined) return { value: '' };
  if (typeof value === 'string') {
    const textValue = value.trim();
    if (textValue === '') return { value: '' };
    try {
      parsed = JSON.parse(textValue);
    } catch {
      return { error: 'expected a JSON array of boxes, for example [{"mx":0,"my":0,"mz":0,"Mx":16,"My":8,"Mz":16}]' };
    }
  }
  if (isPlainObject(parsed)) parsed = [parsed];
  if (!Array.isArray(parsed)) return { error: 'expected a JSON array of boxes' };
  if (parsed.length === 0) return { error: 'a block needs at least one box. the whole block is mx my mz 0 and Mx My Mz 16' };
  if (parsed.length > AI_MAX_BOXES) return { error: `at most ${AI_MAX_BOXES} boxes` };
  const boxes = [];
  for (let i = 0; i < parsed.length; i += 1) {
    const read = readBox(parsed[i], i + 1);
    if (read.error) return read;
    boxes.push(read.value);
  }
  return { value: boxes };
}

function normalisedRecipeType(value) {
  return asText(value).trim().toLowerCase().replace(/[\s-]+/g, '_');
}

// The slot named like `name` in the model's object: output and result stand
// for each other, the slot's own name tried first.
function namedSlotKey(object, name) {
  const names = name === 'output' ? ['output', 'result'] : name === 'result' ? ['result', 'output'] : [name];
  return names.find((key) => Object.prototype.hasOwnProperty.call(object, key));
}

// The rules that look a value up: each gets the lookups as `sources` (see
// createAiFieldCoercion below).
async function aiValueVocab(sources, kind, context = {}) {
  switch (kind) {
    case 'item': return (await sources.item()) ?? [];
    case 'sound': return (await sources.sound()) ?? [];
    case 'custom_element': return (await sources.customElements()) ?? [];
    case 'texture': return (await sources.textures()) ?? [];
    case 'field_options': return (await sources.fieldOptions(context.elementType, context.field)) ?? [];
    default: return [];
  }
}

async function aiCoercePicker(sources, kind, value) {
  const textValue = value === null || value === undefined ? '' : asText(value).trim();
  if (textValue === '' || textValue.toLowerCase() === 'none') return { value: '' };
  const vocabulary = await aiValueVocab(sources, kind);
  const label = AI_VALUE_KIND_LABELS[kind];
  if (vocabulary.length === 0) {
    return kind === 'custom_element'
      ? { error: 'this project has no procedure or code elements yet, so there is nothing to call here' }
      : { error: `the ${label} list could not be read, so nothing was set` };
  }
  const hit = aiFindValue(vocabulary, textValue);
  if (hit) return { value: hit.value };
  const suggestions = aiSuggestValues(vocabulary, textValue).map((entry) => entry.value);
  return {
    error: `${textValue} is not a known ${label}.${suggestions.length > 0
      ? ` Did you mean ${joinList(suggestions)}?`
      : ` Call search_field_values with kind ${kind} to find the right name.`}`,
  };
}

async function aiTextureName(sources, input, name) {
  const textures = await aiValueVocab(sources, 'texture');
  const category = aiTextureCategory(input);
  const matches = textures.filter((entry) => entry.value === name);
  if (matches.length === 0) {
    const pool = category === '' ? textures : textures.filter((entry) => entry.type === category);
    const near = aiSuggestValues(pool, name).map((entry) => entry.value);
    if (near.length > 0) return { error: `that texture is not in the project. Did you mean ${joinList(near)}?` };
    if (pool.length === 0) return { error: `this project has no ${category} textures yet, so this field has to stay empty` };
    return { error: 'that texture is not in the project. Call search_field_values with kind texture to see the ones that are.' };
  }
  if (category !== '' && !matches.some((entry) => entry.type === category)) return { error: `that texture is not a ${category} texture` };
  return { value: name };
}

async function coerceTexture(sources, input, value) {
  let name;
  if (input.type === 'block_texture' && isPlainObject(value)) {
    const names = [...new Set(Object.values(value).map((face) => asText(face).trim()).filter((face) => face !== ''))];
    if (names.length !== 1) return { error: 'a block_texture takes one texture name, per-face textures are not settable here' };
    [name] = names;
  } else {
    name = isPlainObject(value) || Array.isArray(value) ? '' : asText(value).trim();
  }
  if (name === '') return { error: 'expected a texture name' };
  return aiTextureName(sources, input, name);
}

async function coerceDropdown(sources, input, value) {
  const wanted = asText(value).trim();
  // Fixed options and those of the input's provider (the project's own tabs,
  // biomes, models and code elements) are all valid.
  const listed = typeof sources.dropdownOptions === 'function' ? sources.dropdownOptions(input) : input.options;
  const options = Array.isArray(listed) ? listed : [];
  const lower = wanted.toLowerCase();
  const hit = options.find((option) => asText(option?.value).toLowerCase() === lower || asText(option?.label).toLowerCase() === lower);
  if (hit) return { value: hit.value };
  const near = aiSuggestValues(options, value).map((option) => option.value);
  if (near.length > 0) return { error: `not one of the allowed options. Did you mean ${joinList(near)}?` };
  if (options.length > AI_MAX_INLINE_OPTIONS) {
    return { error: `not one of the ${options.length} allowed options. Call search_field_values with kind field_options and field ${input.id} to see them.` };
  }
  const values = options.map((option) => (asText(option?.value) === '' ? 'an empty string for none' : asText(option.value)));
  return { error: `not one of the allowed options, which are ${joinList(values)}` };
}

async function aiRecipeSlot(sources, value) {
  let textValue;
  if (value === null || value === undefined) return { value: null };
  if (isPlainObject(value)) textValue = asText(value.value ?? value.item ?? value.id);
  else textValue = asText(value);
  textValue = textValue.trim();
  if (textValue === '' || ['none', 'air'].includes(textValue.toLowerCase())) return { value: null };
  const vocabulary = await aiValueVocab(sources, 'item');
  if (vocabulary.length === 0) return { error: 'the item list could not be read' };
  const hit = aiFindValue(vocabulary, textValue);
  if (hit) return { value: { value: hit.value, label: hit.label || hit.value } };
  const near = aiSuggestValues(vocabulary, textValue).map((entry) => entry.value);
  return {
    error: near.length > 0
      ? `${textValue} is not a known item. Did you mean ${joinList(near)}?`
      : `${textValue} is not a known item. Call search_field_values with kind item to find the right name.`,
  };
}

async function aiCoerceRecipe(sources, value) {
  let recipe = value;
  if (typeof value === 'string') {
    try {
      recipe = JSON.parse(value.trim());
    } catch {
      recipe = null;
    }
  }
  if (!isPlainObject(recipe)) return { error: 'expected a JSON object describing the recipe' };
  const type = normalisedRecipeType(recipe.type ?? recipe.recipe_type ?? 'crafting');
  const layout = Object.prototype.hasOwnProperty.call(AI_RECIPE_LAYOUTS, type) ? AI_RECIPE_LAYOUTS[type] : null;
  if (!layout) return { error: `type must be one of ${joinList(Object.keys(AI_RECIPE_LAYOUTS))}` };
  const raw = layout.slots.map(() => null);
  if (recipe.slots !== undefined && recipe.slots !== null) {
    if (!Array.isArray(recipe.slots)) return { error: 'slots must be an array' };
    if (recipe.slots.length > layout.slots.length) {
      return { error: `a ${type} recipe has ${layout.slots.length} slots, in this order: ${joinList(layout.slots)}` };
    }
    recipe.slots.forEach((slot, i) => { raw[i] = slot; });
  }
  if (layout.grid && recipe.grid !== undefined && recipe.grid !== null) {
    if (!Array.isArray(recipe.grid) || recipe.grid.length > 3) return { error: 'grid must be an array of up to 3 rows' };
    for (let r = 0; r < recipe.grid.length; r += 1) {
      const row = Array.isArray(recipe.grid[r]) ? recipe.grid[r] : [recipe.grid[r]];
      if (row.length > 3) return { error: `grid row ${r + 1} has more than 3 columns` };
      row.forEach((cell, c) => { raw[r * 3 + c] = cell; });
    }
  }
  layout.slots.forEach((name, i) => {
    const key = namedSlotKey(recipe, name);
    if (key !== undefined) raw[i] = recipe[key];
  });
  const slots = [];
  for (let i = 0; i < layout.slots.length; i += 1) {
    const name = layout.slots[i];
    const read = await aiRecipeSlot(sources, raw[i]);
    if (read.error) return { error: `slot ${name}: ${read.error}` };
    if (read.value && layout.locked.includes(name)) {
      return { error: `the ${name} slot of a ${type} recipe is not set on the recipe itself, leave it empty` };
    }
    slots.push(read.value);
  }
  // The engine brews all three potions from the first slot, and the form
  // shows the other two as copies of it: a potion given in any of them is
  // the recipe's potion, and two different ones cannot be stored.
  if (type === 'brewing') {
    const potions = slots.slice(0, 3).filter(Boolean);
    if (new Set(potions.map((potion) => potion.value)).size > 1) {
      return { error: 'a brewing recipe brews its three potions from one potion, so give that one potion as potion1' };
    }
    slots.splice(0, 3, potions[0] ?? null, null, null);
  }
  const last = layout.slots.length - 1;
  if (!slots[last]) return { error: `a ${type} recipe needs its ${layout.slots[last]} slot filled` };
  if (!slots.slice(0, last).some(Boolean)) return { error: `a ${type} recipe needs at least one input slot filled` };
  return { value: { type, shapeless: type === 'crafting' && (recipe.shapeless === true || recipe.shapeless === 'true'), slots } };
}

async function aiCoerceField(sources, input, value) {
  switch (input?.type) {
    case 'checkbox':
      if (value === true || value === 'true') return { value: true };
      if (value === false || value === 'false') return { value: false };
      return { error: 'expected true or false' };
    case 'integer':
    case 'decimal':
      return coerceNumber(input, value);
    case 'dropdown':
      return coerceDropdown(sources, input, value);
    case 'color': {
      const match = /^#?([0-9a-fA-F]{6})$/.exec(asText(value).trim());
      // The editor's colour control writes lower-case hex; a stored "#C81E1E"
      // would read as a different value from the one the form shows.
      return match ? { value: `#${match[1].toLowerCase()}` } : { error: 'expected a 6 digit hex color' };
    }
    case 'texture':
    case 'block_texture':
      return coerceTexture(sources, input, value);
    case 'textbox':
    case 'textarea': {
      const textValue = asText(value);
      return textValue.length > AI_MAX_TEXT_FIELD_CHARS ? { error: 'too long' } : { value: textValue };
    }
    case 'item_selector':
    case 'sound':
    case 'custom_element_selector':
      return aiCoercePicker(sources, AI_VALUE_KINDS[input.type], value);
    case 'bounding_box':
      return aiCoerceBoundingBox(value);
    case 'recipe':
      return aiCoerceRecipe(sources, value);
    default:
      return { error: 'unsupported field type' };
  }
}

async function aiSanitizeFields(sources, inputs, fieldsJson) {
  if (fieldsJson === undefined || fieldsJson === null || fieldsJson === '') return { fields: {}, rejected: [] };
  let parsed = fieldsJson;
  if (typeof fieldsJson === 'string') {
    try {
      parsed = JSON.parse(fieldsJson);
    } catch {
      parsed = null;
    }
  }
  if (!isPlainObject(parsed)) throw new Error('fields_json must be a JSON object.');
  const entries = Object.entries(parsed);
  if (entries.length > AI_MAX_FIELDS) throw new Error(`fields_json holds more than ${AI_MAX_FIELDS} fields.`);
  const byId = new Map();
  for (const input of Array.isArray(inputs) ? inputs : []) byId.set(input?.id, input);
  const fields = {};
  const rejected = [];
  for (const [id, value] of entries) {
    const input = byId.get(id);
    if (!input) {
      rejected.push(`${id}: unknown field`);
    } else if (!aiFieldSettable(input)) {
      rejected.push(`${id}: this field cannot be set by the assistant`);
    } else {
      const result = await aiCoerceField(sources, input, value);
      if (result.error !== undefined) rejected.push(`${id}: ${result.error}`);
      else fields[id] = result.value;
    }
  }
  return { fields, rejected };
}

// sources: item(), sound(), customElements(), textures() return entry lists
// (the sound list may throw); fieldOptions(elementType, field) returns the
// entries of a dropdown or throws the reason it cannot; dropdownOptions(input)
// gives a dropdown's fixed and provided options (its own list when absent).
export function createAiFieldCoercion(sources) {
  return Object.freeze({
    aiValueVocab: (kind, context) => aiValueVocab(sources, kind, context),
    aiCoercePicker: (kind, value) => aiCoercePicker(sources, kind, value),
    aiTextureName: (input, name) => aiTextureName(sources, input, name),
    aiRecipeSlot: (value) => aiRecipeSlot(sources, value),
    aiCoerceRecipe: (value) => aiCoerceRecipe(sources, value),
    aiCoerceField: (input, value) => aiCoerceField(sources, input, value),
    aiSanitizeFields: (inputs, fieldsJson) => aiSanitizeFields(sources, inputs, fieldsJson),
    aiCoerceBoundingBox,
  });
}
