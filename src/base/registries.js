// The page's picture of the open project: its elements and its resources,
// refilled from the workspace commands whenever the project opens or changes,
// and the dropdown providers and item options that offer them for choice.
// One array and one object for the whole run, so that every importer keeps
// a live reference; reloads replace their contents in place.
import { FALLBACK_ELEMENT_ICON, findModElementByType } from './element-types.js';
import { projectSessionCurrent, sessionArgs } from './project-session.js';
import { invoke } from './shell.js';
import { withLoading } from './loading.js';
import { expandRecipeFields } from './recipe-fields.js';

export const elementRegistry = [];

export const resourceRegistry = {
  textures: [],
  sounds: [],
  models: [],
  addTexture(name, category, path) {
    if (this.textures.some((t) => t.name === name && t.type === category)) return;
    this.textures.push({ name, type: category, path });
  },
  clear() {
    this.textures.length = 0;
    this.sounds.length = 0;
    this.models.length = 0;
  },
};

// The texture of `name` in a list: the exact name first, then one that
// differs only in case, since the engine's names are lower case and the
// user's disk may not tell case apart.
export function pickTexture(list, name) {
  const lower = name.toLowerCase();
  return list.find((t) => t?.name === name) ?? list.find((t) => typeof t?.name === 'string' && t.name.toLowerCase() === lower) ?? null;
}

// The project texture of a name: from the page's list, else from a fresh
// `list_textures` answer (`listTextures()`), which joins the page's list.
// `stillWanted()` is asked after the wait; a failed list rejects.
export async function findProjectTexture(name, { listTextures, stillWanted = () => true }) {
  const wanted = typeof name === 'string' ? name.trim() : '';
  if (wanted === '') return null;
  const known = pickTexture(resourceRegistry.textures, wanted);
  if (known) return known;
  const answer = await listTextures();
  if (!stillWanted()) return null;
  const hit = pickTexture(Array.isArray(answer?.textures) ? answer.textures : [], wanted);
  if (!hit) return null;
  resourceRegistry.addTexture(hit.name, hit.type, hit.path);
  return resourceRegistry.textures.find((t) => t.name === hit.name && t.type === hit.type) ?? null;
}

// ----- dropdown providers -----

const elementsOfType = (...types) => elementRegistry.filter((el) => types.includes(el.type));

function getCustomElementsDropdown() {
  return elementsOfType('code', 'procedure').map((el) => ({
    value: el.name,
    label: `${el.name} (${el.type === 'code' ? 'custom element' : 'procedure'})`,
  }));
}

function getCreativeTabsDropdown() {
  return elementsOfType('tab').map((el) => ({ value: `CUSTOM:${el.name}`, label: el.name }));
}

function getBiomesDropdown() {
  return elementsOfType('biome').map((el) => ({ value: `CUSTOM:${el.name}`, label: el.name }));
}

export const dropdownDynamicProviders = Object.freeze({
  block_models: () => resourceRegistry.models.map((m) => ({ ...m })),
  custom_elements: getCustomElementsDropdown,
  creative_tabs: getCreativeTabsDropdown,
  biomes: getBiomesDropdown,
});

// {dynamicProvider, element, update}, registered by the dropdown control.
export const activeDropdowns = [];

export function refreshAllDropdowns(provider) {
  for (let i = activeDropdowns.length - 1; i >= 0; i -= 1) {
    if (!activeDropdowns[i]?.element?.isConnected) activeDropdowns.splice(i, 1);
  }
  for (const entry of activeDropdowns) {
    if (entry.dynamicProvider !== provider) continue;
    try {
      entry.update();
    } catch (err) {
      console.error('[registries] a dropdown failed to redraw:', err);
    }
  }
}

const ITEM_LIKE_ELEMENT_TYPES = Object.freeze(['item', 'tool', 'armor', 'potion', 'block', 'plant']);

export function getProjectItemsDropdown() {
  return elementRegistry.filter((el) => ITEM_LIKE_ELEMENT_TYPES.includes(el.type)).map((el) => ({
    value: `CUSTOM:${el.name}`,
    label: el.name,
    type: el.type === 'block' || el.type === 'plant' ? 'block' : 'item',
    icon: findModElementByType(el.type, el.subtype)?.icon ?? FALLBACK_ELEMENT_ICON,
  }));
}

// ----- the element list -----

const nonBlankText = (value) => typeof value === 'string' && value.trim() !== '';
const presentText = (value) => (typeof value === 'string' && value !== '' ? value : null);

// The summaries of a `list_elements` answer; a list with any entry the page
// cannot use is refused whole, so a half-read list never replaces a good one.
export function elementSummariesFromList(answer) {
  if (!answer || typeof answer !== 'object' || !Array.isArray(answer.elements)) {
    throw new Error('The element list was malformed.');
  }
  return answer.elements.map((entry) => {
    if (!entry || typeof entry !== 'object' || !nonBlankText(entry.name) || !nonBlankText(entry.type)) {
      throw new Error('The element list contained a malformed entry.');
    }
    return {
      name: entry.name,
      type: entry.type,
      subtype: presentText(entry.subtype) ?? presentText(entry.element_subtype) ?? presentText(entry.kind),
      registry_name: entry.registry_name,
      compiles: entry.compiles,
    };
  });
}

let elementLoadSequence = 0;

// The view that shows the element list: {loadLayout(folder), draw(session,
// layout)}. Its saved layout is read inside the reload, so a reload that
// loses to a newer one draws nothing.
let elementListView = null;
// The projects area ({markProjectTargetsDirty()}): a new element marks the
// project's other build targets.
let projects = null;

export function installRegistries(area, view) {
  projects = area;
  elementListView = view;
}

// Raised by each reload and when the session ends, so a reload still under
// way for an older state drops its result.
export function advanceElementLoadSequence() {
  elementLoadSequence += 1;
  return elementLoadSequence;
}

export async function loadElementsForProject(session) {
  if (!session || typeof session !== 'object' || !session.modid || !projectSessionCurrent(session)) return false;
  const sequence = advanceElementLoadSequence();
  const stale = () => !projectSessionCurrent(session) || sequence !== elementLoadSequence;
  // Both reads leave now, the list first: the engine's answer is what the
  // cards wait for, and the layout file, read by the shell, comes in while
  // the engine lists the elements, so the cards wait for one answer, not two.
  const listed = invoke('list_elements', sessionArgs(session));
  const layoutRead = elementListView ? elementListView.loadLayout(session.folder) : null;
  // Dropped here, read below: a list that failed while the overlay's step
  // was still to come is not left unhandled meanwhile.
  listed.catch(() => {});
  return withLoading(document.getElementById('editor-main'), 'Loading mod elements…', async () => {
    const answer = await listed;
    if (stale()) return false;
    const summaries = elementSummariesFromList(answer);
    const layout = await layoutRead;
    if (stale()) return false;
    elementRegistry.splice(0, Infinity, ...summaries);
    refreshAllDropdowns('creative_tabs');
    refreshAllDropdowns('custom_elements');
    await elementListView?.draw(session, layout);
    return true;
  });
}

export function clearElementRegistries() {
  elementRegistry.length = 0;
  resourceRegistry.clear();
}

// The one way the page creates an element. Nothing is reloaded here; the
// callers do that.
export async function createElementInBackend(modid, type, name, fields, folder, subtype) {
  const args = { modid };
  if (folder) args.folder = folder;
  args.type = type;
  if (subtype) args.subtype = subtype;
  args.name = name;
  args.fields = expandRecipeFields(fields && typeof fields === 'object' ? fields : {});
  const answer = await invoke('create_element', { args });
  await projects.markProjectTargetsDirty();
  return answer;
}
