// Recipes live in the page as one RecipeValue {type, shapeless, slots} and in
// the engine as flat fields (recipeType, recipeShapeless, recipeSlots and one
// stack field per role). Saving expands the one into the other; editing a
// stored recipe rebuilds it. Both the element window and the assistant's
// tools go through these two functions, so the engine sees one shape whoever
// made the recipe. No DOM here.
import { isPlainObject } from './json-text.js';

export const RECIPE_TYPE_TO_BACKEND = Object.freeze({
  crafting: 'Crafting',
  smelting: 'Smelting',
  brewing: 'Brewing',
  blasting: 'Blasting',
  smoking: 'Smoking',
  stonecutting: 'Stone cutting',
  campfire: 'Campfire cooking',
  smithing: 'Smithing',
});

export const RECIPE_STACK_FIELDS = Object.freeze([
  'recipeReturnStack',
  'smeltingInputStack', 'smeltingReturnStack',
  'blastingInputStack', 'blastingReturnStack',
  'smokingInputStack', 'smokingReturnStack',
  'stoneCuttingInputStack', 'stoneCuttingReturnStack',
  'campfireCookingInputStack', 'campfireCookingReturnStack',
  'smithingInputStack', 'smithingInputAdditionStack', 'smithingInputTemplateStack', 'smithingReturnStack',
  'brewingInputStack', 'brewingIngredientStack', 'brewingReturnStack',
]);

// A slot is {caption, field?, locked?, mirrors?}. A slot without a field is
// never stored; `mirrors` names the slot whose item it shows (the second and
// third potion show the first one, since the engine brews all three from it).
const cooking = (prefix) => Object.freeze([
  Object.freeze({ caption: 'Input', field: `${prefix}InputStack` }),
  Object.freeze({ caption: 'Fuel', locked: true }),
  Object.freeze({ caption: 'Output', field: `${prefix}ReturnStack` }),
]);

const CRAFTING_SLOTS = Object.freeze([
  ...Array.from({ length: 9 }, (_, cell) => Object.freeze({ caption: '', grid: cell })),
  Object.freeze({ caption: 'Output', field: 'recipeReturnStack' }),
]);

export const RECIPE_TYPES = Object.freeze([
  Object.freeze({ key: 'crafting', label: 'Crafting', slots: CRAFTING_SLOTS }),
  Object.freeze({ key: 'smelting', label: 'Smelting', slots: cooking('smelting') }),
  Object.freeze({
    key: 'brewing',
    label: 'Brewing',
    slots: Object.freeze([
      Object.freeze({ caption: 'Potion', field: 'brewingInputStack' }),
      Object.freeze({ caption: 'Potion', locked: true, mirrors: 0 }),
      Object.freeze({ caption: 'Potion', locked: true, mirrors: 0 }),
      Object.freeze({ caption: 'Ingredient', field: 'brewingIngredientStack' }),
      Object.freeze({ caption: 'Output', field: 'brewingReturnStack' }),
    ]),
  }),
  Object.freeze({ key: 'blasting', label: 'Blasting', slots: cooking('blasting') }),
  Object.freeze({ key: 'smoking', label: 'Smoking', slots: cooking('smoking') }),
  Object.freeze({
    key: 'stonecutting',
    label: 'Stone Cutting',
    slots: Object.freeze([
      Object.freeze({ caption: 'Input', field: 'stoneCuttingInputStack' }),
      Object.freeze({ caption: 'Output', field: 'stoneCuttingReturnStack' }),
    ]),
  }),
  Object.freeze({ key: 'campfire', label: 'Campfire Cooking', slots: cooking('campfireCooking') }),
  Object.freeze({
    key: 'smithing',
    label: 'Smithing',
    slots: Object.freeze([
      Object.freeze({ caption: '1st Item', field: 'smithingInputStack' }),
      Object.freeze({ caption: '2nd Item', field: 'smithingInputAdditionStack' }),
      Object.freeze({ caption: 'Result', field: 'smithingReturnStack' }),
    ]),
  }),
]);

export function recipeTypeOf(key) {
  const wanted = String(key ?? '').toLowerCase();
  return RECIPE_TYPES.find((type) => type.key === wanted) ?? RECIPE_TYPES[0];
}


// An item reference as the engine wants it: a plain name.
export function itemName(value) {
  if (value === null || value === undefined) return '';
  if (isPlainObject(value)) return value.value === undefined || value.value === null ? '' : String(value.value);
  return String(value);
}

function parseRecipeValue(raw) {
  if (typeof raw !== 'string') return raw;
  try {
    return JSON.parse(raw);
  } catch {
    return null;
  }
}

function holdsRecipe(fields) {
  if (fields.recipeData !== undefined && fields.recipeData !== null) return true;
  if ('recipeType' in fields || 'recipeSlots' in fields) return true;
  return RECIPE_STACK_FIELDS.some((field) => field in fields);
}

export function expandRecipeFields(fields) {
  if (!isPlainObject(fields)) return fields;
  if (!holdsRecipe(fields)) return fields;
  const copy = { ...fields };
  for (const field of RECIPE_STACK_FIELDS) {
    if (field in copy) copy[field] = itemName(copy[field]);
  }
  if (Array.isArray(copy.recipeSlots)) copy.recipeSlots = copy.recipeSlots.map(itemName);
  if (!('recipeData' in copy)) return copy;

  const value = parseRecipeValue(copy.recipeData);
  delete copy.recipeData;
  if (!isPlainObject(value)) return copy;

  for (const field of RECIPE_STACK_FIELDS) delete copy[field];
  delete copy.recipeSlots;

  const key = value.type === undefined || value.type === null ? 'crafting' : String(value.type).toLowerCase();
  const type = RECIPE_TYPES.find((entry) => entry.key === key);
  copy.recipeType = type ? RECIPE_TYPE_TO_BACKEND[type.key] : 'Crafting';
  const layout = type ?? RECIPE_TYPES[0];
  copy.recipeShapeless = layout.key === 'crafting' ? Boolean(value.shapeless) : false;

  const slots = Array.isArray(value.slots) ? value.slots : [];
  if (layout.key === 'crafting') copy.recipeSlots = Array.from({ length: 9 }, (_, cell) => itemName(slots[cell]));
  layout.slots.forEach((slot, position) => {
    if (slot.field) copy[slot.field] = itemName(slots[position]);
  });
  return copy;
}

export function recipeFieldsToData(stored) {
  const fields = isPlainObject(stored) ? stored : {};
  const key = Object.keys(RECIPE_TYPE_TO_BACKEND).find((k) => RECIPE_TYPE_TO_BACKEND[k] === fields.recipeType) ?? 'crafting';
  const layout = recipeTypeOf(key);
  const stack = (name) => (name === '' ? null : { value: name });
  const grid = Array.isArray(fields.recipeSlots) ? fields.recipeSlots : [];
  const slots = layout.slots.map((slot) => {
    if (slot.grid !== undefined) return stack(itemName(grid[slot.grid]));
    return slot.field ? stack(itemName(fields[slot.field])) : null;
  });
  return { type: layout.key, shapeless: Boolean(fields.recipeShapeless), slots };
}
