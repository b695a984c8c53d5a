// The recipe an item-like element can bring along in its own creation call:
// which element types may carry one, the recipe object with its output
// pointing back at the host, and a free name for the recipe element.
import { isPlainObject } from '../base/json-text.js';

const AI_RECIPE_HOST_TYPES = Object.freeze(['item', 'tool', 'armor', 'block', 'plant', 'ranged_item', 'potion_item', 'music_disc']);

const MAX_SUFFIX = 999;

const isMissing = (value) => value === undefined || value === null || value === '';

export function isRecipeHostType(elementType) {
  const key = String(elementType ?? '').trim().toLowerCase().replace(/[\s-]+/g, '_');
  return AI_RECIPE_HOST_TYPES.includes(key);
}

export function buildHostRecipePayload(recipe, hostName) {
  let value = recipe;
  if (typeof recipe === 'string') {
    const text = recipe.trim();
    if (text === '') return { error: 'recipe_json is empty' };
    try {
      value = JSON.parse(text);
    } catch {
      return { error: 'recipe_json must be a JSON object describing the recipe' };
    }
  }
  if (!isPlainObject(value)) return { error: 'recipe_json must be a JSON object describing the recipe' };
  const copy = { ...value };
  if (isMissing(copy.output) && isMissing(copy.result)) copy.output = `CUSTOM:${hostName}`;
  return { value: copy };
}

export function uniqueRecipeName(hostName, existingNames) {
  const taken = new Set((Array.isArray(existingNames) ? existingNames : []).map((name) => String(name).toLowerCase()));
  const base = `${hostName}Recipe`;
  if (!taken.has(base.toLowerCase())) return base;
  for (let suffix = 2; suffix <= MAX_SUFFIX; suffix += 1) {
    const candidate = `${base}${suffix}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
  return base;
}
