// What the build overlay does to the page around its card: the background
// blocked while the card is up and given back after, the focus after it
// closes, and the rows of the build's phases. Each function gets the
// overlay's record, `box` ({page, els, state}, made by installHeroOverlay).

export const HERO_PHASES = Object.freeze(['preparing', 'workspace', 'opening', 'generating', 'finishing']);

export const show = (button, on) => button?.classList.toggle('hidden', !on);

export function blockBackground(box) {
  const { overlay } = box.els;
  // A run that opens while the background is still blocked keeps what
  // was saved first, which is what the page had before any card.
  if (box.state.savedBackground) return;
  box.state.savedBackground = [];
  for (const child of Array.from(document.body.children)) {
    if (child === overlay || child.id === 'ai-approval-modal' || child.id === 'auth-gate') continue;
    box.state.savedBackground.push({ child, inert: child.inert, ariaHidden: child.getAttribute('aria-hidden') });
    child.inert = true;
    child.setAttribute('aria-hidden', 'true');
  }
}

export function restoreBackground(box) {
  for (const { child, inert, ariaHidden } of box.state.savedBackground ?? []) {
    child.inert = inert;
    if (ariaHidden === null) child.removeAttribute('aria-hidden');
    else child.setAttribute('aria-hidden', ariaHidden);
  }
  box.state.savedBackground = null;
}

export const usable = (el) => el && !el.disabled && !el.classList.contains('hidden') && el.offsetParent !== null;

export function focusAfterClose(box) {
  const { $ } = box.page;
  for (const id of ['ai-chat-input', 'btn-editor-back', 'generate-prompt']) {
    const el = $(id);
    if (usable(el)) {
      el.focus();
      return;
    }
  }
}

export function setPhaseRows(box, name, state) {
  const index = HERO_PHASES.indexOf(name);
  for (const row of Array.from(box.els.overlay?.querySelectorAll('[data-phase]') ?? [])) {
    const at = HERO_PHASES.indexOf(row.dataset.phase);
    row.classList.remove('is-done', 'is-failed', 'is-active');
    if (at < index) row.classList.add('is-done');
    else if (at === index) row.classList.add(state === 'done' ? 'is-done' : state === 'failed' ? 'is-failed' : 'is-active');
  }
}

// Where Tab (Shift+Tab: `back`) goes among the card's `count` controls from
// the one at `at` (-1: focus is on none of them): round and round, never
// out of the card.
export function nextControlIndex(at, count, back) {
  if (back) return at <= 0 ? count - 1 : at - 1;
  return at < 0 || at === count - 1 ? 0 : at + 1;
}
