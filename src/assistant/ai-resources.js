// The resources view owns the project's resource lists and their window; the
// assistant's tools reload and redraw them through the hooks it registers
// here when the page starts.
let hooks = Object.freeze({
  reload: async () => false,
  redraw: () => {},
  refreshModelDropdowns: () => {},
});

export function provideAiResourceHooks(given) {
  hooks = Object.freeze({ ...hooks, ...given });
}

export const reloadAiResources = (session) => hooks.reload(session);
export const redrawAiResources = () => hooks.redraw();
export const refreshAiModelDropdowns = () => hooks.refreshModelDropdowns();
