// The assistant adds behaviour through the shipped code templates, never by
// writing Java: it lists them, reads one's inputs, and applies or re-applies
// it to a custom code element.
import {
  isUsableCodeTemplate,
  isValidCodeTemplateId,
  renderCodeTemplate,
  selectTemplateBody,
  templateSupportsGenerator,
} from '../code/ai-code-template.js';
import { javaClassNameProblem } from '../code/java-syntax.js';
import { createElementInBackend, elementRegistry, loadElementsForProject } from '../base/registries.js';
import { fetchJsonAsset } from '../base/json-text.js';
import {
  AI_ELEMENT_NAME,
  AI_MAX_DESCRIPTION_CHARS,
  AI_MAX_SCHEMA_BYTES,
  AI_TOOL_LIST_LIMIT,
  AI_VALUE_TYPE_HELP,
} from '../base/ai-constants.js';
import { fitElementSchema } from './ai-element-validation.js';
import { aiSuggestValues } from './ai-field-coercion.js';
import {
  aiCoercion,
  aiResolveElement,
  aiUnknownElement,
  consoleLine,
  invoke,
  isMissing,
  markTargetsDirty,
  noProject,
  openWindowOf,
  uncertainMutationError,
  requireSession,
  sessionArgs,
  textArg,
} from './ai-tool-support.js';
import { isPlainObject } from '../base/json-text.js';

const NO_TEMPLATE = 'That code template does not exist. Call list_code_templates to see the ids.';
const BAD_NAME = 'The name must start with a letter and use only letters, digits and underscores.';
const MAX_TEXT_CHARS = 2000;

let aiCodeTemplateIndexCache = null;
const aiCodeTemplateCache = new Map();

async function aiLoadCodeTemplateIndex() {
  if (aiCodeTemplateIndexCache) return aiCodeTemplateIndexCache;
  let list;
  try {
    list = await fetchJsonAsset('code-templates/index.json');
  } catch {
    throw new Error('The code template list could not be read.');
  }
  aiCodeTemplateIndexCache = Array.isArray(list?.templates) ? list.templates : [];
  return aiCodeTemplateIndexCache;
}

async function aiLoadCodeTemplate(id) {
  const key = textArg(id);
  // The id becomes a file name: nothing is fetched for anything but a plain id.
  if (!isValidCodeTemplateId(key)) return null;
  if (aiCodeTemplateCache.has(key)) return aiCodeTemplateCache.get(key);
  let template;
  try {
    template = await fetchJsonAsset(`code-templates/${key}.json`);
  } catch {
    return null;
  }
  if (!isUsableCodeTemplate(template)) return null;
  aiCodeTemplateCache.set(key, template);
  return template;
}

function aiCustomRegistryName(elementName) {
  const element = elementRegistry.find((entry) => entry.name === elementName);
  return typeof element?.registry_name === 'string' ? element.registry_name : '';
}

// ----- list_code_templates -----

export async function aiToolListCodeTemplates(args) {
  let templates;
  try {
    templates = await aiLoadCodeTemplateIndex();
  } catch (error) {
    return { error: error.message };
  }
  const category = textArg(args.category).toLowerCase();
  let kept = category === '' ? [...templates] : templates.filter((t) => String(t.category ?? '').toLowerCase() === category);
  const query = textArg(args.query);
  if (query !== '') {
    const scored = aiSuggestValues(kept.map((t) => ({ value: t.id, label: `${t.name ?? ''} ${t.summary ?? ''}`, template: t })), query, AI_TOOL_LIST_LIMIT);
    if (scored.length > 0) kept = scored.map((entry) => entry.template);
  }
  const listed = kept.slice(0, AI_TOOL_LIST_LIMIT).map((t) => ({
    id: t.id,
    name: t.name || t.id,
    category: t.category ?? '',
    summary: t.summary ?? '',
  }));
  const result = { templates: listed };
  if (listed.length === 0) result.note = 'no templates matched';
  return result;
}

// ----- get_code_template_schema -----

export async function aiToolCodeTemplateSchema(args) {
  const template = await aiLoadCodeTemplate(args.template_id);
  if (!template) return { error: NO_TEMPLATE };
  const fields = template.inputs.map((input) => {
    const field = { id: input.id, type: input.type };
    if (input.label) field.label = input.label;
    const description = typeof input.description === 'string' ? input.description.trim() : '';
    if (description !== '') {
      field.description = Array.from(description).length > AI_MAX_DESCRIPTION_CHARS
        ? `${Array.from(description).slice(0, AI_MAX_DESCRIPTION_CHARS).join('')}…`
        : description;
    }
    if (input.required) field.required = true;
    if (!isMissing(input.default)) field.default = input.default;
    if (Array.isArray(input.options) && input.options.length > 0) field.options = input.options.map((o) => (isPlainObject(o) ? o.value : o));
    if (input.min !== undefined) field.min = input.min;
    if (input.max !== undefined) field.max = input.max;
    return field;
  });
  const result = { template_id: template.id, name: template.name || template.id, returns: template.returnType || 'void', fields };
  const valueTypes = {};
  for (const input of template.inputs) {
    if (AI_VALUE_TYPE_HELP[input.type] && input.type !== 'custom_element_selector' && !valueTypes[input.type]) valueTypes[input.type] = AI_VALUE_TYPE_HELP[input.type];
  }
  if (Object.keys(valueTypes).length > 0) result.value_types = valueTypes;
  return fitElementSchema(result, AI_MAX_SCHEMA_BYTES);
}

// ----- fields and rendering -----

async function aiCoerceBlockList(value) {
  const filter = isPlainObject(value) ? value : {};
  const mode = ['all', 'whitelist', 'blacklist'].includes(filter.mode) ? filter.mode : 'all';
  const blocks = [];
  for (const entry of Array.isArray(filter.blocks) ? filter.blocks : []) {
    const read = await aiCoercion.aiCoercePicker('item', entry);
    if (read.error) return { error: `block "${entry}": ${read.error}` };
    if (read.value !== '') blocks.push(read.value);
  }
  if (mode !== 'all' && blocks.length === 0) return { error: 'whitelist and blacklist need at least one block' };
  return { value: { mode, blocks } };
}

// The mob templates name mobs, and the poison aura an effect, through
// item_selector inputs. The item list holds neither mobs nor effects (only
// spawn eggs), so those inputs take a resource name as it stands: a bare or
// namespaced id, or "CUSTOM:" and one of the project's own elements.
const MOB_INPUTS = new Set(['entity', 'minion', 'child', 'targetForm', 'revivedForm', 'effect']);
const RESOURCE_NAME = /^(?:[a-z0-9_.-]+:)?[a-z0-9_./-]+$/;

function coerceResourceName(input, value) {
  const text = value === undefined || value === null ? '' : String(value).trim();
  if (text === '' || text.toLowerCase() === 'none') return { value: '' };
  const what = input.id === 'effect' ? 'an effect name like minecraft:poison' : 'a mob name like zombie or minecraft:zombie';
  if (text.startsWith('CUSTOM:')) {
    const element = aiResolveElement(text.slice('CUSTOM:'.length));
    return element ? { value: `CUSTOM:${element.name}` } : { error: `${text} is not an element of this project; expected ${what}, or CUSTOM: and an element's name` };
  }
  const id = text.toLowerCase().replace(/\s+/g, '_');
  return RESOURCE_NAME.test(id) ? { value: id } : { error: `expected ${what}` };
}

async function aiCoerceTemplateField(input, value, template) {
  if (input.type === 'item_selector' && template?.category === 'mob_behavior' && MOB_INPUTS.has(input.id)) return coerceResourceName(input, value);
  if (input.type === 'block_list') return aiCoerceBlockList(value);
  if (input.type === 'text') {
    const text = value === undefined || value === null ? '' : String(value);
    return text.length > MAX_TEXT_CHARS ? { error: 'too long' } : { value: text };
  }
  return aiCoercion.aiCoerceField(input, value);
}

async function aiRenderTemplateFields(template, raw, name, project) {
  let fields = raw;
  if (isMissing(raw)) fields = {};
  else if (typeof raw === 'string') {
    try {
      fields = JSON.parse(raw);
    } catch {
      fields = null;
    }
  }
  if (!isPlainObject(fields)) return { error: 'fields_json must be a JSON object.' };
  requireSession(project);
  const byId = new Map(template.inputs.map((input) => [input.id, input]));
  const values = {};
  const rejected = [];
  for (const [key, value] of Object.entries(fields)) {
    const input = byId.get(key);
    if (!input) {
      rejected.push(`${key}: unknown field`);
      continue;
    }
    const read = await aiCoerceTemplateField(input, value, template);
    requireSession(project);
    // A cleared item renders as an empty name, which the body then compares
    // against: a required one would never match.
    if (read.error === undefined && input.required && input.type === 'item_selector' && read.value === '') {
      rejected.push(`${key}: this item is required, so it cannot be none or empty`);
    } else if (read.error !== undefined) rejected.push(`${key}: ${read.error}`);
    else values[key] = read.value;
  }
  const missing = [];
  for (const input of template.inputs) {
    if (Object.prototype.hasOwnProperty.call(values, input.id)) continue;
    if (Object.prototype.hasOwnProperty.call(input, 'default')) values[input.id] = input.default;
    else if (input.required) missing.push(input.id);
  }
  if (missing.length > 0) {
    return { error: `These required fields are missing or invalid: ${missing.join(', ')}.`, missing_fields: missing, rejected_fields: rejected };
  }
  const code = renderCodeTemplate(template, values, name, {
    modid: project.modid,
    generator: project.generator,
    resolveCustom: aiCustomRegistryName,
  });
  return { code, values, rejected };
}

// The element's name is the rendered class's name.
function classNameRefusal(name, template, project) {
  const problem = javaClassNameProblem(name, selectTemplateBody(template, project.generator));
  return problem === '' ? null : { error: `${name} cannot name the class of this template: ${problem}. Choose another name.` };
}

async function templateForProject(templateId, project) {
  const template = await aiLoadCodeTemplate(templateId);
  if (!template) return { error: NO_TEMPLATE };
  if (!templateSupportsGenerator(template, project.generator)) {
    return { error: `This template does not support the open project's version (${project.generator || 'unknown'}).` };
  }
  return { template };
}

function templateChip(label, name, template, project, values, rejected) {
  const applied = Object.keys(values);
  const details = [
    ['Name', name],
    ['Template', template.name || template.id],
    ['Project', project.modid],
    ['Fields set', applied.length > 0 ? applied.join(', ') : 'defaults only'],
  ];
  if (rejected.length > 0) details.push(['Ignored', rejected.join('; ')]);
  return { label, details };
}

// ----- apply_code_template -----

export async function aiToolApplyCodeTemplate(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const found = await templateForProject(args.template_id, project);
  if (found.error) return { error: found.error };
  const { template } = found;
  const name = textArg(args.name);
  if (!AI_ELEMENT_NAME.test(name)) return { error: BAD_NAME };
  const badClass = classNameRefusal(name, template, project);
  if (badClass) return badClass;
  if (elementRegistry.some((element) => String(element.name).toLowerCase() === name.toLowerCase())) {
    return { error: `An element named ${name} already exists.` };
  }
  const rendered = await aiRenderTemplateFields(template, args.fields_json, name, project);
  if (rendered.error) return rendered;
  requireSession(project);
  let created;
  try {
    created = await createElementInBackend(project.modid, 'code', name, { code: rendered.code }, project.folder);
  } catch (error) {
    throw uncertainMutationError(error, 'elements');
  }
  requireSession(project);
  await loadElementsForProject(project);
  requireSession(project);
  const finalName = typeof created?.name === 'string' && created.name !== '' ? created.name : name;
  turn.addChange(templateChip('+1 Custom code', finalName, template, project, rendered.values, rendered.rejected));
  consoleLine(`✓ AI added custom code "${finalName}" from ${template.id}`);
  return {
    created: true,
    name: finalName,
    element_type: 'code',
    template_id: template.id,
    applied_fields: Object.keys(rendered.values),
    rejected_fields: rendered.rejected,
    mutated_domain: 'elements',
  };
}

// ----- edit_code_template -----

export async function aiToolEditCodeTemplate(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  const element = aiResolveElement(args.name);
  if (!element) return aiUnknownElement(args.name);
  if (element.type !== 'code') {
    return { error: `${element.name} is not a custom code element, so edit_code_template cannot change it. Use update_mod_element for a regular mod element.` };
  }
  const found = await templateForProject(args.template_id, project);
  if (found.error) return { error: found.error };
  const { template } = found;
  const badClass = classNameRefusal(element.name, template, project);
  if (badClass) return badClass;
  const rendered = await aiRenderTemplateFields(template, args.fields_json, element.name, project);
  if (rendered.error) return rendered;
  if (openWindowOf(element.name)) return { error: `${element.name} is open in the editor. Ask the user to close that tab, then try again.` };
  requireSession(project);
  try {
    await invoke('update_element', sessionArgs(project, { name: element.name, fields: { code: rendered.code } }));
  } catch (error) {
    throw uncertainMutationError(error, 'elements');
  }
  await markTargetsDirty(project);
  requireSession(project);
  await loadElementsForProject(project);
  requireSession(project);
  turn.addChange(templateChip('~1 Custom code', element.name, template, project, rendered.values, rendered.rejected));
  consoleLine(`✓ AI updated custom code "${element.name}" from ${template.id}`);
  return {
    updated: true,
    name: element.name,
    element_type: 'code',
    template_id: template.id,
    applied_fields: Object.keys(rendered.values),
    rejected_fields: rendered.rejected,
    mutated_domain: 'elements',
  };
}
