// A loot table written from the model's list of drops: one pool, one entry a
// drop, with counts, weights and chances in the game's own JSON.
import { isPlainObject } from '../base/json-text.js';

export function aiNamespaceItem(name) {
  const text = String(name);
  if (text.includes(':')) return text;
  return `minecraft:${text.toLowerCase().replace(/[\s-]+/g, '_')}`;
}

export function lootRegistryName(elementName) {
  return String(elementName).replace(/([a-z0-9])([A-Z])/g, '$1_$2').toLowerCase();
}

// A bound counts when it converts to a finite number; null and "" are 0.
function countBound(value) {
  if (value === undefined) return null;
  const number = value === null || value === '' ? 0 : typeof value === 'boolean' ? NaN : Number(value);
  return Number.isFinite(number) ? number : null;
}

function lootEntry(drop) {
  const source = isPlainObject(drop) ? drop : {};
  const item = typeof source.item === 'string' ? source.item.trim() : String(source.item ?? '').trim();
  if (item === '') return { error: 'every drop needs an item.' };
  const entry = { type: 'minecraft:item', name: aiNamespaceItem(item) };
  const weight = Number(source.weight);
  if (typeof source.weight !== 'boolean' && source.weight !== null && Number.isFinite(weight) && weight > 1) entry.weight = Math.round(weight);
  const low = countBound(source.min);
  const high = countBound(source.max);
  if (low !== null || high !== null) {
    const a = low ?? high;
    const b = high ?? low;
    const min = Math.min(a, b);
    const max = Math.max(a, b);
    if (min === max) {
      if (min !== 1) entry.functions = [{ function: 'minecraft:set_count', count: min }];
    } else {
      entry.functions = [{ function: 'minecraft:set_count', count: { type: 'minecraft:uniform', min, max } }];
    }
  }
  const chance = Number(source.chance);
  if (typeof source.chance !== 'boolean' && source.chance !== null && Number.isFinite(chance) && chance > 0 && chance < 1) {
    entry.conditions = [{ condition: 'minecraft:random_chance', chance }];
  }
  return { value: entry };
}

export function aiBuildLootTable(drops, lootType) {
  const entries = [];
  for (const drop of drops) {
    const entry = lootEntry(drop);
    if (entry.error) return entry;
    entries.push(entry.value);
  }
  const table = { type: `minecraft:${lootType}`, pools: [{ rolls: 1, entries }] };
  return { value: JSON.stringify(table) };
}
