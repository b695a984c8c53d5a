// How each control of the element forms reads, shows and hands over its
// value, kept apart from the DOM so the rules can be checked case by case.

import { isPlainObject } from '../base/json-text.js';
import { expandRecipeFields } from '../base/recipe-fields.js';

// The stored field wins when present and not null; else the schema default.
export function startingValueOf(input, storedFields) {
  const id = input?.id;
  if (storedFields && typeof storedFields === 'object' && id !== undefined
      && Object.prototype.hasOwnProperty.call(storedFields, id)
      && storedFields[id] !== null && storedFields[id] !== undefined) {
    return storedFields[id];
  }
  return input?.default;
}

// Text that is blank, or does not read as a finite number, is no number. (A
// bare Number('') would be 0, which would let an emptied field pass as zero.)
function readNumber(text) {
  if (typeof text === 'number') return Number.isFinite(text) ? text : NaN;
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return NaN;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : NaN;
}

// A stepper shows at most six places: past them a stored number holds only
// the leftovers of binary fractions (0.1 + 0.2, or a float 0.3 written out
// as 0.30000001192092896), which the user never typed.
const MAX_PLACES = 6;

const roundTo = (value, places) => {
  const rounded = Number(value.toFixed(places));
  return Object.is(rounded, -0) ? 0 : rounded;
};

// Digits after the point in the shortest text of the number once rounded to
// the places a stepper shows (1e-5 has 5, 0.30000000000000004 has 1).
function decimalPlaces(value) {
  if (!Number.isFinite(value)) return 0;
  const text = String(Math.abs(roundTo(value, MAX_PLACES)));
  const [mantissa, exponent] = text.split('e');
  const fraction = mantissa.includes('.') ? mantissa.split('.')[1].length : 0;
  const places = fraction - (exponent ? Number(exponent) : 0);
  return Math.min(MAX_PLACES, Math.max(0, places));
}

function clampNumber(value, bounds = {}) {
  let result = value;
  if (Number.isFinite(bounds.min) && result < bounds.min) result = bounds.min;
  if (Number.isFinite(bounds.max) && result > bounds.max) result = bounds.max;
  return result;
}

export function numberBounds(input, { whole = false } = {}) {
  const read = (raw) => {
    const value = readNumber(raw);
    if (!Number.isFinite(value)) return undefined;
    return whole ? Math.floor(value) : value;
  };
  return { min: read(input?.min), max: read(input?.max) };
}

// The decimal stepper keeps the precision of what it holds: a value shows
// with as many places as it has, never fewer than the step's (one), so 0.98
// stays "0.98" and a bound of 0.01 shows as "0.01" rather than "0.0".
const DECIMAL_STEP = 0.1;

function formatDecimal(value, step = DECIMAL_STEP) {
  const places = Math.max(decimalPlaces(step), decimalPlaces(value), 1);
  return roundTo(value, places).toFixed(places);
}

export function decimalStart(raw, bounds) {
  const value = readNumber(raw);
  return formatDecimal(clampNumber(Number.isFinite(value) ? value : 0, bounds));
}

export function decimalStepped(text, direction, bounds, step = DECIMAL_STEP) {
  const current = readNumber(text);
  const base = Number.isFinite(current) ? current : 0;
  const places = Math.max(decimalPlaces(step), decimalPlaces(base));
  return formatDecimal(clampNumber(roundTo(base + direction * step, places), bounds), step);
}

export function decimalChanged(text, bounds) {
  const value = readNumber(text);
  const base = Number.isFinite(value) ? value : (Number.isFinite(bounds?.min) ? bounds.min : 0);
  return formatDecimal(clampNumber(base, bounds));
}

const wholeOr = (text, bounds) => {
  const value = readNumber(text);
  if (Number.isFinite(value)) return Math.floor(value);
  return Number.isFinite(bounds?.min) ? bounds.min : 0;
};

export function integerStart(raw, bounds) {
  const value = readNumber(raw);
  return String(clampNumber(Number.isFinite(value) ? Math.floor(value) : 0, bounds));
}

export function integerStepped(text, direction, bounds) {
  return String(clampNumber(wholeOr(text, bounds) + direction, bounds));
}

export function integerChanged(text, bounds) {
  return String(clampNumber(wholeOr(text, bounds), bounds));
}

// ----- option lists -----

const asText = (value) => (value === undefined || value === null ? '' : String(value));

export function optionList(raw) {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((option) => option && typeof option === 'object')
    .map((option) => ({ value: asText(option.value), label: option.label === undefined ? asText(option.value) : asText(option.label) }));
}

// The trigger's text for a chosen value: the first option, fixed or dynamic,
// whose value reads the same as text; else the value itself.
export function chosenLabel(value, fixed, dynamic) {
  const wanted = asText(value);
  const match = [...fixed, ...dynamic].find((option) => asText(option.value) === wanted);
  return match ? match.label : wanted;
}

export function hasChosenValue(value) {
  return value !== undefined && value !== null && value !== '';
}

export function filterDropdownOptions(fixed, dynamic, search) {
  const query = asText(search).trim().toLowerCase();
  const keep = (option) => query === '' || option.label.toLowerCase().includes(query);
  const shownFixed = fixed.filter(keep);
  const shownDynamic = dynamic.filter(keep);
  const empty = shownFixed.length + shownDynamic.length === 0
    ? (query === '' ? 'No options available' : 'No results found')
    : null;
  return { fixed: shownFixed, dynamic: shownDynamic, divider: shownFixed.length > 0 && shownDynamic.length > 0, empty };
}

export function filterSoundOptions(sounds, search) {
  const query = asText(search).trim().toLowerCase();
  const showNone = query === '' || 'none'.includes(query);
  const entries = (Array.isArray(sounds) ? sounds : []).filter((sound) => query === '' || asText(sound?.label ?? sound?.value).toLowerCase().includes(query));
  return { showNone, entries, empty: !showNone && entries.length === 0 ? 'No sounds found' : null };
}

// The item list as a picker searches it: lower-cased once per opening, so a
// key walks the list with one comparison per entry, and a key that makes the
// query longer walks only the last key's matches (whatever contains the
// longer text contains the shorter). The same matches, in the same order, as
// filterItems.
export function itemSearchIndex(items) {
  const entries = (Array.isArray(items) ? items : []).map((item) => ({
    item,
    type: item?.type,
    label: asText(item?.label).toLowerCase(),
    value: asText(item?.value).toLowerCase(),
  }));
  let last = null;
  return (filter, search) => {
    const query = asText(search).trim().toLowerCase();
    const anyType = !filter || filter === 'all';
    const from = last && last.filter === filter && query.startsWith(last.query) ? last.matched : entries;
    const matched = [];
    for (const entry of from) {
      if (!anyType && entry.type !== filter) continue;
      if (query !== '' && !entry.label.includes(query) && !entry.value.includes(query)) continue;
      matched.push(entry);
    }
    last = { filter, query, matched };
    return matched.map((entry) => entry.item);
  };
}

export function filterItems(items, filter, search) {
  const query = asText(search).trim().toLowerCase();
  return (Array.isArray(items) ? items : []).filter((item) => {
    if (filter && filter !== 'all' && item?.type !== filter) return false;
    if (query === '') return true;
    return asText(item?.label).toLowerCase().includes(query) || asText(item?.value).toLowerCase().includes(query);
  });
}

// ----- texture, colour and item starting values -----

export function textureStartName(value) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'object') return '';
  return String(value);
}

const DEFAULT_COLOR = '#9cb080';

export function colorStart(value) {
  return hasChosenValue(value) ? String(value) : DEFAULT_COLOR;
}

export function itemStartText(value) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'object' && !Array.isArray(value)) {
    const picked = value.value ?? value.name;
    return picked === undefined || picked === null ? '' : String(picked);
  }
  return String(value);
}

// The block texture's starting value: one name for every face, an object
// with `texture`/`name` and a per-face `faces` map, or the six-face object
// that this form itself saves. `held` is the holder's starting text.
export function blockTextureStart(value, faces) {
  let name = '';
  let perFace = {};
  let faceObject = false;
  if (typeof value === 'string' || typeof value === 'number') {
    name = String(value);
  } else if (value && typeof value === 'object' && !Array.isArray(value)) {
    const picked = value.texture ?? value.name;
    if (typeof picked === 'string' || typeof picked === 'number') name = String(picked);
    if (value.faces && typeof value.faces === 'object') perFace = value.faces;
    else if (name === '' && faces.some((face) => typeof value[face.id] === 'string')) {
      perFace = value;
      faceObject = true;
    }
  }
  const faceNames = {};
  for (const face of faces) {
    const own = perFace[face.id];
    faceNames[face.id] = typeof own === 'string' && own !== '' ? own : name;
  }
  let held = name === '' ? null : name;
  if (faceObject && faces.some((face) => faceNames[face.id] !== '')) held = JSON.stringify(blockFaceValue(faces, faceNames));
  return { name, faceNames, held };
}

export function blockFaceValue(faces, recorded) {
  const value = {};
  for (const face of faces) value[face.id] = asText(recorded[face.id]);
  return value;
}

export const DEFAULT_FACES = Object.freeze([
  { id: 'top', label: 'Top' }, { id: 'left', label: 'Left' }, { id: 'front', label: 'Front' },
  { id: 'right', label: 'Right' }, { id: 'back', label: 'Back' }, { id: 'bottom', label: 'Bottom' },
]);

// Where each face sits in the 4 by 3 cube net (column, row).
export const FACE_NET_CELLS = Object.freeze({
  top: [2, 1], left: [1, 2], front: [2, 2], right: [3, 2], back: [4, 2], bottom: [2, 3],
});

// ----- saving over what was stored -----

function sameValue(a, b) {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameValue(a[key], b[key]));
}

// What an existing element's Save sends. The engine rewrites the whole
// element from it, so it starts from the stored fields as read; a field
// the form holds as it held it when drawn travels back exactly as stored
// (a stored 0.3 stays a number, a per-face map stays a map, fields the form
// does not show stay); a field the user changed takes the form's value; a
// field the form gave up since (a cleared item slot, the stacks of a recipe
// type no longer chosen) is left out, so the engine's default applies.
// `drawn` and `current` are the form's fields as collected then and now.
export function fieldsOverStored(stored, drawn, current) {
  const base = isPlainObject(stored) ? stored : {};
  const before = expandRecipeFields(isPlainObject(drawn) ? drawn : {});
  const now = expandRecipeFields(isPlainObject(current) ? current : {});
  const fields = { ...base };
  for (const key of Object.keys(before)) {
    if (!Object.hasOwn(now, key)) delete fields[key];
  }
  for (const [key, value] of Object.entries(now)) {
    const untouched = Object.hasOwn(before, key) && sameValue(value, before[key]);
    if (!(untouched && Object.hasOwn(base, key))) fields[key] = value;
  }
  return fields;
}
