// The engine's generators: the version table of the New Project dialog,
// the targets ticked in it, and which element types each target supports.
import { el } from '../base/dom.js';
import { HERO_DEFAULT_GENERATOR, LOADER_GROUPS, loaderOfGenerator } from '../base/generator-labels.js';

// `page`: {$, invoke, hasShell, settings?()}; `sessions` the project sessions.
export function installGenerators(page, sessions) {
  const { $, invoke, hasShell } = page;
  const { projectSessions } = sessions;
  // The generators by id as the engine listed them, the targets ticked in the
  // table, and the number of the newest load of the table.
  const state = { generatorsById: new Map(), selectedTargets: new Set(), loadSequence: 0 };
  const generatorTable = $('new-mod-generator-table');
  const primaryField = $('new-mod-primary-generator');

  async function ensureGeneratorCapabilities() {
    if (state.generatorsById.size > 0 || !hasShell()) return;
    try {
      const result = await invoke('list_generators');
      for (const generator of result?.generators ?? []) {
        if (generator?.id) state.generatorsById.set(String(generator.id), generator);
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
      const types = state.generatorsById.get(id)?.supportedElementTypes;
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
    const ids = [...state.selectedTargets];
    const primary = state.selectedTargets.has(HERO_DEFAULT_GENERATOR) ? HERO_DEFAULT_GENERATOR : (ids[0] ?? '');
    if (primaryField) primaryField.value = primary;
    for (const row of generatorTable?.querySelectorAll('.generator-row') ?? []) {
      const on = state.selectedTargets.has(row.dataset.genId);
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
      if (box.checked) state.selectedTargets.add(id);
      else state.selectedTargets.delete(id);
      generatorTable?.classList.remove('generator-table-invalid');
      syncTargetSelectionFields();
    });
    const label = el('span', 'generator-row-label',
      typeof generator.mcversion === 'string' && generator.mcversion !== '' ? generator.mcversion : id);
    row.append(box, label);
    return row;
  }

  function applyDefaultTargetSelection() {
    state.selectedTargets.clear();
    if (state.generatorsById.size > 0) {
      const preferred = String(page.settings?.().defaultGenerator ?? '');
      let chosen;
      if (state.generatorsById.has(HERO_DEFAULT_GENERATOR)) chosen = HERO_DEFAULT_GENERATOR;
      else if (preferred && state.generatorsById.has(preferred)) chosen = preferred;
      else chosen = state.generatorsById.keys().next().value;
      state.selectedTargets.add(chosen);
    }
    syncTargetSelectionFields();
  }

  // The start loads the versions and the New Project dialog loads them again
  // while that load is still out; only the newest may draw the table, or an
  // older answer would redraw it and drop the targets chosen meanwhile.
  async function loadGenerators() {
    if (!generatorTable) return;
    if (!hasShell()) {
      tablePlaceholder('desktop bridge not available');
      return;
    }
    const sequence = ++state.loadSequence;
    tablePlaceholder('loading versions...');
    try {
      const result = await invoke('list_generators');
      if (sequence !== state.loadSequence) return;
      const generators = Array.isArray(result?.generators) ? result.generators : [];
      state.generatorsById.clear();
      state.selectedTargets.clear();
      for (const generator of generators) {
        if (generator?.id) state.generatorsById.set(String(generator.id), generator);
      }
      if (state.generatorsById.size === 0) {
        tablePlaceholder('no versions available');
        syncTargetSelectionFields();
        return;
      }
      const grid = el('div', 'generator-grid');
      for (const group of LOADER_GROUPS) {
        const column = el('div', 'generator-col');
        column.append(el('div', 'generator-col-head', group.label));
        const members = [...state.generatorsById.values()].filter((g) => loaderOfGenerator(g) === group.key);
        if (members.length === 0) column.append(el('div', 'generator-col-empty', 'none'));
        for (const generator of members) column.append(buildGeneratorRow(generator));
        grid.append(column);
      }
      generatorTable.replaceChildren(grid);
      applyDefaultTargetSelection();
    } catch (err) {
      if (sequence !== state.loadSequence) return;
      console.error('[projects] loading versions failed:', err);
      tablePlaceholder('failed to load versions');
    }
  }

  return {
    generatorsById: state.generatorsById,
    selectedTargets: state.selectedTargets,
    generatorTable,
    primaryField,
    ensureGeneratorCapabilities,
    elementTypeCoverage,
    applyDefaultTargetSelection,
    loadGenerators,
  };
}
