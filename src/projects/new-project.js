// The New Project dialog: its fields, the names it proposes from the
// project's name, and the creation with its progress, after which the new
// project opens.
import { errorMessage, resolveCreatedProject } from '../base/project-session.js';
import { safeWorkspaceError } from '../base/safe-text.js';
import { modIdFromName, packagePartFromName } from '../base/project-names.js';
import { HERO_DEFAULT_GENERATOR } from '../base/generator-labels.js';

// Pauses of the creation's progress, in one record so a test page can
// shorten them.
const CREATE_TIMINGS = {
  progressHideMs: 200,
  failureShownMs: 4000,
};

// What create_project is asked, from the dialog's values as typed (a field
// the page lacks reads as empty) and the targets ticked in the table.
export function createProjectArgs(values, selectedTargets) {
  const modid = (values.modid ?? '').trim();
  const ticked = [...selectedTargets];
  const primary = values.primary
    || (selectedTargets.has(HERO_DEFAULT_GENERATOR) ? HERO_DEFAULT_GENERATOR : (ticked[0] ?? ''));
  const args = {
    modid,
    name: (values.name ?? '').trim(),
    description: (values.description ?? '').trim(),
    version: (values.version ?? '').trim() || '1.0.0',
    author: (values.author ?? '').trim() || 'Velmora AI',
    license: values.license || 'MIT',
    generator: primary,
    mod_elements_package: (values.package ?? '').trim() || `com.velmoraai.${modid}`,
  };
  const folder = (values.folder ?? '').trim();
  if (folder) args.folder = folder;
  if (ticked.length > 1) {
    args.targets = ticked;
    args.primary_generator = primary;
  }
  return args;
}

// The creation's progress dialog: its message, bar and percentage, shown
// at once and hidden after a pause.
function creationProgress($) {
  const progressModal = $('create-project-progress');
  const progressPercent = $('create-progress-percent');
  const progressMessage = $('progress-msg');
  const progressFill = progressModal?.querySelector('.progress-bar-fill');
  // The timer of the hiding under way.
  const state = { hideTimer: null };

  function updateProgressUI(message, percent) {
    if (progressMessage) progressMessage.textContent = message ? String(message) : 'Working...';
    if (typeof percent !== 'number' || Number.isNaN(percent)) return;
    if (percent < 0) {
      if (progressFill) {
        progressFill.style.width = '100%';
        progressFill.style.background = 'var(--danger, #e74c3c)';
      }
      return;
    }
    if (progressFill) {
      progressFill.style.width = `${percent}%`;
      progressFill.style.background = '';
    }
    if (progressPercent) progressPercent.textContent = `${percent}%`;
  }

  function showProgressModal() {
    clearTimeout(state.hideTimer);
    progressModal?.classList.remove('hidden');
    progressModal?.classList.add('active');
  }
  function hideProgressModal(afterMs = 0) {
    clearTimeout(state.hideTimer);
    state.hideTimer = setTimeout(() => {
      progressModal?.classList.remove('active');
      state.hideTimer = setTimeout(() => progressModal?.classList.add('hidden'), CREATE_TIMINGS.progressHideMs);
    }, afterMs);
  }

  return { updateProgressUI, showProgressModal, hideProgressModal };
}

// `page`: {$, invoke, listen, hasShell, openModal?, closeModal?, settings?(),
// packagePrefixValue?()}; `generators` the version table, `list` the project
// list, `openEditor(project)` opens the created project.
export function installNewProject(page, { generators, list, openEditor }) {
  const { $, invoke, listen, hasShell } = page;
  const { generatorsById, selectedTargets, generatorTable, primaryField, loadGenerators, applyDefaultTargetSelection } = generators;
  const { loadProjects, selectProjectItem } = list;
  // Whether the user typed the mod id or the package, which the name then
  // no longer proposes, and whether a creation is under way.
  const state = { modIdEdited: false, packageEdited: false, submitInFlight: false };

  const newProjectModal = $('new-project-modal');
  const form = $('form-new-project');
  const nameField = $('new-mod-name');
  const modIdField = $('new-mod-id');
  const versionField = $('new-mod-version');
  const packageField = $('new-mod-package');
  const folderField = $('new-mod-folder');
  const descriptionField = $('new-mod-description');
  const authorField = $('new-mod-author');
  const licenseField = $('new-mod-license');
  const submitButton = $('btn-submit-new-project');
  const { updateProgressUI, showProgressModal, hideProgressModal } = creationProgress($);

  function openNewProjectModal() {
    page.openModal?.(newProjectModal) ?? newProjectModal?.classList.add('active');
    nameField?.focus();
    if (generatorTable) {
      if (generatorsById.size === 0) loadGenerators();
      else applyDefaultTargetSelection();
    }
    const author = page.settings?.().defaultAuthor;
    if (authorField && typeof author === 'string' && author.trim() !== '') authorField.value = author;
  }
  function closeNewProjectModal() {
    if (page.closeModal) page.closeModal(newProjectModal);
    else newProjectModal?.classList.remove('active');
  }

  $('btn-new-project')?.addEventListener('click', openNewProjectModal);
  $('btn-close-new-project-modal')?.addEventListener('click', closeNewProjectModal);
  $('btn-cancel-new-project')?.addEventListener('click', closeNewProjectModal);

  nameField?.addEventListener('input', () => {
    if (!state.modIdEdited && modIdField) modIdField.value = modIdFromName(nameField.value);
    if (!state.packageEdited && packageField) {
      const part = packagePartFromName(nameField.value);
      packageField.value = part ? `${page.packagePrefixValue?.() ?? 'com.velmoraai'}.${part}` : '';
    }
    if (folderField && folderField.dataset.userEdited !== 'true') folderField.value = '';
  });
  modIdField?.addEventListener('input', () => { state.modIdEdited = true; });
  packageField?.addEventListener('input', () => { state.packageEdited = true; });
  folderField?.addEventListener('input', () => { folderField.dataset.userEdited = 'true'; });

  $('btn-browse-folder')?.addEventListener('click', async () => {
    const dialog = window.__VELMORA__?.dialog;
    if (!dialog?.open) return;
    try {
      const chosen = await dialog.open({ directory: true, multiple: false });
      const folder = typeof chosen === 'string' ? chosen : (typeof chosen?.path === 'string' ? chosen.path : '');
      if (folder && folderField) {
        folderField.value = folder;
        folderField.dataset.userEdited = 'true';
      }
    } catch (err) {
      console.error('[projects] folder dialog failed:', err);
    }
  });

  const readCreateArgs = () => createProjectArgs({
    modid: modIdField?.value,
    name: nameField?.value,
    description: descriptionField?.value,
    version: versionField?.value,
    author: authorField?.value,
    license: licenseField?.value,
    package: packageField?.value,
    folder: folderField?.value,
    primary: primaryField?.value,
  }, selectedTargets);

  function resetNewProjectForm() {
    form?.reset();
    if (folderField) delete folderField.dataset.userEdited;
    state.modIdEdited = false;
    state.packageEdited = false;
  }

  form?.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (state.submitInFlight) return;
    const args = readCreateArgs();
    if (!args.modid) { modIdField?.focus(); return; }
    if (!args.name) { nameField?.focus(); return; }
    if (selectedTargets.size === 0) { generatorTable?.classList.add('generator-table-invalid'); return; }

    state.submitInFlight = true;
    if (submitButton) submitButton.disabled = true;
    showProgressModal();
    updateProgressUI('Preparing project creation...', 0);
    let unlisten = null;
    let created = false;
    try {
      if (hasShell()) {
        try {
          unlisten = await listen('mcreator-progress', (e) => {
            const payload = e?.payload ?? {};
            updateProgressUI(payload.message || 'Working...', typeof payload.percent === 'number' ? payload.percent : undefined);
          });
        } catch (err) {
          console.error('[projects] no live creation progress:', err);
        }
      }
      const result = await invoke('create_project', { args });
      created = true;
      hideProgressModal();
      closeNewProjectModal();
      resetNewProjectForm();
      const identity = {
        modid: result?.modid || args.modid,
        folder: result?.folder || args.folder || '',
      };
      try {
        const { projects } = await loadProjects();
        const project = resolveCreatedProject(projects, identity);
        if (!project) throw new Error('The created project could not be resolved from the refreshed list.');
        if (!selectProjectItem(project)) throw new Error('The created project is missing from the rendered list.');
        await openEditor(project);
      } catch (err) {
        throw new Error(`The project was created, but its workspace could not be opened: ${safeWorkspaceError(err)}`);
      }
    } catch (err) {
      const shown = created
        ? `Project created, but opening failed: ${safeWorkspaceError(err)} The project was kept.`
        : errorMessage(err);
      showProgressModal();
      updateProgressUI(`Failed: ${shown}`, -1);
      hideProgressModal(CREATE_TIMINGS.failureShownMs);
    } finally {
      if (unlisten) {
        try { await unlisten(); } catch (err) { console.warn('[projects] removing the progress listener failed:', err); }
      }
      state.submitInFlight = false;
      if (submitButton) submitButton.disabled = false;
    }
  });

  return { updateProgressUI };
}
