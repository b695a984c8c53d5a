// The approval modal: a change the assistant wants to make waits here for
// the user when the user chose to be asked first. One approval at a time;
// anything but Apply declines.
import { aiApprovalSummary, aiToolLabel } from './ai-tool-labels.js';
import { AI_TOOL_TABLE, REMOVES } from './ai-tools.js';

export function createAiApproval({ $, openModal, closeModal }) {
  const modal = $('ai-approval-modal');
  const title = $('ai-approval-title');
  const detail = $('ai-approval-detail');
  const body = $('ai-approval-body');
  const applyButton = $('btn-ai-approval-apply');
  const skipButton = $('btn-ai-approval-skip');
  let pending = null;

  function hide() {
    if (!modal) return;
    closeModal(modal);
    modal.setAttribute('aria-hidden', 'true');
  }

  function settleAiApproval(approved) {
    const resolve = pending;
    pending = null;
    hide();
    // The build's card keeps the focus while its build waits on approvals.
    const buildOverlay = $('hero-generation-overlay');
    if (buildOverlay?.classList.contains('active')) buildOverlay.querySelector('.hero-generation-card')?.focus();
    if (resolve) resolve(approved === true);
  }

  function requestAiApproval(call) {
    if (pending) settleAiApproval(false);
    if (!modal) return Promise.resolve(false);
    if (title) title.textContent = aiToolLabel(call);
    if (detail) {
      detail.textContent = AI_TOOL_TABLE.some((row) => row.name === call?.name && row.effect === REMOVES)
        ? 'The assistant wants to remove this from the project. This cannot be undone.'
        : 'The assistant wants to change the project.';
    }
    if (body) {
      body.replaceChildren();
      const summary = aiApprovalSummary(call?.args);
      if (summary) {
        const block = document.createElement('pre');
        block.className = 'ai-approval-args';
        // Long arguments scroll inside the block, also from the keyboard.
        block.tabIndex = 0;
        block.setAttribute('aria-label', 'The change in full');
        block.textContent = summary;
        body.append(block);
      }
    }
    const decision = new Promise((resolve) => { pending = resolve; });
    openModal(modal);
    modal.setAttribute('aria-hidden', 'false');
    applyButton?.focus();
    return decision;
  }

  applyButton?.addEventListener('click', () => settleAiApproval(true));
  skipButton?.addEventListener('click', () => settleAiApproval(false));
  modal?.addEventListener('mousedown', (event) => {
    if (event.target === modal) settleAiApproval(false);
  });

  return { requestAiApproval, settleAiApproval, pending: () => pending !== null };
}
