// The resources view: the open project's textures, models and sounds as
// cards, imports through the shell's open dialog, deletes after a question,
// and the texture selection that a form's texture field asks for. Its reload
// is the one way the page refills `resourceRegistry`.
//
// This module holds the view's record and wires its controls; what it draws
// is in resource-markup.js, the drawing in resource-drawing.js, imports and
// deletes in resource-changes.js, the thumbnails in resource-thumbnails.js
// and the pure part in resource-lists.js.
import { virtualGrid } from '../base/virtual-grid.js';
import { ANY_CATEGORY, pendingSelectionFor } from './resource-lists.js';
import { buildImportChoices, buildResourceCard, buildResourcesMarkup } from './resource-markup.js';
import { createThumbnailReader } from './resource-thumbnails.js';
import { loadResourcesForProject, renderResources, reportFailure, showLoading, showStatus } from './resource-drawing.js';
import { deleteResource, importResource } from './resource-changes.js';

const CARD_ROW_PX = 132;

const showAtOnce = (node) => { node?.classList.remove('hidden'); node?.classList.add('active'); };
const hideAtOnce = (node) => { node?.classList.remove('active'); node?.classList.add('hidden'); };

function endTextureSelection(view) {
  view.selections.clear();
  view.selectType = null;
}

function openView(view) {
  showStatus(view, '');
  // Each opening reads the thumbnails it shows afresh, once each.
  view.thumbnails.forget();
  showAtOnce(view.nodes.modal);
}

function closeView(view) {
  hideAtOnce(view.nodes.modal);
  endTextureSelection(view);
}

function setActiveTab(view, type) {
  for (const tab of view.nodes.tabs.querySelectorAll('.resources-tab')) tab.classList.toggle('active', tab.dataset.type === type);
}

function drawReported(view, filter, session) {
  showStatus(view, '');
  renderResources(view, filter, { session }).catch((err) => reportFailure(view, err, 'Failed to load resources', session));
}

const currentOpenSession = (view) => {
  const session = view.projects.projectSessions.current();
  return session && view.projects.projectSessionCurrent(session) ? session : null;
};

// A click on a texture's card: it goes to the form field waiting for it, if
// that field's project is still the one open.
function completeTextureSelection(view, resource, session) {
  const pending = pendingSelectionFor(view.selections, resource.category);
  if (!pending) return;
  const deliver = pending.session === session && view.projects.projectSessionCurrent(session);
  endTextureSelection(view);
  closeView(view);
  if (deliver) {
    try {
      pending.callback(resource.name, resource.path);
    } catch (err) {
      console.error('[resources] the texture field did not take the texture:', err);
    }
  }
}

function openSelection(view, category, callback) {
  const session = view.projects.projectSessions.current();
  if (!session || !view.projects.projectSessionCurrent(session)) return;
  openView(view);
  view.selections.set(category || ANY_CATEGORY, { callback, session });
  view.selectType = category || null;
  setActiveTab(view, 'texture');
  drawReported(view, 'texture', session);
}

// The Import button, and the two choice dialogs it may open.
function wireImports(view, $) {
  const { importTypeModal, subtypeModal, tabs } = view.nodes;
  const importOpen = (kind, session) => importResource(view, kind, session.modid, session.folder);
  view.nodes.importButton.addEventListener('click', () => {
    const session = currentOpenSession(view);
    if (!session) {
      window.alert('Select a project first.');
      return;
    }
    if (view.selections.size > 0) {
      showAtOnce(subtypeModal);
      return;
    }
    const tab = tabs.querySelector('.resources-tab.active')?.dataset.type ?? 'all';
    if (tab === 'sound' || tab === 'model') importOpen(tab, session);
    else showAtOnce(importTypeModal);
  });
  buildImportChoices($('import-type-body'), $('texture-subtype-body'), {
    chooseKind(kind) {
      const session = currentOpenSession(view);
      if (!session) return;
      hideAtOnce(importTypeModal);
      if (kind === 'sound' || kind === 'model') importOpen(kind, session);
      else showAtOnce(subtypeModal);
    },
    chooseCategory(category) {
      const session = currentOpenSession(view);
      if (!session) return;
      hideAtOnce(subtypeModal);
      importResource(view, 'texture', session.modid, session.folder, category);
    },
  });
  for (const [node, closeId] of [[importTypeModal, 'btn-close-import-type'], [subtypeModal, 'btn-close-texture-subtype']]) {
    $(closeId)?.addEventListener('click', () => hideAtOnce(node));
    node?.addEventListener('mousedown', (event) => { if (event.target === node) hideAtOnce(node); });
  }
}

// `page`: {$, invoke, hasShell, withLoading, buildInlineLoader,
// beginSlotLoading, endSlotLoading, setEscapeCloser, projects} where
// `projects` is what the project sessions give the other areas.
export function installResources(page) {
  const { $, projects } = page;
  const modal = $('resources-modal');
  const body = $('resources-body');
  const nodes = {
    modal, importTypeModal: $('import-type-modal'), subtypeModal: $('texture-subtype-modal'),
    ...buildResourcesMarkup(modal, body),
  };
  // The view's record: every function of the view's modules takes it.
  const view = {
    page, projects, nodes,
    // the tab drawn last
    filter: 'all',
    // the category a form field waits for (null: any, or none waits)
    selectType: null,
    // category (ANY_CATEGORY: any) -> {callback, session} of the field waiting
    selections: new Map(),
    // count the reloads and drawings begun; an overtaken one changes nothing
    loadSequence: 0,
    drawSequence: 0,
    // the session the cards in the grid were drawn for
    drawnSession: null,
    cardGrid: null,
    thumbnails: null,
  };
  view.cardGrid = virtualGrid(nodes.grid, {
    build: (resource) => {
      const session = view.drawnSession;
      return buildResourceCard(resource, {
        thumbnails: view.thumbnails,
        session,
        remove: () => deleteResource(view, session.modid, resource.kind,
          resource.kind === 'texture' ? { name: resource.name, type: resource.category } : { name: resource.name }, session.folder),
        pick: () => completeTextureSelection(view, resource, session),
      });
    },
    rowHeight: CARD_ROW_PX,
  });
  view.thumbnails = createThumbnailReader({
    root: nodes.grid, invoke: page.invoke, sessionCurrent: projects.projectSessionCurrent,
    beginSlotLoading: page.beginSlotLoading, endSlotLoading: page.endSlotLoading,
  });
  body?.classList.add('resources-body');
  body?.replaceChildren(nodes.tabs, nodes.wrap);

  // Escape closes each of them as its own close button does, so a texture
  // selection never outlives the view.
  page.setEscapeCloser?.('resources-modal', () => closeView(view));
  page.setEscapeCloser?.('import-type-modal', () => hideAtOnce(nodes.importTypeModal));
  page.setEscapeCloser?.('texture-subtype-modal', () => hideAtOnce(nodes.subtypeModal));

  $('btn-editor-resources')?.addEventListener('click', () => {
    openView(view);
    setActiveTab(view, 'all');
    drawReported(view, 'all', projects.projectSessions.current());
  });
  nodes.tabs.addEventListener('click', (event) => {
    const tab = event.target instanceof Element ? event.target.closest('.resources-tab') : null;
    if (!tab) return;
    setActiveTab(view, tab.dataset.type);
    drawReported(view, tab.dataset.type, projects.projectSessions.current());
  });
  $('btn-close-resources')?.addEventListener('click', () => closeView(view));
  modal?.addEventListener('mousedown', (event) => { if (event.target === modal) closeView(view); });
  wireImports(view, $);

  projects.sessionResets.add(() => {
    view.loadSequence += 1;
    view.drawSequence += 1;
    view.thumbnails.forget();
    endTextureSelection(view);
  });
  projects.viewClears.add(() => showLoading(view));
  const load = (session) => loadResourcesForProject(view, session);
  projects.setProjectLoader('resources', load);

  return {
    loadResourcesForProject: load,
    renderResources: (filter, options) => renderResources(view, filter, options),
    importTextureDialog: (modid, category = 'block', folder = '') => importResource(view, 'texture', modid, folder, category),
    importSoundDialog: (modid, folder = '') => importResource(view, 'sound', modid, folder),
    importModelDialog: (modid, folder = '') => importResource(view, 'model', modid, folder),
    deleteResource: (modid, kind, resource, folder = '') => deleteResource(view, modid, kind, resource, folder),
    resourcesLoadHost: () => nodes.wrap,
    showImportTypeModal: () => showAtOnce(nodes.importTypeModal),
    hideImportTypeModal: () => hideAtOnce(nodes.importTypeModal),
    showTextureSubtypeModal: () => showAtOnce(nodes.subtypeModal),
    hideTextureSubtypeModal: () => hideAtOnce(nodes.subtypeModal),
    // Opens the view to pick one texture of `category` (null: of any
    // category) for a form field; the callback gets the chosen texture's
    // name and path. Nothing happens without an open project.
    openTextureSelection: (category, callback) => openSelection(view, category, callback),
    closeResourcesView: () => closeView(view),
    currentResourceFilter: () => view.filter,
    currentTextureSelectType: () => view.selectType,
  };
}
