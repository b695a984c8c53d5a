// The names of the engine's generators as the page shows them: a version
// label, a loader's name, a row's accent. No DOM: tested by case tables.

export const HERO_DEFAULT_GENERATOR = 'neoforge-26.1.2';
export const LOADER_GROUPS = Object.freeze([
  Object.freeze({ key: 'FORGE', label: 'Forge' }),
  Object.freeze({ key: 'NEOFORGE', label: 'NeoForge' }),
  Object.freeze({ key: 'FABRIC', label: 'Fabric' }),
]);

const firstDash = (id) => id.indexOf('-');

export function formatGeneratorLabel(generatorId) {
  const id = String(generatorId ?? '').trim();
  if (id === '') return '';
  const dash = firstDash(id);
  return dash < 0 ? id : `${id.slice(0, dash)} · ${id.slice(dash + 1)}`;
}

export function generatorAccentClass(generatorId) {
  const id = String(generatorId ?? '').toLowerCase();
  if (id.startsWith('neoforge')) return 'accent-neoforge';
  if (id.startsWith('forge')) return 'accent-forge';
  if (id.startsWith('fabric')) return 'accent-fabric';
  if (id.startsWith('quilt')) return 'accent-quilt';
  return '';
}

export function loaderOfGenerator(generator) {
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

