// The assistant's tools for reading what an element type offers and for
// building elements. They create through the same path as the editor, so an
// element the assistant makes cannot be told from one the user made.
import { assistantElementKey, findModElementByType, toBackendType } from '../base/element-types.js';
import {
  createElementInBackend,
  elementRegistry,
  loadElementsForProject,
} from '../base/registries.js';
import {
  AI_BATCH_MAX,
  AI_ELEMENT_NAME,
  AI_MAX_TEXT_FIELD_CHARS,
  AI_MAX_DESCRIPTION_CHARS,
  AI_MAX_INLINE_OPTIONS,
  AI_MAX_SCHEMA_BYTES,
  AI_OPTION_SAMPLES,
  AI_SEARCH_LIMIT,
  AI_TOOL_LIST_LIMIT,
  AI_VALUE_TYPE_HELP,
} from '../base/ai-constants.js';
import {
  buildEffectiveCreateFields,
  fitElementSchema,
  TEXTURE_TYPES,
  validateElementRequirements,
} from './ai-element-validation.js';
import { AI_VALUE_KIND_LABELS, aiFindValue, aiSuggestValues, aiTextureCategory } from './ai-field-coercion.js';
import { aiBuildLootTable, lootRegistryName } from './ai-loot-table.js';
import { buildHostRecipePayload, isRecipeHostType, uniqueRecipeName } from './ai-recipe-split.js';
import {
  aiCoercion,
  aiResolveElement,
  consoleLine,
  errorMessageOf,
  isMissing,
  jsonArg,
  noProject,
  uncertainMutationError,
  requireSession,
  textArg,
  upperFirst,
} from './ai-tool-support.js';
import {
  aiDropdownOptions,
  aiElementTypeEntry,
  aiFieldSettable,
  aiLoadElementConfig,
} from './ai-vocabulary.js';
import { aiToolUpdateElement } from './ai-element-edit-tools.js';
import { isPlainObject } from '../base/json-text.js';

const UNSUPPORTED_TYPE = 'That element type is not supported.';
const BAD_NAME = 'The name must start with a letter and use only letters, digits and underscores.';
const SEARCH_KINDS = ['item', 'sound', 'custom_element', 'texture', 'field_options'];

function readableId(id) {
  return String(id)
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .replace(/[_-]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim()
    .replace(/(^|\s)(\S)/g, (_, space, first) => space + first.toUpperCase());
}

const cut = (text, limit) => Array.from(text).slice(0, limit).join('');

function searchLimit(value) {
  const number = Number(value);
  if (typeof value === 'boolean' || value === null || !Number.isFinite(number) || number < 1) return AI_SEARCH_LIMIT;
  return Math.min(AI_SEARCH_LIMIT, Math.round(number));
}

// ----- get_element_schema -----

function describeField(input, projectTabs) {
  const field = { id: input.id, type: input.type };
  if (typeof input.label === 'string' && input.label !== '' && input.label.toLowerCase() !== readableId(input.id).toLowerCase()) field.label = input.label;
  const description = typeof input.description === 'string' ? input.description.trim() : '';
  if (description !== '') {
    field.description = Array.from(description).length > AI_MAX_DESCRIPTION_CHARS ? `${cut(description, AI_MAX_DESCRIPTION_CHARS)}…` : description;
  }
  if (input.required) field.required = true;
  if (input.required_when !== undefined) field.required_when = input.required_when;
  const defaultValue = Object.prototype.hasOwnProperty.call(input, 'prompt_default') ? input.prompt_default : input.default;
  if (!isMissing(defaultValue)) field.default = defaultValue;
  const options = aiDropdownOptions(input).map((option) => option.value);
  if (options.length > 0) {
    if (options.length <= AI_MAX_INLINE_OPTIONS) field.options = options;
    else {
      field.options_count = options.length;
      field.options_sample = options.slice(0, AI_OPTION_SAMPLES);
      field.options_search = true;
    }
  }
  if (input.dynamic === 'creative_tabs' && projectTabs) field.options_note = 'the values starting CUSTOM: are creative tabs made in this project';
  if (input.min !== undefined) field.min = input.min;
  if (input.max !== undefined) field.max = input.max;
  const example = typeof input.placeholder === 'string' ? input.placeholder.trim() : '';
  if (example !== '') field.example = cut(example, AI_MAX_DESCRIPTION_CHARS);
  const category = aiTextureCategory(input);
  if (category !== '') field.texture_category = category;
  return field;
}

export async function aiToolElementSchema(args) {
  const elementType = args.element_type;
  const entry = aiElementTypeEntry(elementType);
  if (!entry) return { error: UNSUPPORTED_TYPE };
  const config = await aiLoadElementConfig(entry.name);
  const projectTabs = elementRegistry.some((element) => element.type === 'tab');
  const fields = config.inputs.filter(aiFieldSettable).map((input) => describeField(input, projectTabs));
  const result = { element_type: elementType, fields };
  const valueTypes = {};
  for (const field of fields) {
    if (AI_VALUE_TYPE_HELP[field.type] && !valueTypes[field.type]) valueTypes[field.type] = AI_VALUE_TYPE_HELP[field.type];
  }
  if (Object.keys(valueTypes).length > 0) result.value_types = valueTypes;
  if (fields.some((field) => field.type === 'custom_element_selector')) {
    const custom = elementRegistry.filter((element) => element.type === 'code' || element.type === 'procedure').map((element) => element.name);
    if (custom.length === 0) result.custom_elements_note = 'this project has no procedure or code elements, so every trigger field has to stay empty';
    else {
      result.custom_elements = custom.slice(0, AI_TOOL_LIST_LIMIT);
      if (custom.length > AI_TOOL_LIST_LIMIT) result.custom_elements_truncated = true;
    }
  }
  if (fields.some((field) => field.options_search)) {
    result.options_search_note = `A field with options_search true has too many options to list here, so it shows options_sample instead, which is only the first few. Call search_field_values with kind field_options, element_type ${elementType} and the field id to find the right one, and use a value exactly as it comes back.`;
  }
  return fitElementSchema(result, AI_MAX_SCHEMA_BYTES);
}

// ----- search_field_values -----

export async function aiToolSearchFieldValues(args) {
  const kind = textArg(args.kind).toLowerCase();
  if (!SEARCH_KINDS.includes(kind)) return { error: 'kind must be item, sound, custom_element, texture or field_options.' };
  const query = textArg(args.query);
  const limit = searchLimit(args.limit);
  if (kind === 'field_options' && (textArg(args.element_type) === '' || textArg(args.field) === '')) {
    return { error: 'kind field_options needs element_type and field, the ones get_element_schema reported.' };
  }
  let vocabulary;
  try {
    vocabulary = await aiCoercion.aiValueVocab(kind, { elementType: args.element_type, field: args.field });
  } catch (error) {
    if (kind === 'field_options') return { error: upperFirst(errorMessageOf(error)) };
    return { error: `The ${AI_VALUE_KIND_LABELS[kind]} list could not be read (${errorMessageOf(error)}).` };
  }
  if (vocabulary.length === 0) {
    if (kind === 'custom_element') return { kind, query, matches: [], note: 'this project has no procedure or code elements yet' };
    if (kind === 'texture') {
      return { kind, query, matches: [], note: 'this project has no textures yet, so make the one this field needs with find_texture_sample, texture_palette and recolor_texture' };
    }
    return { error: `The ${AI_VALUE_KIND_LABELS[kind]} list could not be read.` };
  }
  let found;
  if (query !== '') {
    found = aiSuggestValues(vocabulary, query, limit);
    const exact = aiFindValue(vocabulary, query);
    if (exact && !found.includes(exact)) found = [exact, ...found];
  } else {
    found = vocabulary.slice(0, limit);
  }
  const matches = found.slice(0, limit).map((entry) => {
    const match = { value: entry.value };
    if (entry.label !== undefined && entry.label !== null && entry.label !== '' && entry.label !== entry.value) match.label = entry.label;
    if (entry.type) match.type = entry.type;
    return match;
  });
  return { kind, query, matches, searched: vocabulary.length, truncated: matches.length >= limit };
}

// ----- create_mod_element -----

const requirementOptions = { isSettable: aiFieldSettable, validateTexture: (input, name) => aiCoercion.aiTextureName(input, name) };

async function createCompanionRecipe(recipeArg, hostName, turn, project) {
  const payload = buildHostRecipePayload(recipeArg, hostName);
  if (payload.error) return { error: payload.error };
  const recipeName = uniqueRecipeName(hostName, elementRegistry.map((element) => element.name));
  let config;
  try {
    config = await aiLoadElementConfig('Recipe');
  } catch {
    return { error: 'the recipe element type could not be loaded' };
  }
  requireSession(project);
  const { fields, rejected } = await aiCoercion.aiSanitizeFields(config.inputs, { name: recipeName, namespace: 'mod', recipeData: payload.value });
  requireSession(project);
  if (rejected.length > 0) return { error: rejected.join('; ') };
  const settable = config.inputs.filter(aiFieldSettable);
  const effective = buildEffectiveCreateFields(settable, fields);
  const { missing } = await validateElementRequirements(config.inputs, effective, { isSettable: aiFieldSettable });
  if (missing.length > 0) return { error: `recipe is missing or invalid: ${missing.join(', ')}` };
  try {
    await createElementInBackend(project.modid, 'recipe', recipeName, effective, project.folder, 'Recipe');
  } catch (error) {
    return { error: errorMessageOf(error) };
  }
  requireSession(project);
  await loadElementsForProject(project);
  requireSession(project);
  turn.addChange({
    label: '+1 Mod element',
    details: [['Name', recipeName], ['Type', 'Recipe'], ['Output', hostName], ['Project', project.modid]],
  });
  consoleLine(`✓ AI created recipe "${recipeName}" for ${hostName}`);
  return { name: recipeName };
}

export async function aiToolCreateElement(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const entry = aiElementTypeEntry(args.element_type);
  if (!entry) return { error: UNSUPPORTED_TYPE };
  const name = textArg(args.name);
  if (!AI_ELEMENT_NAME.test(name)) return { error: BAD_NAME };
  if (elementRegistry.some((element) => String(element.name).toLowerCase() === name.toLowerCase())) {
    return { error: `An element named ${name} already exists.` };
  }
  const config = await aiLoadElementConfig(entry.name);
  requireSession(project);
  const { fields: accepted, rejected } = await aiCoercion.aiSanitizeFields(config.inputs, args.fields_json);
  requireSession(project);
  const settable = config.inputs.filter(aiFieldSettable);
  const effective = buildEffectiveCreateFields(settable, accepted);
  const { missing, invalid } = await validateElementRequirements(config.inputs, effective, requirementOptions);
  requireSession(project);
  if (missing.length > 0 || invalid.length > 0) {
    const ids = [...missing, ...invalid.map((item) => item.id)];
    const byId = new Map(config.inputs.map((input) => [input.id, input]));
    return {
      error: `These required fields are missing or invalid: ${ids.join(', ')}.`,
      missing_fields: ids,
      needs_texture: ids.some((id) => TEXTURE_TYPES.has(byId.get(id)?.type)),
      rejected_fields: [...rejected, ...invalid.map((item) => `${item.id}: ${item.error}`)],
    };
  }
  let created;
  try {
    created = await createElementInBackend(project.modid, toBackendType(entry.name), name, effective, project.folder, entry.name);
  } catch (error) {
    throw uncertainMutationError(error, 'elements');
  }
  requireSession(project);
  await loadElementsForProject(project);
  requireSession(project);
  const finalName = typeof created?.name === 'string' && created.name !== '' ? created.name : name;
  const registryName = typeof created?.registry_name === 'string' ? created.registry_name : '';
  const applied = Object.keys(effective);
  const details = [['Name', finalName], ['Type', entry.name], ['Project', project.modid]];
  if (registryName !== '') details.push(['Registry name', registryName]);
  details.push(['Fields set', applied.length > 0 ? applied.join(', ') : 'defaults only']);
  if (rejected.length > 0) details.push(['Ignored', rejected.join('; ')]);
  turn.addChange({ label: '+1 Mod element', details });
  consoleLine(`✓ AI created element "${finalName}" (${entry.name})`);
  const result = {
    created: true,
    name: finalName,
    element_type: args.element_type,
    registry_name: registryName,
    applied_fields: applied,
    rejected_fields: rejected,
    mutated_domain: 'elements',
  };
  if (!isMissing(args.recipe_json) && isRecipeHostType(args.element_type)) {
    const recipe = await createCompanionRecipe(args.recipe_json, finalName, turn, project);
    if (recipe.error) {
      result.recipe_created = false;
      result.recipe_error = recipe.error;
    } else {
      result.recipe_created = true;
      result.recipe_name = recipe.name;
    }
  }
  return result;
}

// ----- batch_create_elements -----

const BATCH_SHAPE = 'elements must be a non empty JSON array, each item like {"element_type":"item","name":"Ruby","fields_json":{...},"recipe_json":{...}}. Order the elements so anything referenced by another is created first.';

export async function aiToolBatchCreate(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const parsed = jsonArg(args.elements);
  if (parsed.invalid) return { error: 'elements must be a JSON array of element specs.' };
  if (!Array.isArray(parsed.value) || parsed.value.length === 0) return { error: BATCH_SHAPE };
  if (parsed.value.length > AI_BATCH_MAX) return { error: `A batch creates at most ${AI_BATCH_MAX} elements, so split the rest into another call.` };
  const results = [];
  // A create that failed part way may still have written its element.
  let uncertain = false;
  for (const raw of parsed.value) {
    const request = isPlainObject(raw) ? raw : {};
    const call = { element_type: request.element_type, name: request.name };
    for (const key of ['fields_json', 'recipe_json']) {
      if (request[key] !== undefined && request[key] !== null) call[key] = isPlainObject(request[key]) || Array.isArray(request[key]) ? JSON.stringify(request[key]) : request[key];
    }
    let outcome;
    try {
      outcome = await aiToolCreateElement(call, turn, project);
    } catch (error) {
      requireSession(project);
      if (typeof error?.mutatedDomain === 'string') uncertain = true;
      outcome = { error: errorMessageOf(error) };
    }
    const row = {
      name: outcome.name ?? (typeof request.name === 'string' ? request.name : ''),
      element_type: typeof request.element_type === 'string' ? request.element_type : '',
      created: outcome.created === true,
    };
    for (const key of ['error', 'registry_name', 'recipe_created', 'recipe_error']) if (outcome[key] !== undefined) row[key] = outcome[key];
    results.push(row);
  }
  const createdCount = results.filter((row) => row.created).length;
  const result = { batch: true, created_count: createdCount, failed_count: results.length - createdCount, results };
  if (createdCount > 0 || uncertain) result.mutated_domain = 'elements';
  return result;
}

// ----- mod_blueprint_planner -----

export async function aiToolBlueprintPlanner(args, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const parsed = jsonArg(args.elements);
  if (parsed.invalid) return { error: 'elements must be a JSON array of {element_type, name}.' };
  if (!Array.isArray(parsed.value) || parsed.value.length === 0) return { error: 'elements must be a non empty array, each item {element_type, name, note?}.' };
  const claimed = new Map();
  const existing = new Set(elementRegistry.map((element) => String(element.name).toLowerCase()));
  const rows = [];
  for (let i = 0; i < parsed.value.length; i += 1) {
    const request = isPlainObject(parsed.value[i]) ? parsed.value[i] : {};
    const issues = [];
    const entry = aiElementTypeEntry(request.element_type);
    const key = entry ? assistantElementKey(entry.name) : null;
    if (!entry) issues.push(`element_type ${typeof request.element_type === 'string' && request.element_type !== '' ? request.element_type : '(missing)'} is not a supported type`);
    const name = textArg(request.name);
    const lower = name.toLowerCase();
    if (name === '') issues.push('name is missing');
    else if (!AI_ELEMENT_NAME.test(name)) issues.push('name must start with a letter and use only letters, digits and underscores');
    else if (existing.has(lower)) issues.push('an element with this name already exists in the project');
    else if (claimed.has(lower)) issues.push(`name repeats element ${claimed.get(lower)} in this plan`);
    if (name !== '' && !claimed.has(lower)) claimed.set(lower, i + 1);
    let needsTexture = false;
    if (entry) {
      try {
        const config = await aiLoadElementConfig(entry.name);
        needsTexture = config.inputs.some((input) => input.required && TEXTURE_TYPES.has(input.type));
      } catch {
        needsTexture = false;
      }
      requireSession(project);
    }
    const row = { element_type: key ?? request.element_type, name, ok: issues.length === 0 };
    if (request.note !== undefined && request.note !== null) row.note = String(request.note);
    row.needs_texture = needsTexture;
    if (issues.length > 0) row.issues = issues;
    rows.push({ row, tier: entry?.tier ?? 1, order: i });
  }
  rows.sort((a, b) => a.tier - b.tier || a.order - b.order);
  const order = rows.map((item) => item.row);
  return {
    planned_count: order.length,
    ok_count: order.filter((row) => row.ok).length,
    problem_count: order.filter((row) => !row.ok).length,
    textures_needed: order.filter((row) => row.needs_texture).length,
    build_order: order,
    note: 'A plan only; nothing was created. Fix every element where ok is false, make the textures that needs_texture marks, then build the plan with batch_create_elements in this order, at most twenty per call.',
  };
}

// ----- vanilla_registry_lookup -----

export async function aiToolVanillaRegistryLookup(args) {
  const query = textArg(args.query);
  if (query === '') return { error: 'query is required: the thing to look up, in plain words or as an id.' };
  const kind = typeof args.kind === 'string' ? args.kind.trim().toLowerCase() : 'item';
  const limit = searchLimit(args.limit);
  if (kind === 'sound') {
    let sounds;
    try {
      sounds = await aiCoercion.aiValueVocab('sound');
    } catch (error) {
      return { error: errorMessageOf(error) };
    }
    const exact = aiFindValue(sounds, query);
    let found = aiSuggestValues(sounds, query, limit);
    if (exact && !found.includes(exact)) found = [exact, ...found];
    return {
      kind: 'sound',
      query,
      resolved: exact ? exact.value : '',
      matches: found.slice(0, limit).map((entry) => ({ value: entry.value, label: entry.label || entry.value })),
    };
  }
  let items = await aiCoercion.aiValueVocab('item');
  if (kind === 'block') items = items.filter((entry) => entry.type === 'block');
  const exact = aiFindValue(items, query);
  let found = aiSuggestValues(items, query, limit);
  if (exact && !found.includes(exact)) found = [exact, ...found];
  const result = {
    kind: kind === 'block' ? 'block' : 'item',
    query,
    resolved: exact ? exact.value : '',
    matches: found.slice(0, limit).map((entry) => ({ value: entry.value, label: entry.label, is_block: entry.type === 'block' })),
  };
  if (exact) result.is_block = exact.type === 'block';
  return result;
}

// ----- creative_tab_manager -----

export async function aiToolCreativeTabManager(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const action = textArg(args.action).toLowerCase();
  if (action === 'create') {
    const name = textArg(args.name);
    if (name === '') return { error: 'name is required for action create: the element name of the new tab.' };
    const fields = { name: textArg(args.display_name) || name };
    if (!isMissing(args.icon)) fields.icon = String(args.icon);
    if (args.show_search !== undefined) {
      const flag = args.show_search;
      // The model sends the text "false" as often as the boolean.
      fields.showSearch = !(flag === false || flag === 0 || flag === null || flag === ''
        || (typeof flag === 'string' && flag.trim().toLowerCase() === 'false'));
    }
    return aiToolCreateElement({ element_type: 'creative_tab', name, fields_json: JSON.stringify(fields) }, turn, project);
  }
  if (action !== 'assign') return { error: 'action must be create or assign.' };
  const tab = textArg(args.name);
  if (tab === '') return { error: 'name is required for action assign: the tab to assign to, a project tab element name or a vanilla tab enum.' };
  let items = args.items;
  if (typeof items === 'string') {
    const parsed = jsonArg(items);
    items = parsed.invalid ? [items] : parsed.value;
  }
  if (!Array.isArray(items)) items = typeof items === 'string' ? [items] : [];
  const names = items.filter((item) => typeof item === 'string').map((item) => item.trim()).filter((item) => item !== '');
  if (names.length === 0) return { error: 'items is required for action assign: the element names to put in the tab.' };
  const tabElement = aiResolveElement(tab);
  const tabValue = tabElement && tabElement.type === 'tab' ? `CUSTOM:${tabElement.name}` : tab;
  const results = [];
  let uncertain = false;
  for (const itemName of names) {
    const element = aiResolveElement(itemName);
    if (!element) {
      results.push({ name: itemName, assigned: false, error: 'no element with this name' });
      continue;
    }
    const kind = findModElementByType(element.type, element.subtype);
    let tabField = null;
    if (kind) {
      try {
        const config = await aiLoadElementConfig(kind.name);
        tabField = config.inputs.find((input) => input.dynamic === 'creative_tabs') ?? null;
      } catch {
        tabField = null;
      }
      requireSession(project);
    }
    if (!tabField) {
      results.push({ name: element.name, assigned: false, error: `${kind?.name ?? element.type} has no creative tab field` });
      continue;
    }
    let outcome;
    try {
      outcome = await aiToolUpdateElement({ name: element.name, fields_json: JSON.stringify({ [tabField.id]: tabValue }) }, turn, project);
    } catch (error) {
      requireSession(project);
      if (typeof error?.mutatedDomain === 'string') uncertain = true;
      outcome = { error: errorMessageOf(error) };
    }
    results.push(outcome?.updated ? { name: element.name, assigned: true } : { name: element.name, assigned: false, error: outcome?.error || 'could not be updated' });
  }
  const assigned = results.filter((row) => row.assigned).length;
  const result = { tab: tabValue, assigned_count: assigned, results };
  if (assigned > 0 || uncertain) result.mutated_domain = 'elements';
  return result;
}

// ----- loot_table_author -----

export async function aiToolLootTableAuthor(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const name = textArg(args.name);
  if (name === '') return { error: 'name is required: the element name of the loot table.' };
  const lootType = typeof args.loot_type === 'string' && args.loot_type.trim() !== '' ? args.loot_type.trim().toLowerCase() : 'chest';
  let jsonCode;
  if (!isMissing(args.raw_json)) {
    if (typeof args.raw_json === 'string') {
      try {
        JSON.parse(args.raw_json);
      } catch {
        return { error: 'raw_json is not valid JSON.' };
      }
      jsonCode = args.raw_json;
      // The model's own layout is kept while it fits.
      if (jsonCode.length > AI_MAX_TEXT_FIELD_CHARS) jsonCode = JSON.stringify(JSON.parse(jsonCode));
    } else {
      jsonCode = JSON.stringify(args.raw_json);
    }
  } else {
    const parsed = jsonArg(args.drops);
    if (parsed.invalid) return { error: 'drops must be a JSON array, or pass raw_json instead.' };
    if (!Array.isArray(parsed.value) || parsed.value.length === 0) {
      return { error: 'Give drops as an array like [{"item":"diamond","min":1,"max":2,"chance":0.5}], or pass raw_json.' };
    }
    const table = aiBuildLootTable(parsed.value, lootType);
    if (table.error) return { error: table.error };
    jsonCode = table.value;
  }
  // The form's text field holds a limited number of characters: a table
  // over it would be dropped and the element made with an empty one.
  if (jsonCode.length > AI_MAX_TEXT_FIELD_CHARS) {
    return {
      error: `This loot table is ${jsonCode.length} characters of JSON, and a loot table holds at most ${AI_MAX_TEXT_FIELD_CHARS}. `
        + 'Nothing was created. Use fewer drops, or split them into several loot tables.',
    };
  }
  const fields = { name: lootRegistryName(name), namespace: 'mod', type: lootType, jsonCode };
  const result = await aiToolCreateElement({ element_type: 'loot_table', name, fields_json: JSON.stringify(fields) }, turn, project);
  if (result.created) result.loot_type = lootType;
  return result;
}
