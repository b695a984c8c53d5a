// The assistant's tools on one existing element: read it, change some of its
// fields (the element is written back whole), and delete it in two calls
// joined by a review token.
import { assistantElementKey, findModElementByType } from '../base/element-types.js';
import { loadElementsForProject } from '../base/registries.js';
import { closeSubWindow } from '../frame/window-frame.js';
import { expandRecipeFields } from '../base/recipe-fields.js';
import { AI_MAX_VALUE_CHARS } from '../base/ai-constants.js';
import { buildEffectiveUpdateFields, TEXTURE_TYPES, validateElementRequirements } from './ai-element-validation.js';
import { aiDeleteReviews } from './ai-review-tokens.js';
import {
  aiCoercion,
  aiFieldValueText,
  aiResolveElement,
  aiUnknownElement,
  consoleLine,
  errorMessageOf,
  invoke,
  markTargetsDirty,
  noProject,
  openWindowOf,
  uncertainMutationError,
  requireSession,
  sessionArgs,
  textArg,
  upperFirst,
} from './ai-tool-support.js';
import { aiFieldSettable, aiLoadElementConfig } from './ai-vocabulary.js';
import { isPlainObject } from '../base/json-text.js';

const cutValue = (text) => (Array.from(text).length > AI_MAX_VALUE_CHARS ? `${Array.from(text).slice(0, AI_MAX_VALUE_CHARS).join('')}…` : text);
const shownValue = (value) => (typeof value === 'string' ? cutValue(value) : value);

function typeInfo(element) {
  const entry = findModElementByType(element.type, element.subtype);
  return { entry, key: entry ? assistantElementKey(entry.name) : '', label: entry ? entry.name : element.type };
}

async function readStoredFields(element, project) {
  const answer = await invoke('get_element', sessionArgs(project, { name: element.name }));
  return isPlainObject(answer?.fields) ? answer.fields : {};
}

async function aiElementSnapshot(element, project) {
  const stored = await readStoredFields(element, project);
  requireSession(project);
  const { entry, key, label } = typeInfo(element);
  let inputs = [];
  if (entry) {
    try {
      const config = await aiLoadElementConfig(entry.name);
      inputs = Array.isArray(config.inputs) ? config.inputs : [];
    } catch {
      inputs = [];
    }
    requireSession(project);
  }
  const snapshot = {
    type_key: key,
    type_label: label,
    editable: Boolean(entry) && key !== '' && inputs.length > 0,
    fields: {},
    locked: [],
    set_rows: [],
    value_fields: {},
    set_ids: [],
    input_count: inputs.length,
  };
  for (const input of inputs) {
    const value = stored[input.id];
    const valueText = aiFieldValueText(value);
    if (aiFieldSettable(input)) {
      if (value !== undefined) snapshot.fields[input.id] = shownValue(value);
    } else if (valueText !== '') {
      snapshot.locked.push(input.id);
    }
    if (valueText !== '') {
      snapshot.value_fields[input.id] = cutValue(valueText);
      if (valueText !== aiFieldValueText(input.default)) {
        snapshot.set_rows.push([input.label || input.id, valueText]);
        snapshot.set_ids.push(input.id);
      }
    }
  }
  return { snapshot, stored, inputs };
}

export async function aiToolGetElement(args, project) {
  const missing = noProject(project);
  if (missing) return missing;
  const element = aiResolveElement(args.name);
  if (!element) return aiUnknownElement(args.name);
  const { snapshot } = await aiElementSnapshot(element, project);
  return {
    name: element.name,
    element_type: snapshot.type_key || element.type,
    registry_name: typeof element.registry_name === 'string' ? element.registry_name : '',
    editable: snapshot.editable,
    fields: snapshot.fields,
    locked_fields: snapshot.locked,
  };
}

export async function aiToolUpdateElement(args, turn, project) {
  const missing = noProject(project);
  if (missing) return missing;
  const element = aiResolveElement(args.name);
  if (!element) return aiUnknownElement(args.name);
  const { entry, key, label } = typeInfo(element);
  if (!entry || key === '') return { error: `${element.name} is a ${label} element, which can only be edited in the visual editor.` };
  const config = await aiLoadElementConfig(entry.name);
  const inputs = Array.isArray(config.inputs) ? config.inputs : [];
  const settable = inputs.filter(aiFieldSettable);
  requireSession(project);
  const stored = await readStoredFields(element, project);
  requireSession(project);
  const { fields: accepted, rejected } = await aiCoercion.aiSanitizeFields(inputs, args.fields_json);
  requireSession(project);
  const acceptedIds = Object.keys(accepted);
  if (acceptedIds.length === 0) {
    return { error: 'No field that this assistant can set was supplied, so nothing was changed.', rejected_fields: rejected };
  }
  const merged = buildEffectiveUpdateFields(settable, stored, accepted);
  const requirements = await validateElementRequirements(inputs, merged, {
    isSettable: aiFieldSettable,
    validateTexture: (input, name) => aiCoercion.aiTextureName(input, name),
    checkTextures: acceptedIds,
  });
  requireSession(project);
  const ids = [...requirements.missing, ...requirements.invalid.map((item) => item.id)];
  if (ids.length > 0) {
    const byId = new Map(inputs.map((input) => [input.id, input]));
    return {
      error: `These required fields are missing or invalid: ${ids.join(', ')}.`,
      missing_fields: ids,
      needs_texture: ids.some((id) => TEXTURE_TYPES.has(byId.get(id)?.type)),
      rejected_fields: [...rejected, ...requirements.invalid.map((item) => `${item.id}: ${item.error}`)],
    };
  }
  // An open form holds the older values and would write them back on save.
  if (openWindowOf(element.name)) return { error: `${element.name} is open in the editor. Ask the user to close that tab, then try again.` };
  requireSession(project);
  try {
    await invoke('update_element', sessionArgs(project, { name: element.name, fields: expandRecipeFields(merged) }));
  } catch (error) {
    throw uncertainMutationError(error, 'elements');
  }
  await markTargetsDirty(project);
  requireSession(project);
  await loadElementsForProject(project);
  requireSession(project);
  const changed = acceptedIds.map((id) => `${id} = ${aiFieldValueText(accepted[id]) || 'empty'}`).join(', ');
  const details = [['Name', element.name], ['Type', entry.name], ['Fields changed', changed]];
  if (rejected.length > 0) details.push(['Ignored', rejected.join('; ')]);
  turn.addChange({ label: '~1 Mod element', details });
  consoleLine(`✓ AI updated element "${element.name}" (${entry.name})`);
  return {
    updated: true,
    name: element.name,
    element_type: key,
    applied_fields: acceptedIds,
    rejected_fields: rejected,
    mutated_domain: 'elements',
  };
}

export async function aiToolDeleteElement(args, turn, project) {
  const missing = noProject(project);
  if (missing) return missing;
  const element = aiResolveElement(args.name);
  if (!element) return aiUnknownElement(args.name);
  let snapshot;
  try {
    ({ snapshot } = await aiElementSnapshot(element, project));
    requireSession(project);
  } catch (error) {
    if (error?.code === 'STALE_PROJECT_SESSION') throw error;
    const reason = upperFirst(errorMessageOf(error)) || 'The AI request failed.';
    return {
      deleted: false,
      error: `The stored values of ${element.name} could not be read (${reason}), so it was not deleted. Tell the user to open that element in the editor and check it.`,
    };
  }
  const elementType = snapshot.type_key || element.type;
  const registryName = typeof element.registry_name === 'string' ? element.registry_name : '';
  const token = textArg(args.confirm_token);
  if (token === '') {
    const confirm = aiDeleteReviews.issue(project, { name: element.name });
    return {
      deleted: false,
      confirmation_required: true,
      name: element.name,
      element_type: elementType,
      registry_name: registryName,
      type_label: snapshot.type_label,
      fields: snapshot.value_fields,
      changed_from_default: snapshot.set_ids,
      field_count: snapshot.input_count,
      confirm_token: confirm,
      instructions: `Nothing has been deleted. Check that ${element.name} and the values above are the element the user asked you to remove. If they are, call delete_mod_element again with name ${element.name} and this confirm_token. If they are not, do not call it again: tell the user which element you found instead.`,
    };
  }
  const refusal = aiDeleteReviews.spend(token, project, { name: element.name });
  if (refusal !== '') return { deleted: false, error: refusal };
  requireSession(project);
  try {
    await invoke('delete_element', sessionArgs(project, { name: element.name }));
  } catch (error) {
    throw uncertainMutationError(error, 'elements');
  }
  await markTargetsDirty(project);
  requireSession(project);
  await loadElementsForProject(project);
  requireSession(project);
  const details = [['Name', element.name], ['Type', snapshot.type_label], ['Project', project.modid]];
  if (snapshot.set_rows.length > 0) details.push(['Values it had', snapshot.set_rows.map(([field, value]) => `${field} = ${value}`).join(', ')]);
  turn.addChange({ label: '-1 Mod element', details });
  consoleLine(`✓ AI deleted element "${element.name}" (${snapshot.type_label})`);
  const open = openWindowOf(element.name);
  if (open) closeSubWindow(open.id);
  return { deleted: true, name: element.name, element_type: elementType, mutated_domain: 'elements' };
}
