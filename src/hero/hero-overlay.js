// The build overlay: a full-window card with the build's five phases, a
// status line and an activity list, ended by a result and its buttons. One
// progress controller per opening of the card; a controller whose run was
// closed, or whose project session ended, changes nothing any more, so a
// released or outdated build can never write into a later one's card.
//
// Every text on the card (the prompt, tool labels, the service's and the
// engine's messages) goes in with textContent.

export const HERO_PHASES = Object.freeze(['preparing', 'workspace', 'opening', 'generating', 'finishing']);
const FAILED_KINDS = new Set(['failed', 'cancelled', 'paused', 'refresh_failed']);
// The card's heading once the build is over: how it ended.
const BUILDING_TITLE = 'Building your mod';
export const HERO_END_TITLES = Object.freeze({
  completed: 'Your mod is built',
  failed: 'The build did not finish',
  cancelled: 'The build was stopped',
  paused: 'The build paused',
  refresh_failed: 'The build ended, but the workspace was not refreshed',
});
const RUNNING_VALUE_TEXT = 'Build in progress';
const FIRST_STATUS = 'Preparing your build…';
const STOPPING_STATUS = 'Stopping after the current step…';
const RESUMED_ACTIVITY = 'Trying again';

// `page`: {$, openModal, closeModal, isCurrent(session), onStop()}.
export function installHeroOverlay(page) {
  const { $ } = page;
  const overlay = $('hero-generation-overlay');
  const card = overlay?.querySelector('.hero-generation-card');
  const summary = $('hero-generation-summary');
  const title = $('hero-generation-title');
  const statusLine = $('hero-generation-status');
  const progressBar = overlay?.querySelector('[role="progressbar"]');
  const activityList = $('hero-generation-activity');
  const retryButton = $('btn-hero-generation-retry');
  const doneButton = $('btn-hero-generation-done');
  const stopButton = $('btn-hero-generation-stop');
  const phaseRows = () => Array.from(overlay?.querySelectorAll('[data-phase]') ?? []);

  let heroGenerationRun = 0;
  let current = null;
  // What the background's children had before the card blocked them.
  let savedBackground = null;

  const show = (button, on) => button?.classList.toggle('hidden', !on);
  const isOpen = () => Boolean(overlay?.classList.contains('active'));
  const running = () => card?.getAttribute('aria-busy') === 'true';

  function blockBackground() {
    // A run that opens while the background is still blocked keeps what
    // was saved first, which is what the page had before any card.
    if (savedBackground) return;
    savedBackground = [];
    for (const child of Array.from(document.body.children)) {
      if (child === overlay || child.id === 'ai-approval-modal' || child.id === 'auth-gate') continue;
      savedBackground.push({ child, inert: child.inert, ariaHidden: child.getAttribute('aria-hidden') });
      child.inert = true;
      child.setAttribute('aria-hidden', 'true');
    }
  }

  function restoreBackground() {
    for (const { child, inert, ariaHidden } of savedBackground ?? []) {
      child.inert = inert;
      if (ariaHidden === null) child.removeAttribute('aria-hidden');
      else child.setAttribute('aria-hidden', ariaHidden);
    }
    savedBackground = null;
  }

  const usable = (el) => el && !el.disabled && !el.classList.contains('hidden') && el.offsetParent !== null;

  function focusAfterClose() {
    for (const id of ['ai-chat-input', 'btn-editor-back', 'generate-prompt']) {
      const el = $(id);
      if (usable(el)) {
        el.focus();
        return;
      }
    }
  }

  function setPhaseRows(name, state) {
    const index = HERO_PHASES.indexOf(name);
    for (const row of phaseRows()) {
      const at = HERO_PHASES.indexOf(row.dataset.phase);
      row.classList.remove('is-done', 'is-failed', 'is-active');
      if (at < index) row.classList.add('is-done');
      else if (at === index) row.classList.add(state === 'done' ? 'is-done' : state === 'failed' ? 'is-failed' : 'is-active');
    }
  }

  // `keepActivity`: the run goes on with a build that stopped, whose rows
  // (its failures among them) stay on the card above the new ones.
  function createHeroGenerationProgress(prompt, { keepActivity = false } = {}) {
    heroGenerationRun += 1;
    const run = heroGenerationRun;
    let session = null;
    let ended = false;
    let stopHandler = null;
    const closeListeners = [];
    let settleAcknowledged;
    const acknowledged = new Promise((resolve) => { settleAcknowledged = resolve; });

    const ownsCard = () => run === heroGenerationRun;
    const valid = () => ownsCard() && (session === null || page.isCurrent(session));

    function close() {
      if (!ownsCard()) return;
      heroGenerationRun += 1;
      if (current === controller) current = null;
      for (const listener of closeListeners.splice(0)) {
        try { listener(); } catch (error) { console.error('[hero] close step failed:', error); }
      }
      page.closeModal(overlay);
      overlay?.setAttribute('aria-hidden', 'true');
      card?.setAttribute('aria-busy', 'false');
      restoreBackground();
      settleAcknowledged();
      focusAfterClose();
    }

    const controller = Object.freeze({
      token: run,
      acknowledged,
      valid,
      ended: () => ended,
      bindSession(value) {
        if (ownsCard()) session = value ?? null;
      },
      setPhase(name, state) {
        if (!valid()) return;
        setPhaseRows(name, state);
        // Stop is offered while the conversation runs: before it there is
        // nothing to cancel, after it only the refresh is left.
        show(stopButton, name === 'generating' && !ended && stopHandler !== null);
      },
      status(text) {
        if (valid() && statusLine) statusLine.textContent = String(text ?? '');
      },
      activity(label) {
        if (!valid() || !activityList) return Object.freeze({ done() {} });
        const row = document.createElement('li');
        row.className = 'hero-activity-row is-running';
        const dot = document.createElement('span');
        dot.className = 'hero-activity-dot';
        dot.setAttribute('aria-hidden', 'true');
        const text = document.createElement('span');
        text.className = 'hero-activity-label';
        text.textContent = String(label ?? '');
        row.append(dot, text);
        activityList.append(row);
        row.scrollIntoView?.({ block: 'nearest' });
        return Object.freeze({
          done(outcome, detail) {
            if (!valid() || !row.classList.contains('is-running')) return;
            row.classList.remove('is-running');
            row.classList.add(outcome === 'failed' ? 'is-failed' : 'is-done');
            if (detail !== undefined && detail !== null && detail !== '') text.textContent = `${label} — ${detail}`;
          },
        });
      },
      // What Stop does for this run; until it is set, Stop is not offered.
      onStop(handler) {
        if (ownsCard()) stopHandler = typeof handler === 'function' ? handler : null;
      },
      stop() {
        if (!valid() || ended || !stopHandler || stopButton?.disabled) return;
        if (stopButton) {
          stopButton.disabled = true;
          stopButton.textContent = 'Stopping…';
        }
        if (statusLine) statusLine.textContent = STOPPING_STATUS;
        stopHandler();
      },
      finish(kind, message, buttonText = 'Open workspace', retry = false) {
        if (!valid() || ended) return;
        ended = true;
        for (const row of activityList?.querySelectorAll('.is-running') ?? []) {
          row.classList.remove('is-running');
          row.classList.add(kind === 'completed' ? 'is-done' : 'is-failed');
        }
        overlay?.classList.add('is-terminal');
        overlay?.classList.toggle('is-failed', FAILED_KINDS.has(kind));
        if (title) title.textContent = HERO_END_TITLES[kind] ?? HERO_END_TITLES.failed;
        card?.setAttribute('aria-busy', 'false');
        const text = String(message ?? '');
        progressBar?.setAttribute('aria-valuetext', text);
        if (statusLine) statusLine.textContent = text;
        show(stopButton, false);
        if (doneButton) doneButton.textContent = buttonText;
        show(doneButton, true);
        show(retryButton, Boolean(retry));
        (retry ? retryButton : doneButton)?.focus();
      },
      acknowledge() {
        if (ended && valid()) close();
      },
      cancel() {
        if (valid()) close();
      },
      // Closes the card whatever became of the run's session: the build
      // that opened it has ended and nothing may leave it blocking the page.
      release() {
        close();
      },
      onClose(listener) {
        if (ownsCard() && typeof listener === 'function') closeListeners.push(listener);
      },
    });

    current = controller;
    if (summary) summary.textContent = String(prompt ?? '');
    if (!keepActivity) activityList?.replaceChildren();
    for (const button of [retryButton, doneButton, stopButton]) show(button, false);
    if (stopButton) {
      stopButton.disabled = false;
      stopButton.textContent = 'Stop';
    }
    overlay?.classList.remove('is-terminal', 'is-failed');
    if (title) title.textContent = BUILDING_TITLE;
    card?.setAttribute('aria-busy', 'true');
    progressBar?.setAttribute('aria-valuetext', RUNNING_VALUE_TEXT);
    page.openModal(overlay);
    overlay?.setAttribute('aria-hidden', 'false');
    blockBackground();
    setPhaseRows('preparing');
    if (statusLine) statusLine.textContent = FIRST_STATUS;
    card?.focus();
    if (keepActivity && activityList?.childElementCount > 0) controller.activity(RESUMED_ACTIVITY).done('done');
    return controller;
  }

  // The controller of the card on screen, or none.
  const currentController = () => (current && current.token === heroGenerationRun ? current : null);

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
    const at = controls.indexOf(document.activeElement);
    const next = event.shiftKey
      ? (at <= 0 ? controls.length - 1 : at - 1)
      : (at < 0 || at === controls.length - 1 ? 0 : at + 1);
    controls[next].focus();
  }, true);

  return {
    createHeroGenerationProgress,
    cancelHeroGenerationProgress,
    currentController,
    retryButton,
    isOpen,
    focusCard: () => { if (isOpen()) card?.focus(); },
  };
}
