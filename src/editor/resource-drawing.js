// The resources view's reload and drawing: the three lists read into
// `resourceRegistry` (the one way the page refills it), and the cards of a
// tab drawn from it. Each function takes the view's record (see
// installResources); a reload or drawing overtaken by a later one, or by the
// end of its project session, changes nothing.
import { refreshAllDropdowns, resourceRegistry } from '../base/registries.js';
import { el } from '../base/dom.js';
import { sessionArgs } from '../base/project-session.js';
import { readResourceLists, resourceCards } from './resource-lists.js';

export function showStatus(view, text) {
  view.nodes.status.textContent = text;
  view.nodes.status.hidden = text === '';
}

export function reportFailure(view, err, action, session) {
  const line = view.projects.projectOperationFailed(err, action, session);
  if (line) showStatus(view, line);
}

export async function loadResourcesForProject(view, session) {
  const { projectSessionCurrent } = view.projects;
  if (!session || typeof session !== 'object' || !session.modid || !projectSessionCurrent(session)) return false;
  view.loadSequence += 1;
  const sequence = view.loadSequence;
  const args = sessionArgs(session);
  // One after another: the engine serves one call at a time anyway.
  const textures = await view.page.invoke('list_textures', args);
  const sounds = await view.page.invoke('list_sounds', args);
  const models = await view.page.invoke('list_models', args);
  if (!projectSessionCurrent(session) || sequence !== view.loadSequence) return false;
  const lists = readResourceLists(textures, sounds, models);
  resourceRegistry.textures.splice(0, resourceRegistry.textures.length, ...lists.textures);
  resourceRegistry.sounds.splice(0, resourceRegistry.sounds.length, ...lists.sounds);
  resourceRegistry.models.splice(0, resourceRegistry.models.length, ...lists.models);
  refreshAllDropdowns('block_models');
  return true;
}

const emptyText = (message) => el('div', 'resources-empty', message);

// The grid emptied for a reload: no cards, no reads waiting, the loader.
export function showLoading(view) {
  view.cardGrid.clear();
  view.thumbnails.dropQueued();
  view.nodes.grid.replaceChildren(view.page.buildInlineLoader('Loading resources…'));
}

// Draws the cards of `filter` for `options.session` (the open project's
// session when not given), reloading the lists first unless
// `options.reload` is false.
export async function renderResources(view, filter = 'all', options = {}) {
  const { projectSessions, projectSessionCurrent } = view.projects;
  const { grid } = view.nodes;
  const session = Object.prototype.hasOwnProperty.call(options, 'session') ? options.session : projectSessions.current();
  if (!grid) return;
  if (!session?.modid) {
    view.cardGrid.clear();
    grid.replaceChildren(emptyText('Select a project first'));
    return;
  }
  if (!projectSessionCurrent(session)) return;
  view.drawSequence += 1;
  const sequence = view.drawSequence;
  view.filter = filter;
  if (options.reload !== false) {
    showLoading(view);
    const applied = await loadResourcesForProject(view, session);
    if (!applied || sequence !== view.drawSequence || !projectSessionCurrent(session)) return;
  }
  const cards = resourceCards(resourceRegistry, filter, view.selectType);
  view.cardGrid.clear();
  view.thumbnails.dropQueued();
  if (cards.length === 0) {
    grid.replaceChildren(emptyText('No resources yet. Click Import to add some.'));
    return;
  }
  grid.replaceChildren();
  view.drawnSession = session;
  view.cardGrid.show(cards);
}

// After an import or delete: the lists again, drawn with the filter in use.
export async function redrawAfterChange(view, session) {
  const applied = await loadResourcesForProject(view, session);
  if (!applied) return false;
  await renderResources(view, view.filter, { session, reload: false });
  return true;
}
