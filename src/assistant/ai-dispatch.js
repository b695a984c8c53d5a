// Carrying out the assistant's tool calls by the rows of the tool table: the
// approval of changes the user asked to be asked about, and the result that goes back
// to the model. No page access of its own: the session checks, the setting
// and the approval come in through `createAiToolRunner`.
import { AI_APPROVAL_REFUSED_ERROR, AI_UNKNOWN_TOOL_ERROR } from '../base/ai-constants.js';
import { aiErrorText } from '../base/ai-text.js';
import { capAiToolResult } from '../base/ai-sizes.js';
import { aiStepFailureText, aiToolLabel } from './ai-tool-labels.js';
import { STALE_PROJECT_SESSION } from '../base/project-session.js';
import { isPlainObject } from '../base/json-text.js';
import { AI_TOOL_TABLE, CHANGES, REMOVES } from './ai-tools.js';

// Whether the call changes the project, and so waits for the user's approval
// when the user chose to be asked first.
function changesProject(row, call) {
  if (row?.effect === CHANGES) return true;
  const token = call?.args?.confirm_token;
  return row?.effect === REMOVES && token !== undefined && token !== null && token !== '';
}

// `page`: {requireContext(context) -> session (throws when stale or signed
// out), applyMode() -> the setting aiApplyMode, requestApproval(call) ->
// Promise<boolean>}; `table` replaces the tool table (tests).
export function createAiToolRunner(page, table = AI_TOOL_TABLE) {
  const rows = new Map(table.map((row) => [row.name, row]));

  async function dispatchAiTool(call, turn, context) {
    const project = page.requireContext(context);
    if (page.applyMode() === 'ask' && changesProject(rows.get(call?.name), call)) {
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
