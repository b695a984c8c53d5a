// The refresh at the end of an assistant turn: every part of the workspace
// view that the turn's tools changed is loaded again, and a refresh that
// failed or was overtaken is reported as one error naming each stage.
// No page access of its own: the reloads come in as functions.

export const AI_RECONCILIATION_FAILED = 'AI_RECONCILIATION_FAILED';
const SUPERSEDED = 'The refresh was superseded before it could be applied.';

export async function settleReconciliationStages(stages) {
  const list = (Array.isArray(stages) ? stages : []).filter((stage) => typeof stage?.run === 'function');
  const settled = await Promise.allSettled(list.map((stage) => Promise.resolve().then(() => stage.run())));
  return settled.map((outcome, i) => (outcome.status === 'fulfilled'
    ? { key: list[i].key, label: list[i].label, status: 'fulfilled', value: outcome.value }
    : { key: list[i].key, label: list[i].label, status: 'rejected', reason: outcome.reason }));
}

function reasonText(reason) {
  if (typeof reason === 'string') return reason;
  if (reason && typeof reason.message === 'string') return reason.message;
  try {
    const text = String(reason);
    if (text) return text;
  } catch { /* no string form */ }
  return 'Unknown refresh error';
}

export function createReconciliationError(outcomes) {
  const failures = [];
  for (const outcome of Array.isArray(outcomes) ? outcomes : []) {
    if (outcome.status === 'rejected') failures.push({ key: outcome.key, label: outcome.label, reason: outcome.reason });
    else if (outcome.value !== true) failures.push({ key: outcome.key, label: outcome.label, reason: SUPERSEDED });
  }
  if (failures.length === 0) return null;
  const error = new Error(failures.map((f) => `${f.label}: ${reasonText(f.reason)}`).join('; '));
  error.code = AI_RECONCILIATION_FAILED;
  error.failures = failures;
  return error;
}

// `page`: {isCurrent(session), staleError(), reloadElements(session),
// reloadResources(session), resourcesViewOpen(), redrawResources(session)}.
export async function reconcileAiTurn(context, page) {
  if (!context || !page.isCurrent(context.session)) return [];
  const { session, dirty } = context;
  const stages = [];
  if (dirty.has('elements')) stages.push({ key: 'elements', label: 'element refresh', run: () => page.reloadElements(session) });
  if (dirty.has('resources')) stages.push({ key: 'resources', label: 'resource refresh', run: () => page.reloadResources(session) });
  const outcomes = [];
  for (const stage of stages) outcomes.push(...await settleReconciliationStages([stage]));
  if (!page.isCurrent(session)) throw page.staleError();
  const error = createReconciliationError(outcomes);
  if (error) throw error;
  if (dirty.has('resources') && page.resourcesViewOpen?.()) {
    try {
      await page.redrawResources(session);
    } catch (reason) {
      const failure = { key: 'resource_render', label: 'resource view refresh', reason };
      const renderError = new Error(`${failure.label}: ${reasonText(reason)}`);
      renderError.code = AI_RECONCILIATION_FAILED;
      renderError.failures = [failure];
      throw renderError;
    }
  }
  return outcomes;
}
