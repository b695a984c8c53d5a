// Puts the editor into the page: hands the projects area to the editor's
// modules and the forms, wires the toolbar, the modals and the card grid,
// takes over the element load of a project opening and attaches the editor's
// reset steps to the session.
import {
  clearCardGrid,
  closeActionModal,
  closeElementModal,
  installCards,
  loadElementsLayout,
  renderElementCardsGrid,
} from './cards.js';
import {
  advanceElementLoadSequence,
  clearElementRegistries,
  loadElementsForProject,
  refreshAllDropdowns,
  installRegistries,
} from '../base/registries.js';
import { closeSubWindows, onWindowClosed } from '../frame/window-frame.js';
import { installForms } from '../forms/index.js';
import {
  closeConfirmDeleteModal,
  forgetPendingDeletion,
  installElementWindows,
  updateEmptyState,
} from '../element/windows.js';

// `page`: {projects, setEscapeCloser(id, close), selectTexture(category, callback)}.
export function installEditor({ projects, setEscapeCloser, selectTexture }) {
  installForms({ projectOperationFailed: projects.projectOperationFailed, selectTexture });

  installCards(projects);
  installRegistries(projects, { loadLayout: loadElementsLayout, draw: renderElementCardsGrid });
  onWindowClosed(updateEmptyState);
  installElementWindows(projects);
  // Escape closes these as their own close buttons do, forgetting what they held.
  setEscapeCloser?.('confirm-delete-modal', closeConfirmDeleteModal);
  setEscapeCloser?.('element-action-modal', closeActionModal);
  setEscapeCloser?.('add-element-modal', closeElementModal);

  projects.setProjectLoader('elements', loadElementsForProject);

  projects.sessionResets.add(() => {
    advanceElementLoadSequence();
    forgetPendingDeletion();
  });

  // The drop-downs are drawn again from the emptied registries. A window
  // that must outlive the project (the console of a running game) says so;
  // it is minimised and kept.
  projects.viewClears.add(() => {
    clearElementRegistries();
    clearCardGrid();
    updateEmptyState();
    for (const provider of ['creative_tabs', 'custom_elements', 'block_models']) refreshAllDropdowns(provider);
    closeSubWindows((w) => typeof w.keepOnProjectSwitch === 'function' && w.keepOnProjectSwitch());
  });
}
