// One run's progress controller for the build overlay's card: a run that
// was closed, or whose project session ended, changes nothing any more, so
// a released or outdated build can never write into a later one's card.
// Each function gets the overlay's record, `box` ({page, els, state}).
//
// Every text on the card (the prompt, tool labels, the service's and the
// engine's messages) goes in with textContent.
import { blockBackground, focusAfterClose, restoreBackground, setPhaseRows, show } from './hero-card.js';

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

// A row of the activity list, and what ends it; nothing once `valid()`
// is false.
function activityRow(box, label, valid) {
  const { activityList } = box.els;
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
}

// The card as the build ended: `kind` as the ending's, `retry` offers
// Try again.
function showEnding(box, kind, message, buttonText, retry) {
  const { overlay, card, title, statusLine, progressBar, activityList, doneButton, retryButton, stopButton } = box.els;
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
}

// The card opened for a new run of `prompt`.
function openCard(box, prompt, keepActivity) {
  const { page } = box;
  const { overlay, card, summary, title, statusLine, progressBar, activityList, doneButton, retryButton, stopButton } = box.els;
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
  blockBackground(box);
  setPhaseRows(box, 'preparing');
  if (statusLine) statusLine.textContent = FIRST_STATUS;
  card?.focus();
}

// `keepActivity`: the run goes on with a build that stopped, whose rows
// (its failures among them) stay on the card above the new ones.
export function createHeroGenerationProgress(box, prompt, { keepActivity = false } = {}) {
  const { page, state } = box;
  const { overlay, card, statusLine, activityList, stopButton } = box.els;
  state.run += 1;
  const run = state.run;
  let session = null;
  let ended = false;
  let stopHandler = null;
  const closeListeners = [];
  let settleAcknowledged;
  const acknowledged = new Promise((resolve) => { settleAcknowledged = resolve; });

  const ownsCard = () => run === state.run;
  const valid = () => ownsCard() && (session === null || page.isCurrent(session));

  function close() {
    if (!ownsCard()) return;
    state.run += 1;
    if (state.current === controller) state.current = null;
    for (const listener of closeListeners.splice(0)) {
      try { listener(); } catch (error) { console.error('[hero] close step failed:', error); }
    }
    page.closeModal(overlay);
    overlay?.setAttribute('aria-hidden', 'true');
    card?.setAttribute('aria-busy', 'false');
    restoreBackground(box);
    settleAcknowledged();
    focusAfterClose(box);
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
      setPhaseRows(box, name, state);
      // Stop is offered while the conversation runs: before it there is
      // nothing to cancel, after it only the refresh is left.
      show(stopButton, name === 'generating' && !ended && stopHandler !== null);
    },
    status(text) {
      if (valid() && statusLine) statusLine.textContent = String(text ?? '');
    },
    activity(label) {
      return activityRow(box, label, valid);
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
      showEnding(box, kind, message, buttonText, retry);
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

  state.current = controller;
  openCard(box, prompt, keepActivity);
  if (keepActivity && activityList?.childElementCount > 0) controller.activity(RESUMED_ACTIVITY).done('done');
  return controller;
}
