// The catalogue of element kinds the editor offers, and how a kind's display
// name maps to the engine's element type and back, to its form file and to
// the assistant's key. Every part of the page that needs one of these reads
// it from here. Pure: no page access.

const kind = (name, icon, desc) => Object.freeze({ name, icon: `assets/${icon}.svg`, desc });

export const MOD_ELEMENTS = Object.freeze([
  kind('Advancement', 'Advancement', 'Custom achievement or advancement trigger'),
  kind('Armor', 'Armor', 'Helmet, chestplate, leggings, and boots set'),
  kind('Biome', 'Biome', 'Custom world generation biome'),
  kind('Block', 'Block', 'Custom block with properties and collision'),
  kind('Command', 'Command', 'Custom in-game chat command'),
  kind('Creative tab', 'CreativeTab', 'Custom tab in creative inventory'),
  kind('Custom element', 'CustomElement', 'Flexible custom code element'),
  kind('Dimension', 'Dimension', 'New world dimension with portal'),
  kind('Enchantment', 'Enchantment', 'Custom item enchantment effect'),
  kind('Fluid', 'Fluid', 'Custom liquid or fluid block'),
  kind('Function', 'Function', 'Minecraft functions'),
  kind('GUI', 'Gui', 'Custom user interface screen'),
  kind('Item', 'Item', 'Custom item with actions and properties'),
  kind('Key binding', 'KeyBinding', 'Custom keyboard shortcut input'),
  kind('Living entity', 'LivingEntity', 'Custom mob or NPC entity'),
  kind('Loot table', 'LootTable', 'Custom item drop loot table'),
  kind('Music disc', 'MusicDisc', 'Custom audio track disc item'),
  kind('Overlay', 'Overlay', 'Custom HUD screen overlay'),
  kind('Painting', 'Painting', 'Custom painting'),
  kind('Particle', 'Particle', 'Custom visual particle effect'),
  kind('Plant', 'Plant', 'Custom crop, flower, or foliage'),
  kind('Potion effect', 'PotionEffect', 'Custom potion effect for entities'),
  kind('Potion item', 'PotionItem', 'Custom drinkable or splash potion'),
  kind('Ranged item', 'RangedItem', 'Custom bow or projectile weapon'),
  kind('Recipe', 'Recipe', 'Custom crafting or smelting recipe'),
  kind('Tool', 'Tool', 'Custom pickaxe, sword, or axe'),
  kind('Villager trade', 'VillagerTrade', 'Custom merchant trade offer'),
]);

// The icon of an element whose kind the catalogue does not know.
export const FALLBACK_ELEMENT_ICON = 'assets/Item.svg';

// Kinds with no form file under element-configs/: an Advancement, GUI or
// Overlay window holds the Name field alone, a Custom element window the code
// editor.
const KINDS_WITHOUT_FORM_FILE = new Set(['Advancement', 'GUI', 'Overlay', 'Custom element']);
// Kinds the assistant may not build.
const KINDS_WITHOUT_ASSISTANT = new Set(['Advancement', 'Custom element', 'GUI', 'Overlay']);

const ELEMENT_TYPE_MAP = Object.freeze({
  advancement: 'achievement',
  creativetab: 'tab',
  customelement: 'code',
  keybinding: 'keybind',
  potionitem: 'potion',
  musicdisc: 'item',
  rangeditem: 'item',
});

function elementTypeKey(displayName) {
  return String(displayName ?? '').toLowerCase().replace(/\s+/g, '');
}

export function toBackendType(displayName) {
  const key = elementTypeKey(displayName);
  return Object.hasOwn(ELEMENT_TYPE_MAP, key) ? ELEMENT_TYPE_MAP[key] : key;
}

// The kind whose own key equals a shared engine type wins it; otherwise the
// first kind in catalogue order keeps it, so a bare `item` is an Item and
// never the Ranged item that comes later.
function buildReverseMap() {
  const reverse = {};
  for (const entry of MOD_ELEMENTS) {
    const key = elementTypeKey(entry.name);
    const backend = toBackendType(entry.name);
    if (backend === key || !Object.hasOwn(reverse, backend)) reverse[backend] = key;
  }
  return Object.freeze(reverse);
}

const ELEMENT_TYPE_REVERSE_MAP = buildReverseMap();

const BY_TYPE_KEY = new Map(MOD_ELEMENTS.map((entry) => [elementTypeKey(entry.name), entry]));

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
  if (KINDS_WITHOUT_FORM_FILE.has(displayName)) return null;
  return `element-configs/${String(displayName ?? '').toLowerCase().replace(/\s+/g, '-')}.json`;
}

// "Living entity" -> "living_entity"; "" for the kinds the assistant may not
// build.
export function assistantElementKey(displayName) {
  if (KINDS_WITHOUT_ASSISTANT.has(displayName)) return '';
  return String(displayName ?? '').toLowerCase().replace(/\s+/g, '_');
}

export const ASSISTANT_ELEMENT_KEYS = Object.freeze(MOD_ELEMENTS.map((entry) => assistantElementKey(entry.name)).filter(Boolean));

export function findModElementByAssistantKey(key) {
  if (typeof key !== 'string' || key === '') return null;
  return MOD_ELEMENTS.find((entry) => assistantElementKey(entry.name) === key) ?? null;
}
