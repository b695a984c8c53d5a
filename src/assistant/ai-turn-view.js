// What the chat panel draws: finished bubbles, and the turn display the loop
// and every tool write into while the assistant works (the step list, the
// reply bubble with its typewriter, the change chips). Everything that comes
// from the model, a tool or the user goes in as text, never as markup.
import { typewriterDelay, typewriterTake } from './ai-typewriter.js';
import { el } from '../base/dom.js';

export const NO_RESPONSE_TEXT = 'The assistant did not return a response.';

function scrollToEnd(list) {
  if (list) list.scrollTop = list.scrollHeight;
}

function bubbleMessage(role, text) {
  const message = el('div', `chat-msg ${role === 'user' ? 'user' : 'assistant'}`);
  const wrap = el('div', 'chat-bubble-wrap');
  const bubble = el('div', 'chat-bubble expanded', text);
  wrap.append(bubble);
  message.append(wrap);
  return { message, wrap, bubble };
}

export function appendChatMessage(list, role, text) {
  const { message } = bubbleMessage(role, String(text ?? ''));
  list?.append(message);
  scrollToEnd(list);
  return message;
}

// The bubble's text builds up word by word, faster the more is queued.
function createTypewriter(bubble, onTick, schedule = (fn, ms) => setTimeout(fn, ms)) {
  let queue = '';
  let pending = false;
  let drained = null;
  const tick = () => {
    pending = false;
    const piece = typewriterTake(queue);
    queue = queue.slice(piece.length);
    bubble.append(document.createTextNode(piece));
    onTick();
    if (queue !== '') {
      pending = true;
      schedule(tick, typewriterDelay(queue));
    } else if (drained) {
      const callback = drained;
      drained = null;
      callback();
    }
  };
  return {
    push(text) {
      queue += text;
      if (!pending && queue !== '') {
        pending = true;
        schedule(tick, typewriterDelay(queue));
      }
    },
    whenDrained(callback) {
      if (queue === '' && !pending) callback();
      else drained = callback;
    },
  };
}

// The step list's header once the turn is over: how it ended, and whether
// a step failed on the way.
export function endedLabel(ending, failedSteps = 0) {
  const base = {
    completed: 'Finished',
    stopped: 'Stopped',
    failed: 'Ended with an error',
    round_limit: 'Paused at the round limit',
  }[ending] ?? 'Finished';
  if (failedSteps <= 0) return base;
  return `${base} · ${failedSteps} ${failedSteps === 1 ? 'step' : 'steps'} failed`;
}

// `list` is the panel's message list.
export function createAssistantTurn(list) {
  const message = el('div', 'chat-msg assistant is-turn');
  const steps = el('div', 'chat-reasoning is-active hidden');
  const head = el('button', 'chat-reasoning-head');
  head.type = 'button';
  const headLabel = el('span', 'chat-reasoning-label', 'Working');
  head.append(el('span', 'chat-reasoning-dot'), headLabel);
  const stepList = el('div', 'chat-reasoning-steps');
  steps.append(head, stepList);
  head.addEventListener('click', () => steps.classList.toggle('is-collapsed'));

  const { wrap, bubble } = bubbleMessage('assistant', '');
  bubble.classList.add('is-streaming');
  const changes = el('div', 'chat-changes hidden');
  message.append(steps, wrap, changes);
  list?.append(message);
  scrollToEnd(list);

  const writer = createTypewriter(bubble, () => scrollToEnd(list));
  // The text shown so far and queued; a round that follows tool steps
  // starts a paragraph of its own, so that one round's last sentence and
  // the next round's first do not run together.
  let shownText = '';
  let roundBreak = false;
  let changeCount = 0;
  let failedSteps = 0;
  let finished = false;

  // `kind`: '' for a plain note, 'stopped' or 'failure'.
  function note(text, kind = '') {
    const line = el('div', `chat-turn-note${kind ? ` is-${kind}` : ''}`, text);
    if (kind === 'failure') line.setAttribute('role', 'alert');
    message.insertBefore(line, changes);
    scrollToEnd(list);
  }

  return {
    element: message,
    pushReasoning() {
      // The model's reasoning is never shown or kept.
    },
    pushText(text) {
      if (typeof text !== 'string' || text === '') return;
      let piece = text;
      if (roundBreak && shownText !== '') {
        piece = piece.replace(/^\s+/, '');
        if (piece === '') return;
        const endingBreaks = /\n*$/.exec(shownText.replace(/[ \t]+$/, ''))[0].length;
        piece = '\n\n'.slice(Math.min(2, endingBreaks)) + piece;
      }
      roundBreak = false;
      shownText += piece;
      steps.classList.add('is-collapsed');
      writer.push(piece);
    },
    addStep(label) {
      if (shownText !== '') roundBreak = true;
      const line = el('div', 'chat-reasoning-step is-running', String(label ?? ''));
      stepList.append(line);
      steps.classList.remove('hidden', 'is-collapsed');
      scrollToEnd(list);
      return {
        done(outcome, detail) {
          line.classList.remove('is-running');
          line.classList.add(outcome === 'failed' ? 'is-failed' : 'is-done');
          if (outcome === 'failed') {
            failedSteps += 1;
            steps.classList.add('has-failed');
          }
          if (detail !== undefined && detail !== null && detail !== '') line.textContent = `${label} — ${detail}`;
        },
      };
    },
    addChange(change) {
      changeCount += 1;
      changes.classList.remove('hidden');
      const item = el('div', 'chat-change');
      const chip = el('button', 'chat-change-chip');
      chip.type = 'button';
      chip.append(el('span', 'chat-change-number', String(changeCount)), el('span', 'chat-change-label', String(change?.label ?? '')));
      const details = el('dl', 'chat-change-details hidden');
      for (const pair of Array.isArray(change?.details) ? change.details : []) {
        details.append(el('dt', '', String(pair?.[0] ?? '')), el('dd', '', String(pair?.[1] ?? '')));
      }
      chip.addEventListener('click', () => {
        const open = details.classList.toggle('hidden') === false;
        chip.classList.toggle('is-open', open);
      });
      item.append(chip, details);
      changes.append(item);
      scrollToEnd(list);
    },
    // How the turn ended: `ending` is 'completed', 'stopped', 'failed' (the
    // service or the page gave up; `fallback` says why) or 'round_limit'.
    // `fallback` fills a bubble that got no text. With `asNote` it is shown
    // even when the bubble holds text, as a line under it: a failure or the
    // round limit after text from an earlier round must not go unseen. A
    // stop and a failure are always marked as such, also under text.
    finish(fallback = '', { asNote = false, ending = 'completed' } = {}) {
      const kind = ending === 'failed' ? 'failure' : ending === 'stopped' ? 'stopped' : '';
      if (finished) {
        if (asNote && fallback) note(fallback, kind);
        return;
      }
      finished = true;
      message.classList.add('is-ended', `ended-${ending}`);
      headLabel.textContent = endedLabel(ending, failedSteps);
      steps.classList.remove('is-active');
      steps.classList.add('is-collapsed');
      if (stepList.childElementCount === 0) steps.remove();
      writer.whenDrained(() => {
        bubble.classList.remove('is-streaming');
        const blank = shownText === '' && bubble.textContent.trim() === '';
        if (blank) {
          if (fallback) {
            bubble.textContent = fallback;
            if (kind) bubble.classList.add(`is-${kind}`);
            if (kind === 'failure') bubble.setAttribute('role', 'alert');
          } else if (changeCount > 0) {
            wrap.remove();
          } else {
            // A turn that ends with nothing to show did not do what was asked.
            bubble.textContent = NO_RESPONSE_TEXT;
            bubble.classList.add('is-failure');
            bubble.setAttribute('role', 'alert');
            message.classList.add('ended-failed');
          }
        } else if (fallback && (asNote || kind)) {
          note(fallback, kind);
        }
        scrollToEnd(list);
      });
    },
  };
}
