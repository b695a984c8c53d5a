// The one-shot build's prompt bar on the home view: its hints and shake,
// and the suggestion chips that type their prompt in.
import { HERO_SUGGESTIONS_POOL } from './hero-text.js';

export const HERO_TIMINGS = {
  revealMs: 1600,
  shakeMs: 450,
  hintMs: 3600,
  typeStartMs: 220,
  typeWordMs: 18,
  attentionMs: 1200,
};
const CHIP_DELAYS = ['0.35s', '0.47s', '0.59s'];

// `page`: {$}; `onSubmit(text)` runs a prompt that is not blank.
export function installHeroPromptBar(page, { onSubmit }) {
  const { $ } = page;
  const bar = $('generate-prompt-bar');
  const input = $('generate-prompt');
  const button = $('btn-generate');
  const chips = $('generate-chips');
  // The timers of the hint and the shake on screen, and the chip whose
  // prompt is being typed in ({chip, timer}).
  const state = { hintTimer: null, shakeTimer: null, typing: null };

  // ----- the prompt bar -----

  function heroFlashError(text) {
    if (!bar) return;
    let hint = bar.querySelector('.prompt-bar-error');
    if (!hint) {
      hint = document.createElement('div');
      hint.className = 'prompt-bar-error';
      hint.setAttribute('role', 'alert');
      bar.append(hint);
    }
    hint.textContent = String(text ?? '');
    hint.classList.remove('show');
    void hint.offsetWidth; // restarts the animation
    hint.classList.add('show');
    clearTimeout(state.hintTimer);
    state.hintTimer = setTimeout(() => hint.classList.remove('show'), HERO_TIMINGS.hintMs);
  }

  function shakeBar() {
    input?.focus();
    if (!bar) return;
    bar.classList.remove('shake');
    void bar.offsetWidth;
    bar.classList.add('shake');
    clearTimeout(state.shakeTimer);
    state.shakeTimer = setTimeout(() => bar.classList.remove('shake'), HERO_TIMINGS.shakeMs);
  }

  function setBarBusy(busy) {
    if (input) input.disabled = busy;
    if (button) {
      button.disabled = busy;
      button.classList.toggle('is-busy', busy);
    }
  }

  function submitBar() {
    const text = input?.value ?? '';
    if (text.trim() === '') {
      shakeBar();
      return;
    }
    onSubmit(text);
  }
  button?.addEventListener('click', submitBar);
  input?.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter' || event.isComposing) return;
    event.preventDefault();
    submitBar();
  });

  // ----- suggestions -----

  function stopTyping() {
    if (!state.typing) return;
    clearTimeout(state.typing.timer);
    state.typing.chip.classList.remove('is-typing');
    state.typing = null;
  }

  function heroTypeIntoInput(prompt, chip) {
    if (!input) return;
    stopTyping();
    if (input.value !== '') input.value = '';
    input.focus();
    chip.classList.add('is-typing');
    const words = String(prompt).split(' ');
    const typed = { chip, timer: null };
    state.typing = typed;
    let shown = 0;
    const step = () => {
      if (state.typing !== typed) return;
      shown += 1;
      input.value = words.slice(0, shown).join(' ');
      if (shown < words.length) {
        typed.timer = setTimeout(step, HERO_TIMINGS.typeWordMs);
        return;
      }
      chip.classList.remove('is-typing');
      state.typing = null;
      button?.classList.add('attention');
      setTimeout(() => button?.classList.remove('attention'), HERO_TIMINGS.attentionMs);
    };
    typed.timer = setTimeout(step, HERO_TIMINGS.typeStartMs);
  }

  function shuffleHeroSuggestions() {
    if (!chips) return;
    stopTyping();
    const drawn = [...HERO_SUGGESTIONS_POOL].sort(() => Math.random() - 0.5).slice(0, 3);
    for (const old of Array.from(chips.querySelectorAll('.chip'))) old.remove();
    drawn.forEach((suggestion, index) => {
      const chip = document.createElement('button');
      chip.type = 'button';
      chip.className = 'chip';
      chip.textContent = suggestion.label;
      chip.dataset.prompt = suggestion.prompt;
      chip.style.animationDelay = CHIP_DELAYS[index];
      chips.append(chip);
    });
  }

  chips?.addEventListener('click', (event) => {
    const chip = event.target instanceof Element ? event.target.closest('.chip') : null;
    if (!chip || !chips.contains(chip) || input?.disabled) return;
    heroTypeIntoInput(chip.dataset.prompt ?? '', chip);
  });

  function revealHeroPrompt() {
    shuffleHeroSuggestions();
    for (const el of [bar, chips]) {
      el?.classList.remove('hidden');
      el?.classList.add('reveal');
    }
    setTimeout(() => {
      for (const el of [bar, chips]) el?.classList.remove('reveal');
    }, HERO_TIMINGS.revealMs);
  }

  return { heroFlashError, setBarBusy, revealHeroPrompt, shuffleHeroSuggestions };
}
