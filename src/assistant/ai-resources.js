// What the assistant's tools need of the areas above them: the project's own
// loader of the resource lists, the mark of the project's other build
// targets after a change, and the resources view's redraw, which owns its
// window. The page connects them once at start.
import { refreshAllDropdowns } from '../base/registries.js';

// {runProjectLoader(name, session), markProjectTargetsDirty()}
let projects = null;
let redrawView = () => {};

export function connectAiTools(area, redraw) {
  projects = area;
  if (typeof redraw === 'function') redrawView = redraw;
}

export const reloadAiResources = (session) => projects.runProjectLoader('resources', session);
export const markAiTargetsDirty = (session) => projects.markProjectTargetsDirty(session);
export const redrawAiResources = () => redrawView();
export const refreshAiModelDropdowns = () => refreshAllDropdowns('block_models');
