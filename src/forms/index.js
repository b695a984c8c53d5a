// Element forms: the window's form area `inputs-grid-{id}` filled from the
// element type's schema, one card per input, each control handing its value
// over by the value contract (data-field-id, data-field-value,
// data-required).
//
// The form tells its window whether it may be saved (editor/read-state.js):
// "loading" while it is being read and built, "ready" once it holds the
// element (with the stored fields it read), "failed" when the stored element
// could not be read. Only "ready" may be saved: a form built from defaults
// would write them over the stored element.

import { announceReadState, READ_STATE, readFailureBox, storedFieldsOf } from '../base/read-state.js';
import { NO_WINDOW, el, formContext } from './context.js';
import { sessionArgs } from '../base/project-session.js';
import { parseJsonText } from '../base/json-text.js';
import { renderBlockTextureInput } from './block-texture.js';
import { renderBoundingBoxInput } from './bbox-input.js';
import {
  renderCheckboxInput,
  renderDecimalInput,
  renderIntegerInput,
  renderTextareaInput,
  renderTextboxInput,
} from './controls.js';
import { renderDropdownInput } from './dropdown.js';
import { forgetSharedItemsCache, renderItemSelectorInput } from './item-picker.js';
import { renderRecipeInput } from './recipe-input.js';
import { recipeFieldsToData } from '../base/recipe-fields.js';
import { forgetSoundVocabulary, renderColorInput, renderSoundInput, renderTextureInput } from './texture-inputs.js';
import { startingValueOf } from './values.js';
import { elementFormFile } from '../base/element-types.js';

export { installForms, overrideFormServices } from './context.js';
export { closeAllDropdowns, renderDropdownInput } from './dropdown.js';
export { render3DCubePreview, renderBlockTextureInput } from './block-texture.js';
export { runningPreviewLoops } from './spin-scene.js';
export {
  renderCheckboxInput, renderDecimalInput, renderIntegerInput, renderTextareaInput, renderTextboxInput,
} from './controls.js';
export {
  fetchTextureDataUrl, loadPreviewIntoSlot, loadSoundVocabulary, openTextureSelector,
  renderColorInput, renderSoundInput, renderTextureInput,
} from './texture-inputs.js';
export {
  closeSharedItemSelector, isItemSelectorOpen, loadSharedItemsList, openSharedItemSelector, renderItemSelectorInput,
} from './item-picker.js';
export { renderRecipeInput } from './recipe-input.js';
export { renderBoundingBoxInput } from './bbox-input.js';
export {
  RECIPE_STACK_FIELDS, RECIPE_TYPE_TO_BACKEND, expandRecipeFields, recipeFieldsToData,
} from '../base/recipe-fields.js';

// The cached item and sound lists, for the settings' "Clear caches".
export function clearFormCaches() {
  forgetSharedItemsCache();
  forgetSoundVocabulary();
}

export const FORM_STATE = READ_STATE;

const CARD_CLASSES = {
  block_texture: ['input-card-block-texture'],
  dropdown: ['input-card-dropdown'],
  custom_element_selector: ['input-card-custom-element-selector', 'input-card-dropdown'],
  checkbox: ['input-card-checkbox'],
  textbox: ['input-card-textbox'],
  textarea: ['input-card-textarea'],
  decimal: ['input-card-decimal'],
  integer: ['input-card-integer'],
  texture: ['input-card-texture'],
  color: ['input-card-color'],
  sound: ['input-card-sound'],
  recipe: ['input-card-recipe'],
  bounding_box: ['input-card-bbox'],
  item_selector: ['input-card-item-selector'],
};

function buildControl(input, windowId, session, formWindow) {
  switch (input.type) {
    case 'block_texture': return renderBlockTextureInput(input, windowId, session, formWindow);
    case 'dropdown': return renderDropdownInput(input, formWindow);
    case 'custom_element_selector':
      return renderDropdownInput({ ...input, searchable: true, dynamic: 'custom_elements', options: [] }, formWindow);
    case 'checkbox': return renderCheckboxInput(input);
    case 'textbox': return renderTextboxInput(input, formWindow);
    case 'textarea': return renderTextareaInput(input);
    case 'decimal': return renderDecimalInput(input);
    case 'integer': return renderIntegerInput(input);
    case 'texture': return renderTextureInput(input, session, formWindow);
    case 'color': return renderColorInput(input);
    case 'sound': return renderSoundInput(input, windowId);
    case 'recipe': return renderRecipeInput(input, windowId);
    case 'bounding_box': return renderBoundingBoxInput(input, formWindow);
    case 'item_selector': return renderItemSelectorInput(input, formWindow);
    default: return el('div', 'input-type-unknown', `Input type: ${input.type}`);
  }
}

export function buildInputCard(input, windowId, session, storedFields, formWindow = NO_WINDOW) {
  const card = el('div', 'input-card');
  for (const name of CARD_CLASSES[input.type] ?? []) card.classList.add(name);
  const header = el('div', 'input-card-header');
  const title = el('span', 'input-card-title', input.label ?? input.id);
  header.appendChild(title);
  if (input.required === true) title.appendChild(el('span', 'required-asterisk', ' *'));
  card.appendChild(header);
  let start = startingValueOf(input, storedFields);
  if (input.type === 'recipe' && storedFields && 'recipeType' in storedFields) start = recipeFieldsToData(storedFields);
  card.appendChild(buildControl({ ...input, default: start }, windowId, session, formWindow));
  return card;
}

// For the window's Save: true only once the form holds the element.
export function formMaySave(windowId) {
  const grid = document.getElementById(`inputs-grid-${windowId}`);
  return Boolean(grid) && grid.dataset.formState === FORM_STATE.READY;
}

// A path that names no file is answered with the main page's markup, not
// with a failure: markup means the form file is missing, whereas a JSON file
// that does not parse is a broken one. Gives {schema}, {missing} or {error}.
async function readFormFile(file) {
  let response;
  try {
    response = await fetch(file);
  } catch (error) {
    return { error };
  }
  if (!response.ok || /^text\/html\b/i.test(response.headers.get('content-type') ?? '')) return { missing: true };
  try {
    return { schema: parseJsonText(await response.text()) };
  } catch (error) {
    return { error: new Error(`${file}: not JSON (${error.message})`) };
  }
}

// `formWindow`: what the controls need of their window ({checkRequired,
// disposables}, as NO_WINDOW).
export async function loadElementInputs(displayName, windowId, element, session, formWindow = NO_WINDOW) {
  const forms = formContext();
  const grid = document.getElementById(`inputs-grid-${windowId}`);
  if (!grid || !forms.isCurrent(session)) return;
  grid.classList.add('inputs-grid');
  const stillOpen = () => grid.isConnected && forms.isCurrent(session);
  const host = grid.closest('.subwindow-body') ?? grid.parentElement ?? grid;
  const editing = Boolean(element && element.name);
  announceReadState(grid, FORM_STATE.LOADING);
  const token = forms.beginLoading(host, editing ? 'Loading element…' : 'Preparing element…');
  try {
    const file = elementFormFile(displayName);
    let stored = null;
    if (editing) {
      try {
        const answer = await forms.invoke('get_element', sessionArgs(session, { name: element.name }));
        if (!stillOpen()) return;
        stored = storedFieldsOf(answer);
      } catch (error) {
        if (!stillOpen()) return;
        console.warn('Failed to load element fields:', error);
        grid.replaceChildren(readFailureBox(error, () => loadElementInputs(displayName, windowId, element, session, formWindow)));
        announceReadState(grid, FORM_STATE.FAILED);
        return;
      }
    }

    // A kind without a form file shows the Name field alone, and so does a
    // form file that cannot be read.
    let schema = null;
    if (file !== null) {
      const read = await readFormFile(file);
      if (!stillOpen()) return;
      if (read.missing) console.warn(`No config found for ${displayName} (tried ${file})`);
      else if (read.error) console.error(`Failed to load inputs for ${displayName}:`, read.error);
      else schema = read.schema;
    }
    if (!stillOpen()) return;
    if (schema === null) {
      grid.replaceChildren();
      announceReadState(grid, FORM_STATE.READY, stored);
      return;
    }
    grid.replaceChildren();
    try {
      if (!Array.isArray(schema.inputs)) throw new Error(`${file} has no inputs list`);
      for (const input of schema.inputs) {
        if (!input || typeof input !== 'object') continue;
        grid.appendChild(buildInputCard(input, windowId, session, stored, formWindow));
      }
      announceReadState(grid, FORM_STATE.READY, stored);
    } catch (error) {
      console.error(`Failed to load inputs for ${displayName}:`, error);
      // A half-built form of a stored element would save only part of it.
      announceReadState(grid, editing ? FORM_STATE.FAILED : FORM_STATE.READY, stored);
    }
  } finally {
    forms.endLoading(host, token);
  }
}
