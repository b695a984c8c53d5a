// From the game picker to an open project: the engine start with its
// progress (projects/engine-start.js), the generator cache and version table
// (generators.js), the project list (project-list.js), the project sessions
// with their reset steps (sessions.js), and the new-project dialog
// (new-project.js). This module wires them and opens a project.
//
// Every text from the engine, the workspace or the user goes in as text
// (textContent, attributes through the DOM), never as markup.
import { sameProjectIdentity } from '../base/project-session.js';
import { createProjectSessions } from './sessions.js';
import { installGenerators } from './generators.js';
import { installProjectList, projectFromItem } from './project-list.js';
import { installEngineStart } from './engine-start.js';
import { installNewProject } from './new-project.js';
import { generatorLabelList, loaderLabelOf } from '../base/generator-labels.js';

// `page` carries what the main script owns: {$, invoke, listen, hasShell,
// openModal, closeModal, showView, setFullscreen, withLoading,
// clearLoadingOverlays, buildSpinner, buildInlineLoader, settings(),
// packagePrefixValue(), appendConsoleMessage?}.
export function installProjects(page) {
  const { $ } = page;
  const sessions = createProjectSessions(page);
  const { projectSessions, invalidateProjectSession, clearProjectView, startProjectOpen } = sessions;

  async function openEditor(project, options = {}) {
    const chosen = project ?? projectFromItem(list.projectList?.querySelector('.project-item.active'));
    if (!chosen || String(chosen.modid ?? '') === '') throw new Error('No project is selected.');
    const active = projectSessions.current();
    const changed = !active || !sameProjectIdentity(active, chosen);
    if (changed && options.keepHeroProgress) invalidateProjectSession({ keepHeroProgress: true });
    let session = active;
    if (changed) {
      session = projectSessions.activate(chosen);
      clearProjectView();
    }
    // Generators not known yet are still asked first: the cards' target
    // badges read them.
    if (generators.generatorsById.size === 0) generators.ensureGeneratorCapabilities();
    // The loads leave before the view switch and the window's calls: the
    // cards wait for the engine's answer, not for the page's own steps.
    const opening = startProjectOpen(session);
    showOpenProjectName(chosen);
    page.showView?.('editor-view');
    page.setFullscreen?.(true);
    return opening;
  }

  // The open project's name stands in the window's header, whole: the list's
  // row may have cut it, and two one-shot projects differ only at the end.
  const openProjectName = $('window-project-name');
  function showOpenProjectName(project) {
    if (!openProjectName) return;
    const row = list.projectRows().find((item) => sameProjectIdentity(projectFromItem(item), project));
    const name = String(project.name || row?.querySelector('.project-name')?.textContent || project.modid || '');
    openProjectName.textContent = name;
    openProjectName.title = name;
    openProjectName.classList.toggle('hidden', name === '');
  }

  $('btn-editor-back')?.addEventListener('click', async () => {
    openProjectName?.classList.add('hidden');
    invalidateProjectSession();
    page.showView?.('main-view');
    await page.setFullscreen?.(false);
    page.shuffleSuggestionChips?.();
  });

  const generators = installGenerators(page, sessions);
  const list = installProjectList(page, { sessions, openEditor });
  const start = installEngineStart(page, { loadProjects: list.loadProjects, loadGenerators: generators.loadGenerators });
  const creation = installNewProject(page, { generators, list, openEditor });
  const { generatorsById } = generators;

  return {
    ...sessions,
    projectFromItem,
    selectProjectItem: list.selectProjectItem,
    openEditor,
    generatorsById,
    selectedTargets: generators.selectedTargets,
    ensureGeneratorCapabilities: generators.ensureGeneratorCapabilities,
    elementTypeCoverage: generators.elementTypeCoverage,
    generatorLabelList: (ids) => generatorLabelList(ids, generatorsById),
    loaderLabelOf: (id) => loaderLabelOf(id, generatorsById),
    applyDefaultTargetSelection: generators.applyDefaultTargetSelection,
    loadGenerators: generators.loadGenerators,
    loadProjects: list.loadProjects,
    setLoadingProgress: start.setLoadingProgress,
    bootApp: start.bootApp,
    updateProgressUI: creation.updateProgressUI,
  };
}
