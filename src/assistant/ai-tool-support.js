// What the assistant's project tools share: reading the model's loose
// arguments, the session check after every wait, the console line of a
// change, and the one field coercion wired to the page's own lists.
import { requireProjectSession, sessionArgs, uncertainMutationError } from '../base/project-session.js';
import { invoke as invokeCommand } from '../base/shell.js';
import { markAiTargetsDirty } from './ai-resources.js';
import { appendConsoleMessage, consoleWindowId } from '../console/console.js';
import { elementRegistry, resourceRegistry } from '../base/registries.js';
import { activeSubWindows } from '../frame/window-frame.js';
import { loadSharedItemsList } from '../forms/item-picker.js';
import { loadSoundVocabulary } from '../forms/texture-inputs.js';
import { AI_NO_PROJECT_ERROR, AI_TOOL_LIST_LIMIT } from '../base/ai-constants.js';
import { createAiFieldCoercion } from './ai-field-coercion.js';
import { aiDropdownOptions, aiElementTypeEntry, aiLoadElementConfig } from './ai-vocabulary.js';

// A failed write that may still have happened is marked with
// uncertainMutationError: the turn reloads that part of the workspace.
export { sessionArgs, uncertainMutationError };

export const isMissing = (value) => value === undefined || value === null || value === '';

// A text argument, trimmed; anything else counts as missing.
export const textArg = (value) => (typeof value === 'string' ? value.trim() : '');

// An argument that should be an object or a list may come as its JSON text.
// Gives {value} or {invalid: true} for text that does not parse.
export function jsonArg(value) {
  if (typeof value !== 'string') return { value };
  try {
    return { value: JSON.parse(value) };
  } catch {
    return { invalid: true };
  }
}

export const upperFirst = (text) => (text ? text.charAt(0).toUpperCase() + text.slice(1) : text);

export function errorMessageOf(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string') return error.message;
  return String(error ?? '');
}

export function requireSession(project) {
  requireProjectSession(project);
  return project;
}

export function noProject(project) {
  return !project?.modid ? { error: AI_NO_PROJECT_ERROR } : null;
}

export function invoke(command, args) {
  return invokeCommand(command, args);
}

export async function markTargetsDirty(project) {
  try {
    await markAiTargetsDirty(project);
  } catch (error) {
    console.warn('[assistant] the other build targets could not be marked:', error);
  }
}

export function consoleLine(message, kind = 'stdout') {
  appendConsoleMessage(consoleWindowId, message, kind);
}

export function openWindowOf(name) {
  const lower = String(name).toLowerCase();
  return activeSubWindows.find((record) => String(record?.existingElement?.name ?? '').toLowerCase() === lower) ?? null;
}

const registryNames = () => elementRegistry.slice(0, AI_TOOL_LIST_LIMIT).map((element) => element.name);

export function aiResolveElement(name) {
  const wanted = textArg(name).toLowerCase();
  if (wanted === '') return null;
  return elementRegistry.find((element) => String(element.name).toLowerCase() === wanted) ?? null;
}

export function aiUnknownElement(name) {
  const given = textArg(name);
  return {
    error: given === '' ? 'An element name is required.' : `No element named ${given} exists in this project.`,
    existing_elements: registryNames(),
  };
}

// Value text of a stored or coerced value, as the chips and reviews show it.
export function aiFieldValueText(value) {
  if (value === undefined || value === null) return '';
  if (typeof value === 'boolean') return value ? 'true' : 'false';
  if (typeof value === 'number') return String(value);
  if (typeof value === 'string') return value.trim();
  try {
    return JSON.stringify(value) ?? '';
  } catch {
    return '';
  }
}

function customElementEntries() {
  return elementRegistry
    .filter((element) => element.type === 'code' || element.type === 'procedure')
    .map((element) => ({ value: element.name, label: `${element.name} (${element.type === 'code' ? 'custom element' : 'procedure'})` }));
}

async function soundEntries() {
  try {
    return await loadSoundVocabulary();
  } catch {
    throw new Error('The sound list could not be read.');
  }
}

async function aiFieldOptions(elementType, field) {
  const entry = aiElementTypeEntry(elementType);
  if (!entry) throw new Error('element_type is not a supported element type');
  const config = await aiLoadElementConfig(entry.name);
  const id = textArg(field);
  if (id === '') throw new Error('field is required, and it is the id of the field from get_element_schema');
  const inputs = Array.isArray(config.inputs) ? config.inputs : [];
  const input = inputs.find((i) => i.id === id) ?? inputs.find((i) => String(i.id).toLowerCase() === id.toLowerCase());
  if (!input) throw new Error(`${id} is not a field of ${textArg(elementType)}`);
  if (input.type !== 'dropdown') throw new Error(`${input.id} is a ${input.type} field, so it has no options to search. Only a dropdown does.`);
  const options = aiDropdownOptions(input);
  if (options.length === 0) throw new Error(`${input.id} has no options to search.`);
  return options.map((option) => ({ value: option.value, label: option.label }));
}

export const aiCoercion = createAiFieldCoercion({
  item: () => loadSharedItemsList(),
  sound: () => soundEntries(),
  customElements: () => customElementEntries(),
  textures: () => resourceRegistry.textures.map((texture) => ({ value: texture.name, type: texture.type })),
  fieldOptions: (elementType, field) => aiFieldOptions(elementType, field),
  dropdownOptions: (input) => aiDropdownOptions(input),
});
