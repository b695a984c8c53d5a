// The element types the assistant may touch and how their names are
// written, the forms it reads them through, and the options of a dropdown
// as the assistant sees them. No page access beyond fetching the page's own
// form files.
import { AI_SETTABLE_FIELD_TYPES } from '../base/ai-constants.js';
import {
  assistantElementKey,
  elementFormFile,
  findModElementByAssistantKey,
  findModElementByType,
} from '../base/element-types.js';
import { dropdownDynamicProviders } from '../base/registries.js';
import { fetchJsonAsset } from '../base/json-text.js';

const SETTABLE = new Set(AI_SETTABLE_FIELD_TYPES);

// "Creative Tab", "creative-tab" and " creative_tab " all name creative_tab;
// a type outside the assistant's list is none, whatever the model was told.
export function aiElementTypeEntry(type) {
  if (typeof type !== 'string') return null;
  return findModElementByAssistantKey(type.trim().toLowerCase().replace(/[\s-]+/g, '_'));
}

// The assistant key of a listed element, or "" when it has none.
export function aiElementTypeKey(backendType, subtype) {
  const entry = findModElementByType(backendType, subtype);
  return entry ? assistantElementKey(entry.name) : '';
}

// Forms read for the assistant, by file, until the user signs out.
const aiSchemaCache = new Map();

export function clearAiSchemaCache() {
  aiSchemaCache.clear();
}

export async function aiLoadElementConfig(displayName, fetchImpl = globalThis.fetch) {
  const file = elementFormFile(displayName);
  if (file === null) throw new Error(`No editable fields are available for ${displayName}.`);
  if (aiSchemaCache.has(file)) return aiSchemaCache.get(file);
  let config;
  try {
    config = await fetchJsonAsset(file, fetchImpl);
  } catch {
    throw new Error(`No editable fields are available for ${displayName}.`);
  }
  if (!config || typeof config !== 'object' || !Array.isArray(config.inputs)) {
    throw new Error(`The ${displayName} schema is unreadable.`);
  }
  aiSchemaCache.set(file, config);
  return config;
}

export function aiFieldSettable(input) {
  return SETTABLE.has(input?.type);
}

// The input's fixed options, then those its provider gives for the project
// right now, so the project's own tabs, biomes, models and code elements are
// valid options beside the fixed ones.
export function aiDropdownOptions(input, providers = dropdownDynamicProviders) {
  const options = Array.isArray(input?.options) ? [...input.options] : [];
  const provider = typeof input?.dynamic === 'string' && Object.hasOwn(providers, input.dynamic) ? providers[input.dynamic] : null;
  if (typeof provider === 'function') {
    const extra = provider();
    if (Array.isArray(extra)) options.push(...extra);
  }
  return options;
}
