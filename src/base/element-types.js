// The catalogue of element kinds the editor offers, and how a kind's display
// name maps to the engine's element type and back, to its form file and to
// the assistant's key. Every part of the page that needs one of these reads
// it from here. Pure: no page access.

// One row a kind: the name the editor shows, its icon under assets/, the line
// under it in the add-element list, the engine's type for it, its form file
// under element-configs/, the assistant's key for it and the step of an
// assistant's plan that builds it (0: kinds that others name, built first;
// 2: kinds that name others, built last). A kind with no form file has null
// there: an Advancement, GUI or Overlay window holds the Name field alone, a
// Custom element window the code editor. A kind the assistant may not build
// has null for its key and step.
const kind = (name, icon, desc, type, form, assistant, tier) => Object.freeze({
  name, icon: `assets/${icon}.svg`, desc, type, form: form === null ? null : `element-configs/${form}.json`, assistant, tier,
});

export const MOD_ELEMENTS = Object.freeze([
  kind('Advancement', 'Advancement', 'Custom achievement or advancement trigger', 'achievement', null, null, null),
  kind('Armor', 'Armor', 'Helmet, chestplate, leggings, and boots set', 'armor', 'armor', 'armor', 1),
  kind('Biome', 'Biome', 'Custom world generation biome', 'biome', 'biome', 'biome', 0),
  kind('Block', 'Block', 'Custom block with properties and collision', 'block', 'block', 'block', 1),
  kind('Command', 'Command', 'Custom in-game chat command', 'command', 'command', 'command', 1),
  kind('Creative tab', 'CreativeTab', 'Custom tab in creative inventory', 'tab', 'creative-tab', 'creative_tab', 0),
  kind('Custom element', 'CustomElement', 'Flexible custom code element', 'code', null, null, null),
  kind('Dimension', 'Dimension', 'New world dimension with portal', 'dimension', 'dimension', 'dimension', 2),
  kind('Enchantment', 'Enchantment', 'Custom item enchantment effect', 'enchantment', 'enchantment', 'enchantment', 0),
  kind('Fluid', 'Fluid', 'Custom liquid or fluid block', 'fluid', 'fluid', 'fluid', 0),
  kind('Function', 'Function', 'Minecraft functions', 'function', 'function', 'function', 1),
  kind('GUI', 'Gui', 'Custom user interface screen', 'gui', null, null, null),
  kind('Item', 'Item', 'Custom item with actions and properties', 'item', 'item', 'item', 1),
  kind('Key binding', 'KeyBinding', 'Custom keyboard shortcut input', 'keybind', 'key-binding', 'key_binding', 1),
  kind('Living entity', 'LivingEntity', 'Custom mob or NPC entity', 'livingentity', 'living-entity', 'living_entity', 1),
  kind('Loot table', 'LootTable', 'Custom item drop loot table', 'loottable', 'loot-table', 'loot_table', 2),
  kind('Music disc', 'MusicDisc', 'Custom audio track disc item', 'item', 'music-disc', 'music_disc', 1),
  kind('Overlay', 'Overlay', 'Custom HUD screen overlay', 'overlay', null, null, null),
  kind('Painting', 'Painting', 'Custom painting', 'painting', 'painting', 'painting', 1),
  kind('Particle', 'Particle', 'Custom visual particle effect', 'particle', 'particle', 'particle', 0),
  kind('Plant', 'Plant', 'Custom crop, flower, or foliage', 'plant', 'plant', 'plant', 1),
  kind('Potion effect', 'PotionEffect', 'Custom potion effect for entities', 'potioneffect', 'potion-effect', 'potion_effect', 0),
  kind('Potion item', 'PotionItem', 'Custom drinkable or splash potion', 'potion', 'potion-item', 'potion_item', 1),
  kind('Ranged item', 'RangedItem', 'Custom bow or projectile weapon', 'item', 'ranged-item', 'ranged_item', 1),
  kind('Recipe', 'Recipe', 'Custom crafting or smelting recipe', 'recipe', 'recipe', 'recipe', 2),
  kind('Tool', 'Tool', 'Custom pickaxe, sword, or axe', 'tool', 'tool', 'tool', 1),
  kind('Villager trade', 'VillagerTrade', 'Custom merchant trade offer', 'villagertrade', 'villager-trade', 'villager_trade', 2),
]);

// The icon of an element whose kind the catalogue does not know.
export const FALLBACK_ELEMENT_ICON = 'assets/Item.svg';

function elementTypeKey(displayName) {
  return String(displayName ?? '').toLowerCase().replace(/\s+/g, '');
}

const BY_TYPE_KEY = new Map(MOD_ELEMENTS.map((entry) => [elementTypeKey(entry.name), entry]));
const BY_NAME = new Map(MOD_ELEMENTS.map((entry) => [entry.name, entry]));

// A name outside the catalogue keeps its own key as its type.
export function toBackendType(displayName) {
  const key = elementTypeKey(displayName);
  return BY_TYPE_KEY.get(key)?.type ?? key;
}

// The kind whose own key equals a shared engine type wins it; otherwise the
// first kind in catalogue order keeps it, so a bare `item` is an Item and
// never the Ranged item that comes later.
function buildReverseMap() {
  const reverse = {};
  for (const entry of MOD_ELEMENTS) {
    const key = elementTypeKey(entry.name);
    if (entry.type === key || !Object.hasOwn(reverse, entry.type)) reverse[entry.type] = key;
  }
  return Object.freeze(reverse);
}

const ELEMENT_TYPE_REVERSE_MAP = buildReverseMap();

export function findModElementByType(type, subtype) {
  if (typeof subtype === 'string' && subtype !== '') {
    const match = BY_TYPE_KEY.get(subtype.toLowerCase().replace(/[\s-]+/g, ''));
    if (match) return match;
  }
  const key = Object.hasOwn(ELEMENT_TYPE_REVERSE_MAP, type) ? ELEMENT_TYPE_REVERSE_MAP[type] : type;
  return BY_TYPE_KEY.get(key) ?? null;
}

// "Living entity" -> "element-configs/living-entity.json"; null for the
// kinds that have no form file.
export function elementFormFile(displayName) {
  if (BY_NAME.has(displayName)) return BY_NAME.get(displayName).form;
  return `element-configs/${String(displayName ?? '').toLowerCase().replace(/\s+/g, '-')}.json`;
}

// "Living entity" -> "living_entity"; "" for the kinds the assistant may not
// build.
export function assistantElementKey(displayName) {
  if (BY_NAME.has(displayName)) return BY_NAME.get(displayName).assistant ?? '';
  return String(displayName ?? '').toLowerCase().replace(/\s+/g, '_');
}

export const ASSISTANT_ELEMENT_KEYS = Object.freeze(MOD_ELEMENTS.map((entry) => entry.assistant).filter((key) => key !== null));

export function findModElementByAssistantKey(key) {
  if (typeof key !== 'string' || key === '') return null;
  return MOD_ELEMENTS.find((entry) => entry.assistant === key) ?? null;
}
