// What an element's fields are once defaults, stored values and the model's
// changes are laid over each other, which required fields that leaves
// unfilled, and how a form description is trimmed to fit one tool result.
// Pure functions only.
import { isPlainObject } from '../base/json-text.js';

const has = (object, key) => Object.prototype.hasOwnProperty.call(object, key);

export function materializePromptDefaults(inputs) {
  const defaults = {};
  for (const input of Array.isArray(inputs) ? inputs : []) {
    if (!input || typeof input.id !== 'string') continue;
    if (has(input, 'prompt_default')) defaults[input.id] = input.prompt_default;
    else if (has(input, 'default')) defaults[input.id] = input.default;
  }
  return defaults;
}

export function buildEffectiveCreateFields(inputs, supplied) {
  return { ...materializePromptDefaults(inputs), ...(isPlainObject(supplied) ? supplied : {}) };
}

export function buildEffectiveUpdateFields(inputs, stored, patch) {
  return {
    ...materializePromptDefaults(inputs),
    ...(isPlainObject(stored) ? stored : {}),
    ...(isPlainObject(patch) ? patch : {}),
  };
}

export function requiredWhenMatches(requiredWhen, fields) {
  if (!isPlainObject(requiredWhen)) return false;
  const values = isPlainObject(fields) ? fields : {};
  return Object.keys(requiredWhen).every((key) => has(values, key) && values[key] === requiredWhen[key]);
}

export function isMissingElementValue(fields, id) {
  if (!isPlainObject(fields) || !has(fields, id)) return true;
  const value = fields[id];
  return value === null || value === undefined || (typeof value === 'string' && value.trim() === '');
}

export const TEXTURE_TYPES = new Set(['texture', 'block_texture']);

// The texture names a stored value holds: one name, or the six-face object
// the block form saves (faces left empty hold none).
function textureNamesOf(value) {
  if (typeof value === 'string' || typeof value === 'number') {
    const name = String(value).trim();
    return name === '' ? [] : [name];
  }
  if (!isPlainObject(value)) return [];
  const names = Object.values(value).filter((face) => typeof face === 'string').map((face) => face.trim()).filter((face) => face !== '');
  return [...new Set(names)];
}

// `checkTextures`, when given, names the only fields whose textures are
// tested: a stored texture that a change leaves alone was checked when it
// was set, and the user may have set it in a way the assistant cannot.
export async function validateElementRequirements(inputs, fields, { isSettable, validateTexture, checkTextures } = {}) {
  const settable = (input) => (typeof isSettable === 'function' ? isSettable(input) : true);
  const list = (Array.isArray(inputs) ? inputs : []).filter((input) => input && settable(input));
  const required = (input) => input.required === true || requiredWhenMatches(input.required_when, fields);
  const unset = (input) => isMissingElementValue(fields, input.id)
    || (TEXTURE_TYPES.has(input.type) && textureNamesOf(fields[input.id]).length === 0);
  const missing = list.filter((input) => required(input) && unset(input)).map((input) => input.id);
  const invalid = [];
  if (typeof validateTexture === 'function') {
    const checked = checkTextures === undefined ? null : new Set(checkTextures);
    for (const input of list) {
      if (!TEXTURE_TYPES.has(input.type) || unset(input)) continue;
      if (!required(input) && !has(fields, input.id)) continue;
      if (checked && !checked.has(input.id)) continue;
      for (const name of textureNamesOf(fields[input.id])) {
        const result = await validateTexture(input, name);
        if (result?.error) {
          invalid.push({ id: input.id, error: result.error });
          break;
        }
      }
    }
  }
  return { missing, invalid };
}

const DESCRIPTION_LIMITS = [160, 100, 60, 0];

export function fitElementSchema(result, largest) {
  const size = (value) => JSON.stringify(value).length;
  let copy = { ...result, fields: (Array.isArray(result?.fields) ? result.fields : []).map((field) => ({ ...field })) };
  if (size(copy) <= largest) return copy;
  for (const field of copy.fields) delete field.example;
  if (size(copy) <= largest) return copy;
  for (const limit of DESCRIPTION_LIMITS) {
    copy = { ...copy, fields: copy.fields.map((field) => {
      const next = { ...field };
      if (typeof next.description === 'string') {
        if (limit === 0) delete next.description;
        else next.description = Array.from(next.description).slice(0, limit).join('');
      }
      return next;
    }) };
    if (size(copy) <= largest) return copy;
  }
  return copy;
}
