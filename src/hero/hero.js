// The one-shot build on the home view: the prompt bar and its suggestion
// chips (hero-prompt-bar.js), then, from one prompt, a new project created
// and opened in the editor and the assistant building the whole mod in one
// conversation of its own (hero-build.js), shown on the build overlay
// (hero-overlay.js). This module wires them.
import { installHeroOverlay } from './hero-overlay.js';
import { installHeroPromptBar } from './hero-prompt-bar.js';
import { createHeroBuild } from './hero-build.js';

export { heroCreationStatus } from './hero-endings.js';

// `page`: {$, invoke, listen, hasShell, openModal, closeModal, projects,
// assistant, settings(), packagePrefixValue(), isSignedIn(),
// setAuthHook(hook), signOutExpired(message)}.
export function installHero(page) {
  const { $, projects } = page;

  const overlay = installHeroOverlay({
    $,
    openModal: page.openModal,
    closeModal: page.closeModal,
    isCurrent: (session) => projects.projectSessionCurrent(session),
  });
  // An opening that goes on with the build's own project keeps its card.
  projects.sessionResets.add((options) => {
    if (!options?.keepHeroProgress) overlay.cancelHeroGenerationProgress();
  });

  const bar = installHeroPromptBar(page, { onSubmit: (text) => build.runHeroPrompt(text) });
  const build = createHeroBuild(page, { overlay, bar });
  const { runHeroPrompt, resumeHeroGeneration, resumeAfterSignIn, releaseAndResume } = build;

  overlay.retryButton?.addEventListener('click', () => {
    const controller = overlay.currentController();
    if (!controller?.valid() || !controller.ended()) return;
    if (build.retryState() && !page.isSignedIn()) {
      resumeAfterSignIn(controller);
      return;
    }
    releaseAndResume(controller);
  });

  return {
    runHeroPrompt,
    resumeHeroGeneration,
    revealHeroPrompt: bar.revealHeroPrompt,
    shuffleHeroSuggestions: bar.shuffleHeroSuggestions,
    heroFlashError: bar.heroFlashError,
    cancelHeroGenerationProgress: overlay.cancelHeroGenerationProgress,
    retryState: build.retryState,
  };
}
