// The build overlay: a full-window card with the build's five phases, a
// status line and an activity list, ended by a result and its buttons. One
// progress controller per opening of the card (hero-progress.js); what the
// card does to the page around it is in hero-card.js. This module makes the
// overlay's one record, `box`, and keeps the focus on the card.
import { createHeroGenerationProgress } from './hero-progress.js';
import { nextControlIndex, usable } from './hero-card.js';

// `page`: {$, openModal, closeModal, isCurrent(session), onStop()}.
export function installHeroOverlay(page) {
  const { $ } = page;
  const overlay = $('hero-generation-overlay');
  const els = {
    overlay,
    card: overlay?.querySelector('.hero-generation-card'),
    summary: $('hero-generation-summary'),
    title: $('hero-generation-title'),
    statusLine: $('hero-generation-status'),
    progressBar: overlay?.querySelector('[role="progressbar"]'),
    activityList: $('hero-generation-activity'),
    retryButton: $('btn-hero-generation-retry'),
    doneButton: $('btn-hero-generation-done'),
    stopButton: $('btn-hero-generation-stop'),
  };
  const { card, retryButton, doneButton, stopButton } = els;
  // The number of the newest run (a run's controller is live while it is
  // this one), that run's controller, and what the background's children
  // had before the card blocked them.
  const state = { run: 0, current: null, savedBackground: null };
  const box = { page, els, state };

  const isOpen = () => Boolean(overlay?.classList.contains('active'));
  const running = () => card?.getAttribute('aria-busy') === 'true';

  // The controller of the card on screen, or none.
  const currentController = () => (state.current && state.current.token === state.run ? state.current : null);

  function cancelHeroGenerationProgress() {
    currentController()?.cancel();
  }

  doneButton?.addEventListener('click', () => currentController()?.acknowledge());
  stopButton?.addEventListener('click', () => currentController()?.stop());

  function cardControls() {
    return Array.from(card?.querySelectorAll('button, [href], input, select, textarea') ?? []).filter(usable);
  }

  // Capture, ahead of the page's own Escape order: nothing behind the card
  // may close while the build runs.
  document.addEventListener('keydown', (event) => {
    if (!isOpen()) return;
    if (event.key === 'Escape' && running()) {
      event.preventDefault();
      event.stopImmediatePropagation();
      return;
    }
    if (event.key !== 'Tab') return;
    if ($('ai-approval-modal')?.classList.contains('active')) return;
    const gate = $('auth-gate');
    if (gate && !gate.classList.contains('hidden')) return;
    event.preventDefault();
    const controls = cardControls();
    if (controls.length === 0) {
      card?.focus();
      return;
    }
    controls[nextControlIndex(controls.indexOf(document.activeElement), controls.length, event.shiftKey)].focus();
  }, true);

  return {
    createHeroGenerationProgress: (prompt, options) => createHeroGenerationProgress(box, prompt, options),
    cancelHeroGenerationProgress,
    currentController,
    retryButton,
    isOpen,
    focusCard: () => { if (isOpen()) card?.focus(); },
  };
}

