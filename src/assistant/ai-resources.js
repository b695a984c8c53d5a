// The tools that change the project's resources reload the resource lists
// through the project's own loader and ask the resources view, which owns
// its window, to redraw; the view registers that redraw here at start.
import { editorServices } from '../editor/context.js';
import { refreshAllDropdowns } from '../editor/registries.js';

let redrawView = () => {};

export function provideAiResourceRedraw(redraw) {
  if (typeof redraw === 'function') redrawView = redraw;
}

export const reloadAiResources = (session) => editorServices().projects.runProjectLoader('resources', session);
export const redrawAiResources = () => redrawView();
export const refreshAiModelDropdowns = () => refreshAllDropdowns('block_models');
