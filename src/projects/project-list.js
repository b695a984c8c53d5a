// The project list of the main view: its rows, which one is chosen, and
// its loads from the workspace root.
import {
  STALE_PROJECT_LIST,
  STALE_PROJECT_SESSION,
  errorMessage,
  sameProjectIdentity,
  staleProjectListError,
} from '../base/project-session.js';
import { el } from '../base/dom.js';
import { formatGeneratorLabel, generatorAccentClass } from '../base/generator-labels.js';

// The project a row stands for, from what the row keeps in its data.
export function projectFromItem(row) {
  if (!row?.dataset) return null;
  const data = row.dataset;
  const modid = data.modid ?? '';
  if (modid === '') return null;
  let targets = [];
  if (data.targets !== undefined) {
    try {
      const parsed = JSON.parse(data.targets);
      if (Array.isArray(parsed)) targets = parsed;
    } catch { /* an unreadable list counts as none */ }
  }
  const generator = data.generator ?? '';
  return {
    modid,
    folder: data.folder ?? '',
    generator,
    mod_elements_package: data.modElementsPackage ?? '',
    targets,
    primary_generator: data.primaryGenerator || generator || '',
  };
}

// `page`: {$, invoke, hasShell, buildSpinner?}; `sessions` the project
// sessions; `openEditor(project)` opens a clicked project.
export function installProjectList(page, { sessions, openEditor }) {
  const { $, invoke, hasShell } = page;
  const { projectSessions, invalidateProjectSession } = sessions;
  const projectList = $('project-list');
  const projectRows = () => Array.from(projectList?.querySelectorAll('.project-item') ?? []);

  function selectProjectItem(project) {
    const rows = projectRows();
    const match = rows.find((row) => sameProjectIdentity(projectFromItem(row), project));
    if (!match) return false;
    for (const row of rows) row.classList.toggle('active', row === match);
    return true;
  }

  // The number of the newest load of the list: an older answer is dropped.
  const state = { sequence: 0 };

  function listPlaceholder(message, detail, { spinner = false } = {}) {
    const box = el('div', 'project-list-placeholder');
    if (spinner && page.buildSpinner) box.append(page.buildSpinner('spinner-sm'));
    box.append(el('span', 'project-list-placeholder-text', message));
    if (detail !== undefined) box.append(el('small', 'project-list-placeholder-detail', detail));
    projectList.replaceChildren(box);
  }

  function buildProjectItem(project, { active = false } = {}) {
    const row = el('div', 'project-item');
    if (active) row.classList.add('active');
    const accent = generatorAccentClass(project.generator);
    if (accent) row.classList.add(accent);
    const targets = Array.isArray(project.targets) ? project.targets : [];
    row.dataset.modid = String(project.modid ?? '');
    row.dataset.folder = String(project.folder ?? '');
    row.dataset.generator = String(project.generator ?? '');
    row.dataset.modElementsPackage = String(project.mod_elements_package ?? '');
    if (targets.length > 1) {
      row.dataset.targets = JSON.stringify(targets);
      row.dataset.primaryGenerator = String(project.primary_generator || project.generator || '');
    }
    const info = el('div', 'project-info');
    const name = String(project.name || project.modid || project.file || 'Untitled');
    // A name the row has no room for is whole on hover.
    row.title = name;
    info.append(el('div', 'project-name', name));
    let description = 'No description';
    if (typeof project.description === 'string' && project.description !== '') description = project.description;
    else if (typeof project.element_count === 'number' && project.element_count !== 0) {
      description = `${project.element_count} ${project.element_count === 1 ? 'element' : 'elements'}`;
    }
    info.append(el('div', 'project-desc', description));
    row.append(info, el('span', 'project-version', formatGeneratorLabel(project.generator)));
    row.addEventListener('click', () => onProjectClicked(row));
    return row;
  }

  async function onProjectClicked(row) {
    const project = projectFromItem(row);
    if (!project) return;
    const active = projectSessions.current();
    if (!active || !sameProjectIdentity(active, project)) invalidateProjectSession();
    for (const other of projectRows()) other.classList.toggle('active', other === row);
    try {
      await openEditor(project);
    } catch (err) {
      if (err?.code !== STALE_PROJECT_SESSION) console.error('[projects] opening the project failed:', err);
    }
  }

  async function loadProjects() {
    state.sequence += 1;
    const sequence = state.sequence;
    if (!projectList) throw new Error('The project list is unavailable.');
    const session = projectSessions.current();
    const activeRow = projectFromItem(projectList.querySelector('.project-item.active'));
    const keep = session ?? activeRow;
    const kept = keep ? { modid: String(keep.modid ?? ''), folder: String(keep.folder ?? '') } : null;
    listPlaceholder('Loading projects...', undefined, { spinner: true });
    if (!hasShell()) {
      listPlaceholder('Desktop bridge not available', 'Open this page in the desktop app');
      throw new Error('The desktop app backend is not available.');
    }
    try {
      const result = await invoke('list_projects');
      if (sequence !== state.sequence) throw staleProjectListError();
      if (!result || typeof result !== 'object' || !Array.isArray(result.projects)) {
        throw new Error('The project list response was malformed.');
      }
      const root = typeof result.root === 'string' ? result.root : '';
      const projects = result.projects;
      projectList.replaceChildren();
      if (projects.length === 0) {
        listPlaceholder('No projects found', root || 'scan folder empty');
        return { projects, root };
      }
      projects.forEach((project, index) => {
        const item = project && typeof project === 'object' ? project : {};
        const active = kept ? sameProjectIdentity(kept, item) : index === 0;
        projectList.append(buildProjectItem(item, { active }));
      });
      return { projects, root };
    } catch (err) {
      if (sequence !== state.sequence || err?.code === STALE_PROJECT_LIST) {
        throw err?.code === STALE_PROJECT_LIST ? err : staleProjectListError();
      }
      listPlaceholder('Failed to reach the backend', errorMessage(err));
      throw err;
    }
  }

  return { projectList, projectRows, selectProjectItem, loadProjects };
}
