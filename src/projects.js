// From the game picker to an open project: the engine start with its
// progress, the generator cache and version table, the project list, the
// project sessions with their reset steps, and the new-project dialog.
//
// Every text from the engine, the workspace or the user goes in as text
// (textContent, attributes through the DOM), never as markup.
import {
  STALE_PROJECT_LIST,
  STALE_PROJECT_SESSION,
  createProjectSessionCoordinator,
  describeFailure,
  errorMessage,
  resolveCreatedProject,
  sameProjectIdentity,
  sessionArgs,
  staleProjectError,
  staleProjectListError,
} from './project-session.js';
import { safeWorkspaceError } from './safe-text.js';
import { el } from './dom.js';
import { modIdFromName, packagePartFromName } from './project-names.js';

export const HERO_DEFAULT_GENERATOR = 'neoforge-26.1.2';
const LOADER_GROUPS = Object.freeze([
  Object.freeze({ key: 'FORGE', label: 'Forge' }),
  Object.freeze({ key: 'NEOFORGE', label: 'NeoForge' }),
  Object.freeze({ key: 'FABRIC', label: 'Fabric' }),
]);

// Pauses of the page, in one record so a test page can shorten them.
const PROJECT_TIMINGS = {
  readyPauseMs: 400,
  simulatedStepMs: 40,
  progressHideMs: 200,
  failureShownMs: 4000,
};

// ----- generator labels (pure) -----

const firstDash = (id) => id.indexOf('-');

function formatGeneratorLabel(generatorId) {
  const id = String(generatorId ?? '').trim();
  if (id === '') return '';
  const dash = firstDash(id);
  return dash < 0 ? id : `${id.slice(0, dash)} · ${id.slice(dash + 1)}`;
}

function generatorAccentClass(generatorId) {
  const id = String(generatorId ?? '').toLowerCase();
  if (id.startsWith('neoforge')) return 'accent-neoforge';
  if (id.startsWith('forge')) return 'accent-forge';
  if (id.startsWith('fabric')) return 'accent-fabric';
  if (id.startsWith('quilt')) return 'accent-quilt';
  return '';
}

function loaderOfGenerator(generator) {
  if (typeof generator?.flavor === 'string' && generator.flavor !== '') return generator.flavor.toUpperCase();
  const id = String(generator?.id ?? '');
  const dash = firstDash(id);
  return (dash < 0 ? id : id.slice(0, dash)).toUpperCase();
}

export function loaderLabelOf(generatorId, cache = new Map()) {
  const id = String(generatorId ?? '');
  const cached = cache.get(id);
  const dash = firstDash(id);
  const key = cached ? loaderOfGenerator(cached) : (dash < 0 ? id : id.slice(0, dash)).toUpperCase();
  const group = LOADER_GROUPS.find((entry) => entry.key === key);
  if (group) return group.label;
  return key.charAt(0) + key.slice(1).toLowerCase();
}

export function generatorLabelList(ids, cache = new Map()) {
  return (Array.isArray(ids) ? ids : []).map((raw) => {
    const id = String(raw);
    const cached = cache.get(id);
    const dash = firstDash(id);
    const version = typeof cached?.mcversion === 'string' && cached.mcversion !== ''
      ? cached.mcversion
      : (dash < 0 ? id : id.slice(dash + 1));
    return `${loaderLabelOf(id, cache)} ${version}`;
  }).join(', ');
}

// ----- the page part -----

// `page` carries what the main script owns: {$, invoke, listen, hasShell,
// openModal, closeModal, showView, setFullscreen, withLoading,
// clearLoadingOverlays, buildSpinner, buildInlineLoader, settings(),
// packagePrefixValue(), appendConsoleMessage?}.
export function installProjects(page) {
  const { $, invoke, listen, hasShell } = page;
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  // ===== project sessions =====

  const projectSessions = createProjectSessionCoordinator();
  let projectOpenInFlight = null;
  // Reset steps that other parts of the page bind to a session, run slot by
  // slot in the fixed order; a slot may hold the steps of several parts.
  const invalidateSteps = new Map();
  const clearViewSteps = new Map();
  const INVALIDATE_ORDER = [
    'heroProgress', 'coordinator', 'openInFlight', 'loadSequences', 'textureCallbacks',
    'pendingDeletion', 'loadingOverlays', 'assistantTurn', 'toolApproval', 'reviewTokens', 'assistantHistory',
  ];
  const CLEAR_VIEW_ORDER = ['registries', 'cardGrid', 'dropdowns', 'resourcesGrid', 'subWindows', 'chatMessages'];

  function onInvalidateProjectSession(slot, step) {
    if (!INVALIDATE_ORDER.includes(slot)) throw new Error(`unknown session reset slot: ${slot}`);
    invalidateSteps.set(slot, [...(invalidateSteps.get(slot) ?? []), step]);
  }
  function onClearProjectView(slot, step) {
    if (!CLEAR_VIEW_ORDER.includes(slot)) throw new Error(`unknown project view slot: ${slot}`);
    clearViewSteps.set(slot, [...(clearViewSteps.get(slot) ?? []), step]);
  }
  onInvalidateProjectSession('coordinator', () => projectSessions.invalidate());
  onInvalidateProjectSession('openInFlight', () => { projectOpenInFlight = null; });
  onInvalidateProjectSession('loadingOverlays', () => page.clearLoadingOverlays?.());

  function runSteps(order, steps, options) {
    for (const slot of order) {
      for (const step of steps.get(slot) ?? []) {
        try {
          step(options);
        } catch (err) {
          console.error(`[projects] reset step ${slot} failed:`, err);
        }
      }
    }
  }

  function invalidateProjectSession(options = {}) {
    const steps = new Map(invalidateSteps);
    if (options.keepHeroProgress) steps.delete('heroProgress');
    runSteps(INVALIDATE_ORDER, steps, options);
  }

  function clearProjectView() {
    runSteps(CLEAR_VIEW_ORDER, clearViewSteps, {});
  }

  const projectSessionCurrent = (session) => projectSessions.isCurrent(session);

  function requireProjectSession(session) {
    if (!projectSessionCurrent(session)) throw staleProjectError();
    return session;
  }

  // Gives the line it logged, so the caller can show it where the action
  // started; null when the failure belongs to a project no longer open.
  function projectOperationFailed(error, action, project) {
    if (error?.code === STALE_PROJECT_SESSION) return null;
    if (project && !projectSessionCurrent(project)) return null;
    const line = `✖ ${action}: ${describeFailure(error)}`;
    page.appendConsoleMessage?.(line, 'stderr');
    return line;
  }

  async function markProjectTargetsDirty() {
    const session = projectSessions.current();
    if (!session || session.targets.length <= 1 || !hasShell()) return;
    try {
      await invoke('mark_targets_dirty', { args: { folder: session.folder, modid: session.modid } });
    } catch (err) {
      console.error('[projects] mark_targets_dirty failed:', err);
    }
  }

  function projectFromItem(row) {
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

  const projectRows = () => Array.from(projectList?.querySelectorAll('.project-item') ?? []);

  function selectProjectItem(project) {
    const rows = projectRows();
    const match = rows.find((row) => sameProjectIdentity(projectFromItem(row), project));
    if (!match) return false;
    for (const row of rows) row.classList.toggle('active', row === match);
    return true;
  }

  // The loads of an opening; the element and resource views register theirs.
  // Until they do, the open reads the two lists so a workspace the engine
  // cannot read still fails the open.
  const projectLoaders = {
    resources: (session) => invoke('list_textures', sessionArgs(session)),
    elements: (session) => invoke('list_elements', sessionArgs(session)),
  };
  function setProjectLoader(kind, loader) {
    projectLoaders[kind] = loader;
  }
  // The same loads, for a refresh after the assistant changed the project.
  function runProjectLoader(kind, session) {
    return projectLoaders[kind](session);
  }

  function startProjectOpen(session) {
    if (projectOpenInFlight && projectOpenInFlight.session === session && !projectOpenInFlight.finished) {
      return projectOpenInFlight.result;
    }
    const open = { session, finished: false, result: null };
    projectOpenInFlight = open;
    const editorMain = $('editor-main');
    const run = async () => {
      // The resource lists are asked once the element list is in: the engine
      // serves one call at a time, and the cards should not wait behind three
      // lists. A failed element load still lets the resources load.
      const loadingElements = Promise.resolve().then(() => projectLoaders.elements(session));
      const [elements, resources] = await Promise.allSettled([
        loadingElements,
        // Dropped: the element load's failure is read from the settled results below; here it only orders the two.
        loadingElements.catch(() => {}).then(() => projectLoaders.resources(session)),
      ]);
      requireProjectSession(session);
      const failures = [];
      if (resources.status === 'rejected') failures.push(`resources: ${errorMessage(resources.reason)}`);
      if (elements.status === 'rejected') failures.push(`elements: ${errorMessage(elements.reason)}`);
      if (failures.length > 0) throw new Error(`Could not load workspace ${failures.join('; ')}`);
      return { resources: resources.value, elements: elements.value };
    };
    const loading = editorMain && page.withLoading ? page.withLoading(editorMain, 'Opening project…', run) : run();
    open.result = loading.finally(() => {
      open.finished = true;
      if (projectOpenInFlight === open) projectOpenInFlight = null;
    });
    return open.result;
  }

  // Settles once this session's opening, if one is under way, has ended,
  // whether it loaded the project or not.
  function projectOpenSettled(session) {
    const open = projectOpenInFlight;
    if (!open || open.session !== session || open.finished) return Promise.resolve();
    return open.result.then(() => {}, () => {});
  }

  async function openEditor(project, options = {}) {
    const chosen = project ?? projectFromItem(projectList?.querySelector('.project-item.active'));
    if (!chosen || String(chosen.modid ?? '') === '') throw new Error('No project is selected.');
    const active = projectSessions.current();
    const changed = !active || !sameProjectIdentity(active, chosen);
    if (changed && options.keepHeroProgress) invalidateProjectSession({ keepHeroProgress: true });
    let session = active;
    if (changed) {
      session = projectSessions.activate(chosen);
      clearProjectView();
    }
    if (GENERATORS_BY_ID.size === 0) ensureGeneratorCapabilities();
    showOpenProjectName(chosen);
    page.showView?.('editor-view');
    page.setFullscreen?.(true);
    return startProjectOpen(session);
  }

  // The open project's name stands in the window's header, whole: the list's
  // row may have cut it, and two one-shot projects differ only at the end.
  const openProjectName = $('window-project-name');
  function showOpenProjectName(project) {
    if (!openProjectName) return;
    const row = projectRows().find((item) => sameProjectIdentity(projectFromItem(item), project));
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

  // ===== generators =====

  const GENERATORS_BY_ID = new Map();
  const selectedTargets = new Set();
  const generatorTable = $('new-mod-generator-table');
  const primaryField = $('new-mod-primary-generator');

  async function ensureGeneratorCapabilities() {
    if (GENERATORS_BY_ID.size > 0 || !hasShell()) return;
    try {
      const result = await invoke('list_generators');
      for (const generator of result?.generators ?? []) {
        if (generator?.id) GENERATORS_BY_ID.set(String(generator.id), generator);
      }
    } catch (err) {
      console.error('[projects] list_generators failed:', err);
    }
  }

  function elementTypeCoverage(type) {
    const session = projectSessions.current();
    const targets = session && session.targets.length > 1 ? [...session.targets] : [];
    const supportedBy = [];
    const unsupportedBy = [];
    for (const id of targets) {
      const types = GENERATORS_BY_ID.get(id)?.supportedElementTypes;
      if (!Array.isArray(types) || types.includes(type)) supportedBy.push(id);
      else unsupportedBy.push(id);
    }
    return { supportedBy, unsupportedBy, targets };
  }

  function tablePlaceholder(message) {
    if (!generatorTable) return;
    generatorTable.replaceChildren(el('div', 'generator-table-empty', message));
  }

  function syncTargetSelectionFields() {
    const ids = [...selectedTargets];
    const primary = selectedTargets.has(HERO_DEFAULT_GENERATOR) ? HERO_DEFAULT_GENERATOR : (ids[0] ?? '');
    if (primaryField) primaryField.value = primary;
    for (const row of generatorTable?.querySelectorAll('.generator-row') ?? []) {
      const on = selectedTargets.has(row.dataset.genId);
      row.classList.toggle('selected', on);
      const box = row.querySelector('input[type="checkbox"]');
      if (box) box.checked = on;
    }
  }

  function buildGeneratorRow(generator) {
    const id = String(generator.id);
    const row = el('label', 'generator-row');
    row.dataset.genId = id;
    const box = el('input');
    box.type = 'checkbox';
    box.value = id;
    box.addEventListener('change', () => {
      if (box.checked) selectedTargets.add(id);
      else selectedTargets.delete(id);
      generatorTable?.classList.remove('generator-table-invalid');
      syncTargetSelectionFields();
    });
    const label = el('span', 'generator-row-label',
      typeof generator.mcversion === 'string' && generator.mcversion !== '' ? generator.mcversion : id);
    row.append(box, label);
    return row;
  }

  function applyDefaultTargetSelection() {
    selectedTargets.clear();
    if (GENERATORS_BY_ID.size > 0) {
      const preferred = String(page.settings?.().defaultGenerator ?? '');
      let chosen;
      if (GENERATORS_BY_ID.has(HERO_DEFAULT_GENERATOR)) chosen = HERO_DEFAULT_GENERATOR;
      else if (preferred && GENERATORS_BY_ID.has(preferred)) chosen = preferred;
      else chosen = GENERATORS_BY_ID.keys().next().value;
      selectedTargets.add(chosen);
    }
    syncTargetSelectionFields();
  }

  // The start loads the versions and the New Project dialog loads them again
  // while that load is still out; only the newest may draw the table, or an
  // older answer would redraw it and drop the targets chosen meanwhile.
  let generatorLoadSequence = 0;
  async function loadGenerators() {
    if (!generatorTable) return;
    if (!hasShell()) {
      tablePlaceholder('desktop bridge not available');
      return;
    }
    const sequence = ++generatorLoadSequence;
    tablePlaceholder('loading versions...');
    try {
      const result = await invoke('list_generators');
      if (sequence !== generatorLoadSequence) return;
      const generators = Array.isArray(result?.generators) ? result.generators : [];
      GENERATORS_BY_ID.clear();
      selectedTargets.clear();
      for (const generator of generators) {
        if (generator?.id) GENERATORS_BY_ID.set(String(generator.id), generator);
      }
      if (GENERATORS_BY_ID.size === 0) {
        tablePlaceholder('no versions available');
        syncTargetSelectionFields();
        return;
      }
      const grid = el('div', 'generator-grid');
      for (const group of LOADER_GROUPS) {
        const column = el('div', 'generator-col');
        column.append(el('div', 'generator-col-head', group.label));
        const members = [...GENERATORS_BY_ID.values()].filter((g) => loaderOfGenerator(g) === group.key);
        if (members.length === 0) column.append(el('div', 'generator-col-empty', 'none'));
        for (const generator of members) column.append(buildGeneratorRow(generator));
        grid.append(column);
      }
      generatorTable.replaceChildren(grid);
      applyDefaultTargetSelection();
    } catch (err) {
      if (sequence !== generatorLoadSequence) return;
      console.error('[projects] loading versions failed:', err);
      tablePlaceholder('failed to load versions');
    }
  }

  // ===== project list =====

  const projectList = $('project-list');
  let projectListSequence = 0;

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
    projectListSequence += 1;
    const sequence = projectListSequence;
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
      if (sequence !== projectListSequence) throw staleProjectListError();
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
      if (sequence !== projectListSequence || err?.code === STALE_PROJECT_LIST) {
        throw err?.code === STALE_PROJECT_LIST ? err : staleProjectListError();
      }
      listPlaceholder('Failed to reach the backend', errorMessage(err));
      throw err;
    }
  }

  // ===== start-up and game picker =====

  const gamePicker = $('game-picker');
  const loadingFooter = $('loading-footer');
  const loadingStatus = $('loading-status-msg');
  const loadingPercent = $('loading-progress-percent');
  const loadingFill = loadingFooter?.querySelector('.progress-bar-fill');
  const retryInit = $('btn-retry-init');
  const loadingDetail = $('loading-error-detail');
  const pickerMessage = $('game-picker-message');

  function setLoadingProgress(percent, message) {
    const raw = Number(percent);
    const clamped = Math.min(100, Math.max(0, Number.isFinite(raw) ? raw : 0));
    if (loadingPercent) loadingPercent.textContent = `${Math.trunc(clamped)}%`;
    if (loadingFill) loadingFill.style.width = `${clamped}%`;
    if (loadingStatus) loadingStatus.textContent = message ? String(message) : 'Initializing...';
  }

  // The back end's failure text is written for the log (a parser's message,
  // a command line): the footer says what did not work and gives the text's
  // first line, as it stands, as the detail.
  function showStartFailure(err) {
    setLoadingProgress(0, 'The mod engine could not start.');
    loadingFooter?.classList.add('failed');
    if (loadingDetail) {
      loadingDetail.textContent = errorMessage(err).split(/\r?\n/)[0].trim();
      loadingDetail.classList.remove('hidden');
    }
  }

  async function bootApp() {
    gamePicker?.classList.add('hidden');
    loadingFooter?.classList.remove('hidden', 'failed');
    loadingDetail?.classList.add('hidden');
    let unlisten = null;
    // The back end's last progress event of a failed start carries its raw
    // text; one that arrives after the failure is shown must not replace it.
    let failed = false;
    try {
      if (hasShell()) {
        try {
          unlisten = await listen('mcreator-init-progress', (event) => {
            if (!failed) setLoadingProgress(event?.payload?.percent, event?.payload?.message);
          });
        } catch (err) {
          console.warn('[projects] no live engine progress:', err);
        }
      }
      setLoadingProgress(2, 'Connecting to Velmora backend...');
      if (hasShell()) {
        await invoke('init_bridge');
      } else {
        for (let percent = 5; percent <= 98; percent += 3) {
          await sleep(PROJECT_TIMINGS.simulatedStepMs);
          setLoadingProgress(percent, 'Simulating bridge init...');
        }
      }
      setLoadingProgress(100, 'Ready!');
      await sleep(PROJECT_TIMINGS.readyPauseMs);
      const loadingView = $('loading-view');
      const mainView = $('main-view');
      if (loadingView && mainView) {
        loadingView.classList.remove('active');
        loadingView.classList.add('hidden');
        mainView.classList.remove('hidden');
        mainView.classList.add('active');
        loadProjects().catch((err) => {
          if (err?.code !== STALE_PROJECT_LIST) console.error('[projects] loading projects failed:', err);
        });
        loadGenerators();
        page.revealHomePrompt?.();
      }
    } catch (err) {
      failed = true;
      showStartFailure(err);
      console.error('[projects] the engine did not start:', err);
      retryInit?.classList.remove('hidden');
    } finally {
      if (unlisten) {
        try { await unlisten(); } catch (err) { console.warn('[projects] removing the progress listener failed:', err); }
      }
    }
  }

  const minecraftButton = $('btn-game-minecraft');
  minecraftButton?.addEventListener('click', () => {
    minecraftButton.disabled = true;
    bootApp();
  });
  for (const id of ['btn-game-terraria', 'btn-game-stardew']) {
    const button = $(id);
    button?.addEventListener('click', () => {
      const name = button.querySelector('.game-option-name')?.textContent || 'This game';
      if (pickerMessage) pickerMessage.textContent = `${name} support is coming soon.`;
    });
  }
  retryInit?.addEventListener('click', () => {
    retryInit.classList.add('hidden');
    bootApp();
  });

  // ===== new project =====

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
  const progressModal = $('create-project-progress');
  const progressPercent = $('create-progress-percent');
  const progressMessage = $('progress-msg');
  const progressFill = progressModal?.querySelector('.progress-bar-fill');
  let modIdEdited = false;
  let packageEdited = false;
  let projectSubmitInFlight = false;
  let progressHideTimer = null;

  function openNewProjectModal() {
    page.openModal?.(newProjectModal) ?? newProjectModal?.classList.add('active');
    nameField?.focus();
    if (generatorTable) {
      if (GENERATORS_BY_ID.size === 0) loadGenerators();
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
    if (!modIdEdited && modIdField) modIdField.value = modIdFromName(nameField.value);
    if (!packageEdited && packageField) {
      const part = packagePartFromName(nameField.value);
      packageField.value = part ? `${page.packagePrefixValue?.() ?? 'com.velmoraai'}.${part}` : '';
    }
    if (folderField && folderField.dataset.userEdited !== 'true') folderField.value = '';
  });
  modIdField?.addEventListener('input', () => { modIdEdited = true; });
  packageField?.addEventListener('input', () => { packageEdited = true; });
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
    clearTimeout(progressHideTimer);
    progressModal?.classList.remove('hidden');
    progressModal?.classList.add('active');
  }
  function hideProgressModal(afterMs = 0) {
    clearTimeout(progressHideTimer);
    progressHideTimer = setTimeout(() => {
      progressModal?.classList.remove('active');
      progressHideTimer = setTimeout(() => progressModal?.classList.add('hidden'), PROJECT_TIMINGS.progressHideMs);
    }, afterMs);
  }

  function readCreateArgs() {
    const modid = (modIdField?.value ?? '').trim();
    const ticked = [...selectedTargets];
    const primary = primaryField?.value
      || (selectedTargets.has(HERO_DEFAULT_GENERATOR) ? HERO_DEFAULT_GENERATOR : (ticked[0] ?? ''));
    const args = {
      modid,
      name: (nameField?.value ?? '').trim(),
      description: (descriptionField?.value ?? '').trim(),
      version: (versionField?.value ?? '').trim() || '1.0.0',
      author: (authorField?.value ?? '').trim() || 'Velmora AI',
      license: licenseField?.value || 'MIT',
      generator: primary,
      mod_elements_package: (packageField?.value ?? '').trim() || `com.velmoraai.${modid}`,
    };
    const folder = (folderField?.value ?? '').trim();
    if (folder) args.folder = folder;
    if (ticked.length > 1) {
      args.targets = ticked;
      args.primary_generator = primary;
    }
    return args;
  }

  function resetNewProjectForm() {
    form?.reset();
    if (folderField) delete folderField.dataset.userEdited;
    modIdEdited = false;
    packageEdited = false;
  }

  form?.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (projectSubmitInFlight) return;
    const args = readCreateArgs();
    if (!args.modid) { modIdField?.focus(); return; }
    if (!args.name) { nameField?.focus(); return; }
    if (selectedTargets.size === 0) { generatorTable?.classList.add('generator-table-invalid'); return; }

    projectSubmitInFlight = true;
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
      hideProgressModal(PROJECT_TIMINGS.failureShownMs);
    } finally {
      if (unlisten) {
        try { await unlisten(); } catch (err) { console.warn('[projects] removing the progress listener failed:', err); }
      }
      projectSubmitInFlight = false;
      if (submitButton) submitButton.disabled = false;
    }
  });

  return {
    projectSessions,
    projectSessionCurrent,
    requireProjectSession,
    projectOperationFailed,
    markProjectTargetsDirty,
    projectFromItem,
    selectProjectItem,
    invalidateProjectSession,
    clearProjectView,
    onInvalidateProjectSession,
    onClearProjectView,
    setProjectLoader,
    runProjectLoader,
    startProjectOpen,
    projectOpenSettled,
    openEditor,
    generatorsById: GENERATORS_BY_ID,
    selectedTargets,
    ensureGeneratorCapabilities,
    elementTypeCoverage,
    generatorLabelList: (ids) => generatorLabelList(ids, GENERATORS_BY_ID),
    loaderLabelOf: (id) => loaderLabelOf(id, GENERATORS_BY_ID),
    applyDefaultTargetSelection,
    loadGenerators,
    loadProjects,
    setLoadingProgress,
    bootApp,
    updateProgressUI,
  };
}
