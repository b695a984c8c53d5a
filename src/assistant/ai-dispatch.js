// Carrying out the assistant's tool calls: the dispatch table, the approval
// of changes the user asked to be asked about, and the result that goes back
// to the model. No page access of its own: the session checks, the setting
// and the approval come in through `createAiToolRunner`.
import {
  AI_APPROVAL_REFUSED_ERROR,
  AI_CONFIRMED_REMOVAL_TOOLS,
  AI_MUTATING_TOOLS,
  AI_UNKNOWN_TOOL_ERROR,
} from './ai-constants.js';
import { aiErrorText } from './ai-text.js';
import { capAiToolResult } from './ai-sizes.js';
import { aiStepFailureText, aiToolLabel } from './ai-tool-labels.js';
import { STALE_PROJECT_SESSION } from '../project-session.js';
import { aiToolListWorkspace } from './ai-workspace-tools.js';
import {
  aiToolEditTexturePalette, aiToolFindModModel, aiToolFindTextureSample, aiToolGenerateTexture, aiToolImportModModel,
  aiToolRecolorTexture, aiToolTexturePalette, aiToolViewTexturePalette,
} from './ai-texture-tools.js';
import {
  aiToolBatchCreate,
  aiToolBlueprintPlanner,
  aiToolCreateElement,
  aiToolCreativeTabManager,
  aiToolElementSchema,
  aiToolLootTableAuthor,
  aiToolSearchFieldValues,
  aiToolVanillaRegistryLookup,
} from './ai-element-tools.js';
import { aiToolDeleteElement, aiToolGetElement, aiToolUpdateElement } from './ai-element-edit-tools.js';
import {
  aiToolApplyCodeTemplate,
  aiToolCodeTemplateSchema,
  aiToolEditCodeTemplate,
  aiToolListCodeTemplates,
} from './ai-template-tools.js';
import { aiToolRemoveResource } from './ai-resource-tools.js';
import { isPlainObject } from '../json-text.js';

// What a handler is called with, in this order: the call's arguments, the
// turn display, the turn's project session, and for the tools that hand
// back what a search showed, the conversation (its history list).
const ARGS = Object.freeze(['args']);
const PROJECT = Object.freeze(['project']);
const ARGS_PROJECT = Object.freeze(['args', 'project']);
const ARGS_TURN_PROJECT = Object.freeze(['args', 'turn', 'project']);
const ARGS_PROJECT_CONVERSATION = Object.freeze(['args', 'project', 'conversation']);
const ARGS_TURN_PROJECT_CONVERSATION = Object.freeze(['args', 'turn', 'project', 'conversation']);

// Every tool the page carries out; a call of any other name answers that the
// tool does not exist.
export const AI_TOOL_TABLE = Object.freeze([
  ['get_element_schema', aiToolElementSchema, ARGS],
  ['list_workspace', aiToolListWorkspace, PROJECT],
  ['search_field_values', aiToolSearchFieldValues, ARGS],
  ['create_mod_element', aiToolCreateElement, ARGS_TURN_PROJECT],
  ['batch_create_elements', aiToolBatchCreate, ARGS_TURN_PROJECT],
  ['mod_blueprint_planner', aiToolBlueprintPlanner, ARGS_PROJECT],
  ['vanilla_registry_lookup', aiToolVanillaRegistryLookup, ARGS],
  ['creative_tab_manager', aiToolCreativeTabManager, ARGS_TURN_PROJECT],
  ['loot_table_author', aiToolLootTableAuthor, ARGS_TURN_PROJECT],
  ['get_mod_element', aiToolGetElement, ARGS_PROJECT],
  ['update_mod_element', aiToolUpdateElement, ARGS_TURN_PROJECT],
  ['delete_mod_element', aiToolDeleteElement, ARGS_TURN_PROJECT],
  ['find_texture_sample', aiToolFindTextureSample, ARGS_PROJECT_CONVERSATION],
  ['texture_palette', aiToolTexturePalette, ARGS_PROJECT_CONVERSATION],
  ['recolor_texture', aiToolRecolorTexture, ARGS_TURN_PROJECT_CONVERSATION],
  ['generate_texture', aiToolGenerateTexture, ARGS_TURN_PROJECT],
  ['view_texture_palette', aiToolViewTexturePalette, ARGS_PROJECT],
  ['edit_texture_palette', aiToolEditTexturePalette, ARGS_TURN_PROJECT],
  ['list_code_templates', aiToolListCodeTemplates, ARGS],
  ['get_code_template_schema', aiToolCodeTemplateSchema, ARGS],
  ['apply_code_template', aiToolApplyCodeTemplate, ARGS_TURN_PROJECT],
  ['edit_code_template', aiToolEditCodeTemplate, ARGS_TURN_PROJECT],
  ['remove_resource', aiToolRemoveResource, ARGS_TURN_PROJECT],
  ['find_mod_model', aiToolFindModModel, ARGS_PROJECT_CONVERSATION],
  ['import_mod_model', aiToolImportModModel, ARGS_TURN_PROJECT_CONVERSATION],
].map(([name, handler, receives]) => Object.freeze({ name, handler, receives })));

// `page`: {requireContext(context) -> session (throws when stale or signed
// out), applyMode() -> the setting aiApplyMode, requestApproval(call) ->
// Promise<boolean>}; `table` replaces the dispatch table (tests).
// Whether the call changes the project, and so waits for the user's approval
// when the user chose to be asked first.
function changesProject(call) {
  if (AI_MUTATING_TOOLS.has(call?.name)) return true;
  const token = call?.args?.confirm_token;
  return AI_CONFIRMED_REMOVAL_TOOLS.has(call?.name) && token !== undefined && token !== null && token !== '';
}

export function createAiToolRunner(page, table = AI_TOOL_TABLE) {
  const rows = new Map(table.map((row) => [row.name, row]));

  async function dispatchAiTool(call, turn, context) {
    const project = page.requireContext(context);
    if (page.applyMode() === 'ask' && changesProject(call)) {
      const approved = await page.requestApproval(call);
      page.requireContext(context);
      if (!approved) return { error: AI_APPROVAL_REFUSED_ERROR };
    }
    page.requireContext(context);
    const row = rows.get(call.name);
    if (!row || typeof row.handler !== 'function') return { error: AI_UNKNOWN_TOOL_ERROR };
    const given = { args: isPlainObject(call.args) ? call.args : {}, turn, project, conversation: context.history };
    return row.handler(...row.receives.map((key) => given[key]));
  }

  async function runAiTool(call, turn, context) {
    page.requireContext(context);
    const label = aiToolLabel(call);
    const step = turn.addStep(label);
    const progress = context.progress?.valid?.() ? context.progress : null;
    const activity = progress?.activity(label);
    progress?.status(label);
    let result;
    try {
      result = await dispatchAiTool(call, turn, context);
    } catch (error) {
      if (typeof error?.mutatedDomain === 'string') context.dirty.add(error.mutatedDomain);
      if (error?.code === STALE_PROJECT_SESSION) throw error;
      result = { error: aiErrorText(error) };
    }
    page.requireContext(context);
    if (!isPlainObject(result)) result = { result: result ?? null };
    if (typeof result.mutated_domain === 'string') context.dirty.add(result.mutated_domain);
    result = capAiToolResult(result);
    if (typeof result.error === 'string') {
      // The model reads the whole error; the user reads what went wrong.
      const shown = aiStepFailureText(result, AI_APPROVAL_REFUSED_ERROR);
      step.done('failed', shown);
      activity?.done('failed', shown);
    } else if (result.confirmation_required === true) {
      step.done('done', 'checking the element first');
      activity?.done('done', 'checking the element first');
    } else {
      step.done('done');
      activity?.done('done');
    }
    return result;
  }

  return { runAiTool, dispatchAiTool };
}
