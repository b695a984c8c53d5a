// The clean-up steps an owner gathers and runs at once: a window runs its
// controls' and gestures' when it closes, the project sessions run what
// each part of the page resets when a project closes.
//
// The newest step runs first, so what was set up last, inside or on top of
// what came before, is let go of first. A step that throws is logged and
// the others still run. A store empties as it runs,
// unless it is `lasting` (the sessions'): then it keeps its steps for the
// next run.
export function createDisposables({ label = 'a clean-up step', lasting = false } = {}) {
  const steps = [];
  return Object.freeze({
    add(step) {
      if (typeof step !== 'function') throw new TypeError(`${label} must be a function`);
      steps.push(step);
    },
    // Each step gets `detail`; one added while they run waits for the next run.
    dispose(detail) {
      const now = lasting ? [...steps] : steps.splice(0);
      for (let at = now.length - 1; at >= 0; at -= 1) {
        try {
          now[at](detail);
        } catch (err) {
          console.error(`${label} failed:`, err);
        }
      }
    },
    get size() {
      return steps.length;
    },
  });
}
