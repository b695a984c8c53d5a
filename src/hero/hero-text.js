// What the one-shot build derives from its prompt before anything runs: the
// generator, the mod id and name, whether the prompt fits, and the ready
// prompts of the suggestion chips. Pure: no page access.
import { modIdFromName } from '../base/project-names.js';
import { utf8Length } from '../base/ai-sizes.js';
import { HERO_DEFAULT_GENERATOR } from '../base/generator-labels.js';

export { HERO_DEFAULT_GENERATOR };
export const HERO_PROMPT_LIMIT = 8000;

// Game versions a prompt may name, tried in order: 1.19, 1.20 or 1.21, then
// 26.x, each with an optional patch part.
export const HERO_VERSION_PATTERNS = Object.freeze([
  /\b(1\.(?:19|20|21)(?:\.\d+)?)\b/i,
  /\b(26\.\d(?:\.\d+)?)\b/i,
]);

const LOADER_WORDS = Object.freeze(['neoforge', 'forge', 'fabric', 'quilt']);

const MOD_ID_STOP_WORDS = new Set([
  'a', 'an', 'the', 'complete', 'mod', 'that', 'adds', 'with', 'and', 'for',
  'create', 'make', 'build', 'generate',
]);
const MAX_MOD_ID = 32;
const MAX_MOD_NAME = 60;

export function heroVersionFromText(text) {
  const value = String(text ?? '');
  for (const pattern of HERO_VERSION_PATTERNS) {
    const match = value.match(pattern);
    if (match) return match[1];
  }
  return '';
}

export function heroLoaderFromText(text) {
  const value = String(text ?? '').toLowerCase();
  return LOADER_WORDS.find((word) => new RegExp(`\\b${word}\\b`).test(value)) ?? '';
}

// A version named in the prompt outranks the loader word: the game version
// decides what the mod can run on, the loader is a preference.
export function heroGeneratorId(text, generators) {
  const version = heroVersionFromText(text);
  const loader = heroLoaderFromText(text);
  const ids = (Array.isArray(generators) ? generators : [])
    .map((generator) => generator?.id)
    .filter((id) => typeof id === 'string' && id !== '');
  const wanted = [loader, version].filter(Boolean).join('-');
  if (wanted) {
    const exact = ids.find((id) => id === wanted || id === `${wanted}.x`);
    if (exact) return exact;
  }
  const byLoader = () => ids.find((id) => id.startsWith(`${loader}-`));
  let chosen;
  if (version) chosen = ids.find((id) => id.includes(version)) ?? (loader ? byLoader() : undefined);
  else if (loader) chosen = byLoader();
  if (chosen) return chosen;
  if (ids.includes(HERO_DEFAULT_GENERATOR)) return HERO_DEFAULT_GENERATOR;
  return ids[0] ?? HERO_DEFAULT_GENERATOR;
}

// The first three words that say what the mod is about. The id becomes part
// of a Java package, so it follows the new-project form's rule: a leading
// digit gets "mod_" in front ("1000 swords" is no package name).
export function heroModIdFromText(text) {
  const words = String(text ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9\s]/g, ' ')
    .split(/\s+/)
    .filter((word) => word !== '' && !MOD_ID_STOP_WORDS.has(word));
  const joined = (words.slice(0, 3).join('_') || 'ai_mod').replace(/^_+|_+$/g, '');
  const id = modIdFromName(joined).slice(0, MAX_MOD_ID);
  return id || 'ai_mod';
}

export function heroModNameFromText(text) {
  const words = String(text ?? '').trim().split(/\s+/).filter((word) => word !== '').slice(0, 6);
  const joined = words.join(' ');
  if (joined === '') return 'AI Mod';
  const chars = Array.from(joined.charAt(0).toUpperCase() + joined.slice(1));
  return chars.slice(0, MAX_MOD_NAME).join('');
}

export const HERO_TEXTS = Object.freeze({
  tooLong: 'That description is too long. Keep it under 8000 characters.',
  // The back end takes one message text of at most 8000 bytes of UTF-8, and
  // the prompt is the one message a build never drops: too large, every
  // request of the build would be refused.
  tooLarge: 'That description is too long for the assistant: it holds at most 8000 bytes, and accented letters, symbols and emoji take two to four bytes each. Shorten it a little.',
  noShell: 'The desktop app backend is not available here.',
  signIn: 'Sign in first — the assistant needs your account.',
  assistantBusy: 'The assistant is still working. Stop it or wait before starting a new build.',
});

// The hint that refuses a trimmed prompt, or '' when it may start a build.
export function heroPromptRefusal(prompt) {
  const text = String(prompt ?? '');
  if (text.length > HERO_PROMPT_LIMIT) return HERO_TEXTS.tooLong;
  if (utf8Length(text) > HERO_PROMPT_LIMIT) return HERO_TEXTS.tooLarge;
  return '';
}

// The mod id without anything but letters and digits, for the Java package.
export function heroPackagePart(modid) {
  return String(modid ?? '').replace(/[^a-z0-9]/g, '');
}

export const HERO_SUGGESTIONS_POOL = Object.freeze([
  Object.freeze({ label: "Medieval weapons", prompt: "A complete medieval weapons mod: swords, axes, warhammers and a legendary blade, each with its own texture, crafting recipes, damage and durability, and a creative tab for the collection." }),
  Object.freeze({ label: "Magic dimensions", prompt: "A magic mod with an enchanted dimension of floating islands and crystal forests: a portal, new blocks, glowing plants, a crystal ore with tools and armour, and hostile elementals guarding the depths." }),
  Object.freeze({ label: "New biomes", prompt: "A nature expansion mod: new biomes like redwood forests, frozen tundra and lush caves, each with custom trees, flowers, grass blocks, and the wildlife that lives there." }),
  Object.freeze({ label: "Dragon mounts", prompt: "A dragon taming mod: wild elemental dragons roaming mountain peaks, craftable saddles and dragon armor, fiery breath attacks, and a dragon incubator block." }),
  Object.freeze({ label: "Ancient relics", prompt: "An archaeological adventure mod: cursed tombs underground, mysterious lost artifacts with passive abilities, ancient scrolls, and excavation tools." }),
  Object.freeze({ label: "Steampunk machinery", prompt: "A steampunk technology mod with brass gears, steam boilers, pipe networks, pneumatic drills, clockwork automatons, and custom crafting blueprints." }),
  Object.freeze({ label: "Deep ocean expansion", prompt: "A deep ocean overhaul: glowing abyssal trenches, deep sea anglerfish and leviathans, diving helmets, prismarine harpoons, and sunken pirate galleons." }),
  Object.freeze({ label: "Wizardry & spells", prompt: "A wizardry mod featuring spellbooks, elemental staves for fire and lightning, mana crystals, arcane altars, and robe armor sets with magic boosts." }),
  Object.freeze({ label: "Culinary delights", prompt: "A cozy cooking and farming mod: apple orchards, wild spices, a working kitchen stove, gourmet meals with status buffs, and copper cookware." }),
  Object.freeze({ label: "Nether dungeons", prompt: "A dangerous Nether expansion: blackened fortress dungeons, soul-flame blazes, molten obsidian armor, lava-walking boots, and demon boss battles." }),
  Object.freeze({ label: "Celestial astronomy", prompt: "An astronomy and star magic mod: telescopes to observe constellations, fallen meteorites with starlight ore, celestial compasses, and gravity charms." }),
  Object.freeze({ label: "Goblin trade camps", prompt: "A goblin civilization mod: underground goblin encampments, mischievous traders who barter for shiny gems, spiked clubs, and goblin glider wings." }),
  Object.freeze({ label: "Frost survival", prompt: "A harsh winter survival mod: blizzards, thermal fur coats, mammoths and frost wolves, ice cavern dungeons, and glacial ice weaponry." }),
  Object.freeze({ label: "Alchemy & potions", prompt: "An advanced alchemy mod: distillation flasks, bubbling cauldrons, custom herb gardens, throwable elixir bombs, and philosopher stones." }),
  Object.freeze({ label: "Vampires & hunters", prompt: "A dark gothic vampire mod: blood chalices, bat transformation abilities, silver-coated stakes, vampire lord crypts, and garlic warding totems." }),
  Object.freeze({ label: "Wild west frontier", prompt: "A wild west mod: dusty canyons, revolvers and lever-action rifles, bandit outposts, cowboy hats, gold panning pans, and desert tumbleweeds." }),
  Object.freeze({ label: "Necromancy & souls", prompt: "A forbidden necromancy mod: summoning skeletal minions, soul lanterns, bone scythes, graveyards with wandering specters, and dark rituals." }),
  Object.freeze({ label: "Industrial mining", prompt: "A modern mining logistics mod: heavy conveyor belts, automated quarry drills, crushing tables, reinforced mineral crates, and miners' hardhats." }),
  Object.freeze({ label: "Enchanted forestry", prompt: "A mystical forest mod: ancient talking trees, faerie glades, lumberjack axes with treecapitator powers, amber gems, and mystical druid staves." }),
  Object.freeze({ label: "Samurai warfare", prompt: "A feudal Japanese warfare mod: katana and nodachi blades, shurikens and smoke bombs, tatami blocks, cherry blossom shrines, and samurai armor sets." }),
  Object.freeze({ label: "Sky islands", prompt: "An aerial sky-islands expansion: cloud blocks, grappling hooks, sky sailing airships, flying manta rays, and windy crystal beacons." }),
  Object.freeze({ label: "Pirates & plunder", prompt: "A high seas piracy mod: flintlock pistols, cutlasses, buried treasure maps, skeleton pirates, ship cannons, and cursed doubloons." }),
  Object.freeze({ label: "Golem crafting", prompt: "A custom golem mod: clay, copper, obsidian, and diamond golems, each with unique guard behaviors, repair kits, and wearable control amulets." }),
  Object.freeze({ label: "Cave horrors", prompt: "A spooky cavern horror mod: lurking shadow beasts in dark caves, echo bells that detect tremors, miner torches that flicker, and nightmare charms." }),
  Object.freeze({ label: "Desert tombs", prompt: "A desert civilization mod: sandstorm weather, pyramid labyrinth dungeons, canopic jars, mummy guardians, and sun-god khopesh swords." }),
  Object.freeze({ label: "Cybernetics", prompt: "A sci-fi cybernetic mod: bionic arm implants for extra strength, cybernetic eye HUDs, energy batteries, plasma blades, and cyber tech workbenches." }),
  Object.freeze({ label: "Pet companions", prompt: "A companion overhaul mod: pet care beds, fetch balls, whistle commands, loyal red pandas and foxes with armor, and level-up perks for pets." }),
  Object.freeze({ label: "Space exploration", prompt: "A space exploration mod: buildable launchpads, astronaut suits with oxygen tanks, low gravity moon dimension, alien regolith, and rovers." }),
  Object.freeze({ label: "Furniture & decor", prompt: "A detailed interior decoration mod: functional oak chairs, display cabinets, grandfather clocks, plush sofas, hanging chandeliers, and kitchen sinks." }),
  Object.freeze({ label: "Elemental bending", prompt: "An elemental bending mod: fireballs, water waves, earth walls, and air blasts triggered via martial arts scrolls, with elemental temple ruins." }),
]);
