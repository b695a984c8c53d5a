// One annotated Java source per template yields both generators' bodies.
// The newer game version renamed or reshaped a fixed set of calls; the source
// writes each of those as a macro (or as «older¦newer» where a macro would not
// pay for itself), so the two bodies can only differ where the game's API does.

export const GENERATORS = Object.freeze(['neoforge-1.21.1', 'neoforge-26.1.2']);

// name -> [older, newer], each a function of the macro's arguments.
const MACROS = {
  hurt: [(t, l, s, a) => `${t}.hurt(${s}, ${a})`, (t, l, s, a) => `${t}.hurtServer(${l}, ${s}, ${a})`],
  create: [(t, l) => `${t}.create(${l})`, (t, l) => `${t}.create(${l}, EntitySpawnReason.MOB_SUMMONED)`],
  createTriggered: [(t, l) => `${t}.create(${l})`, (t, l) => `${t}.create(${l}, EntitySpawnReason.TRIGGERED)`],
  place: [(e, ...rest) => `${e}.moveTo(${rest.join(', ')})`, (e, ...rest) => `${e}.snapTo(${rest.join(', ')})`],
  snowball: [(l, o) => `new Snowball(${l}, ${o})`, (l, o) => `new Snowball(${l}, ${o}, new ItemStack(Items.SNOWBALL))`],
  snowballAt: [(l, x, y, z) => `new Snowball(${l}, ${x}, ${y}, ${z})`, (l, x, y, z) => `new Snowball(${l}, ${x}, ${y}, ${z}, new ItemStack(Items.SNOWBALL))`],
  regGet: [(r, k) => `${r}.get(${k})`, (r, k) => `${r}.getValue(${k})`],
  effect: [(k) => `BuiltInRegistries.MOB_EFFECT.getHolder(${k})`, (k) => `BuiltInRegistries.MOB_EFFECT.get(${k})`],
  getBoolean: [(t, k) => `${t}.getBoolean(${k})`, (t, k) => `${t}.getBooleanOr(${k}, false)`],
  getInt: [(t, k) => `${t}.getInt(${k})`, (t, k) => `${t}.getIntOr(${k}, 0)`],
  getLong: [(t, k) => `${t}.getLong(${k})`, (t, k) => `${t}.getLongOr(${k}, 0L)`],
  getString: [(t, k) => `${t}.getString(${k})`, (t, k) => `${t}.getStringOr(${k}, "")`],
  cooldownKey: [(s) => `${s}.getItem()`, (s) => `${s}`],
  newDamage: [(e) => `${e}.getNewDamage()`, (e) => `${e}.getHealthDamage()`],
  drop: [(e, l, s) => `${e}.spawnAtLocation(${s})`, (e, l, s) => `${e}.spawnAtLocation(${l}, ${s})`],
  selectedSlot: [(p) => `${p}.getInventory().selected`, (p) => `${p}.getInventory().getSelectedSlot()`],
  maxY: [(l) => `${l}.getMaxBuildHeight()`, (l) => `${l}.getMaxY()`],
  weather: [(l, ...a) => `${l}.setWeatherParameters(${a.join(', ')})`, (l, ...a) => `${l}.getServer().setWeatherParameters(${a.join(', ')})`],
};

const CONSTANTS = {
  SLOWNESS: ['MOVEMENT_SLOWDOWN', 'SLOWNESS'],
  HASTE: ['DIG_SPEED', 'HASTE'],
  STRENGTH: ['DAMAGE_BOOST', 'STRENGTH'],
  SPEED: ['MOVEMENT_SPEED', 'SPEED'],
  BreakEvent: ['BlockEvent.BreakEvent', 'BreakBlockEvent'],
  BreakEventImport: ['net.neoforged.neoforge.event.level.BlockEvent', 'net.neoforged.neoforge.event.level.block.BreakBlockEvent'],
  SnowballImport: ['net.minecraft.world.entity.projectile.Snowball', 'net.minecraft.world.entity.projectile.throwableitemprojectile.Snowball'],
};

// Splits a macro's argument text at its top-level commas.
function splitArguments(textArgs) {
  const parts = [];
  let depth = 0;
  let quoted = false;
  let start = 0;
  for (let i = 0; i < textArgs.length; i += 1) {
    const c = textArgs[i];
    if (quoted) {
      if (c === '\\') i += 1;
      else if (c === '"') quoted = false;
    } else if (c === '"') quoted = true;
    else if ('([{'.includes(c)) depth += 1;
    else if (')]}'.includes(c)) depth -= 1;
    else if (c === ',' && depth === 0) {
      parts.push(textArgs.slice(start, i).trim());
      start = i + 1;
    }
  }
  parts.push(textArgs.slice(start).trim());
  return parts;
}

function expandMacros(source, which) {
  let out = '';
  let i = 0;
  while (i < source.length) {
    const at = source.indexOf('@', i);
    if (at < 0) { out += source.slice(i); break; }
    out += source.slice(i, at);
    const name = /^[A-Za-z]+/.exec(source.slice(at + 1))?.[0] ?? '';
    if (MACROS[name] && source[at + 1 + name.length] === '(') {
      let depth = 0;
      let end = at + 1 + name.length;
      for (; end < source.length; end += 1) {
        if (source[end] === '(') depth += 1;
        else if (source[end] === ')') { depth -= 1; if (depth === 0) break; }
      }
      if (depth !== 0) throw new Error(`unclosed @${name}( in a template source`);
      const args = splitArguments(expandMacros(source.slice(at + 2 + name.length, end), which));
      out += MACROS[name][which](...args);
      i = end + 1;
    } else if (CONSTANTS[name]) {
      out += CONSTANTS[name][which];
      i = at + 1 + name.length;
    } else {
      // An annotation such as @SubscribeEvent.
      out += '@';
      i = at + 1;
    }
  }
  return out;
}

// Bodies are written with four-space indents; the shipped ones use tabs.
function tabs(line) {
  const lead = /^( *)/.exec(line)[1].length;
  return '\t'.repeat(Math.floor(lead / 4)) + line.slice(lead - (lead % 4));
}

export function expandSource(source, generator) {
  const which = GENERATORS.indexOf(generator);
  if (which < 0) throw new Error(`unknown generator ${generator}`);
  const ALTERNATIVE = /«([^«»¦]*)¦([^«»¦]*)»/g;
  const pick = (_, older, newer) => (which === 0 ? older : newer);
  // A line that is nothing but an alternative with an empty side (an import
  // only one version has) is dropped from that version rather than left blank.
  let body = source.split('\n')
    .filter((line) => !/^\s*«[^«»¦]*¦[^«»¦]*»\s*$/.test(line) || line.trim().replace(ALTERNATIVE, pick) !== '')
    .map((line) => line.replace(ALTERNATIVE, pick))
    .join('\n');
  body = expandMacros(body, which);
  if (which === 1) body = body.replace(/\bResourceLocation\b/g, 'Identifier');
  const lines = body.replace(/\r\n/g, '\n').replace(/\s+$/, '').split('\n').map((line) => tabs(line.replace(/\s+$/, '')));
  return lines;
}
