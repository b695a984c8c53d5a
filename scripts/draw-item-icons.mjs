#!/usr/bin/env node
// Draws one 32x32 icon per entry of src/element-configs/items.json into
// src/items/: a block as a small shaded isometric cube (or a slab, stairs, a
// plant ... where the name says so), an item as a simple shape chosen from its
// name, coloured from the material words in the name. Our own drawings: no game
// art is read. Icons are painted on a 16x16 grid, doubled, and encoded as
// stripped palette PNGs by ImageMagick (`convert`), all in one run.
//   node scripts/draw-item-icons.mjs [--sheet out.png]   (--sheet also writes a contact sheet at 1x and 2x)
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, renameSync, rmSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const G = 16; // the drawing grid; icons are G * 2 pixels square

// ---------- colours ----------

const hex = (h) => [parseInt(h.slice(1, 3), 16), parseInt(h.slice(3, 5), 16), parseInt(h.slice(5, 7), 16)];
const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
const scale = (c, f) => c.map((v) => clamp(v * f));
const mix = (a, b, t) => a.map((v, i) => clamp(v + (b[i] - v) * t));
const lighten = (c, t) => mix(c, [255, 255, 255], t);
const darken = (c, t) => mix(c, [0, 0, 0], t);
const luma = (c) => 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];

// Material words, matched on whole words of the name (the leftmost match wins).
const MATERIALS = {
  white: '#e9ecec', orange: '#f07613', magenta: '#bd44b3', light_blue: '#3aafd9', yellow: '#f8c527',
  lime: '#70b919', pink: '#ed8dac', gray: '#3e4447', light_gray: '#8e8e86', cyan: '#158991', purple: '#792aac',
  blue: '#35399d', brown: '#724728', green: '#546d1b', red: '#a12722', black: '#1d1d21',
  oak: '#a2824e', spruce: '#735531', birch: '#c8b77a', jungle: '#a07350', acacia: '#a85a32', dark_oak: '#4f3218',
  mangrove: '#773530', cherry: '#e2b3ac', bamboo: '#c2ad50', crimson: '#7e3a56', warped: '#2b6963', pale_oak: '#e4dad6',
  wooden: '#a2824e', planks: '#a2824e', stick: '#8a6534', wood: '#8a6534', log: '#8a6534',
  stone: '#7d7d7d', cobblestone: '#6f6f6f', smooth_stone: '#9e9e9e', deepslate: '#55555c', cobbled_deepslate: '#4d4d52',
  granite: '#956755', diorite: '#bcbcbc', andesite: '#888888', tuff: '#6c6d66', calcite: '#dfe0dc',
  blackstone: '#2a2429', basalt: '#55535a', netherrack: '#6a2a2a', nether: '#4a1f24', end_stone: '#dbdf9e', end: '#dbdf9e',
  purpur: '#a97da9', prismarine: '#63ab9e', dark_prismarine: '#33594a', sandstone: '#d8cb9b', red_sandstone: '#ba631d',
  sand: '#dbcfa3', red_sand: '#be6621', gravel: '#837f7e', dirt: '#866043', coarse_dirt: '#77553b', rooted_dirt: '#90674c',
  mud: '#3c393c', packed_mud: '#8e6b50', clay: '#a0a6b3', terracotta: '#985e43', obsidian: '#14121e', crying_obsidian: '#2a0a4a',
  bedrock: '#555555', quartz: '#ebe5de', brick: '#965a4a', bricks: '#965a4a', mossy: '#5f7a3c', moss: '#596d2d',
  snow: '#f4fafa', powder: '#f4fafa', ice: '#91b7fd', packed_ice: '#8db4fa', blue_ice: '#74a7fd', glass: '#c8dce6',
  tinted: '#2c2633', copper: '#c06b4f', exposed: '#a17d67', weathered: '#6c996e', oxidized: '#52a284', cut: '#c06b4f',
  iron: '#d8d8d8', raw: '#d8af93', chainmail: '#8f959c', gold: '#f6d03d', golden: '#f6d03d', diamond: '#62ede4',
  netherite: '#4a4547', emerald: '#17dd62', lapis: '#2649a4', redstone: '#c81414', coal: '#2b2b2b', charcoal: '#3a3229',
  amethyst: '#9a5cc6', glowstone: '#f0c060', sculk: '#0d2a33', honey: '#fbb934', honeycomb: '#e8a430', slime: '#70c05c',
  sponge: '#c3c04a', wet: '#a9a53a', hay: '#a6881f', melon: '#6f911e', pumpkin: '#c67618', carved: '#c67618',
  jack: '#e29a2a', tnt: '#c8322a', bone: '#e5e1cf', water: '#3f76e4', lava: '#e0661a', magma: '#8e3f1f',
  leaves: '#3c8228', azalea: '#5d7a2a', flowering: '#8a6fa0', grass: '#5f9f35', fern: '#58863a', vine: '#3f7a22',
  cactus: '#55802b', kelp: '#4a7a2c', seagrass: '#3f8a2a', lily: '#3e8a2f', mushroom: '#a4483e', shroomlight: '#f0924a',
  wart: '#8e1a1a', soul: '#51402f', resin: '#d9631a', dripstone: '#866b5c', pointed: '#866b5c', mycelium: '#6f6265',
  podzol: '#7a5732', nylium: '#8a2a2a', hyphae: '#5c2b40', stem: '#5c2b40', bookshelf: '#9a7a4a', book: '#6e4628',
  leather: '#985232', turtle: '#469a46', string: '#ececec', paper: '#e8e6d8', feather: '#f0f0f0', flint: '#454545',
  wheat: '#c8b450', sugar: '#f4f4f4', gunpowder: '#5a5a5a', blaze: '#f6b21e', breeze: '#a0aae6', ender: '#1e6a5e',
  eye: '#2e8a5e', experience: '#7ae628', rotten: '#9a5a32', beef: '#c8463c', porkchop: '#e68c82', chicken: '#e6c8aa',
  mutton: '#b8483c', rabbit: '#b48c64', cod: '#b4a078', salmon: '#dc6e50', tropical: '#e68a32', pufferfish: '#e6c832',
  apple: '#d22a1e', carrot: '#f08c1e', potato: '#d2aa5a', baked: '#c8963c', poisonous: '#9aaa3c', beetroot: '#962032',
  bread: '#be8232', cookie: '#be7a3c', cake: '#f0e6dc', pie: '#c8823c', berries: '#be1e32', glow: '#f0e678',
  chorus: '#8a6a8a', popped: '#b496b4', echo: '#14444c', heart: '#2878c8', nautilus: '#e6d2be', phantom: '#b4beaa',
  scute: '#508c3c', shulker: '#966496', spider: '#4a3a3a', prismarine_crystals: '#a8d8c8', ink: '#23232a',
  milk: '#f4f4f4', dried: '#3d4a2a', stew: '#a06a3c', soup: '#a06a3c', suspicious: '#a06a3c', bowl: '#8a6534',
  chest: '#a2824e', barrel: '#8a6534', furnace: '#6f6f6f', crafting: '#a2824e', note: '#6e4628', jukebox: '#6e4628',
  anvil: '#444448', cauldron: '#3c3c40', hopper: '#3c3c40', piston: '#9a8a6a', observer: '#5a5a5a', dispenser: '#6f6f6f',
  dropper: '#6f6f6f', beacon: '#9cf0e6', conduit: '#b49a6a', lodestone: '#8a8a8e', respawn: '#2a0a4a', target: '#e6c8b4',
  trial: '#4a5a6a', vault: '#4a5a6a', heavy: '#4a4a50', creaking: '#6a5040', froglight: '#f0e0a0', ochre: '#f0d078',
  verdant: '#b8e0a0', pearlescent: '#f0c8e0', sea: '#a8d8c8', lantern: '#4a4a50', chain: '#3c4050', bell: '#f6d03d',
  candle: '#e6d2aa', torch: '#8a6534', rail: '#8a8a8e', lever: '#8a6534', redstone_torch: '#c81414', frame: '#8a6534',
  painting: '#a2824e', armor: '#a2824e', banner: '#e9ecec', bed: '#a12722', head: '#7a5a48', skull: '#d8d4c8',
  trident: '#5aa090', shield: '#8a6534', bow: '#8a6534', crossbow: '#6e4628', arrow: '#8a6534', fishing: '#8a6534',
  elytra: '#8a8aa0', totem: '#e6c83c', map: '#e8e6d8', compass: '#8a8a8e', clock: '#f6d03d', spyglass: '#c06b4f',
  brush: '#a2824e', shears: '#d8d8d8', saddle: '#985232', lead: '#b4966e', name: '#e8e6d8', bundle: '#985232',
  firework: '#c8322a', fire: '#f08c1e', sculk_sensor: '#0d4a5a', mace: '#6a6a70', wind: '#a0aae6', goat: '#d8d0c0',
  dragon: '#6a2a8a', wither: '#2a2a2a', nether_star: '#f0f0d0', ghast: '#f0f0f0', magma_cream: '#e6781e',
  enchanted: '#a050d0', knowledge: '#a050d0', writable: '#6e4628', written: '#6e4628', recovery: '#2a6a8a',
};
// Leaves and saplings take the foliage of their tree, not the colour of its wood.
const FOLIAGE = {
  oak: '#3c8228', spruce: '#3a5e3a', birch: '#6a9a40', jungle: '#30a020', acacia: '#4a8a20', dark_oak: '#2e6a1e',
  mangrove: '#4a8a2a', cherry: '#e8a8c8', azalea: '#5d7a2a', flowering_azalea: '#7a8a4a', pale_oak: '#8a9486', bamboo: '#5a9a2a',
};
const MATERIAL_KEYS = new Map(Object.entries(MATERIALS).map(([k, v]) => [k, hex(v)]));

// The leftmost material word of a name, trying three-, two- and one-word keys.
function materialOf(words) {
  for (let i = 0; i < words.length; i += 1) {
    for (let n = 3; n >= 1; n -= 1) {
      const key = words.slice(i, i + n).join('_');
      if (n <= words.length - i && MATERIAL_KEYS.has(key)) return { key, colour: MATERIAL_KEYS.get(key) };
    }
  }
  return null;
}

// A stable colour for a name no material word covers.
function hashOf(text) {
  let h = 2166136261;
  for (let i = 0; i < text.length; i += 1) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  // FNV's low bits follow the last characters closely (spots would line up in stripes): mix them.
  h = Math.imul(h ^ (h >>> 16), 0x7feb352d);
  h = Math.imul(h ^ (h >>> 15), 0x846ca68b);
  return (h ^ (h >>> 16)) >>> 0;
}
function hashColour(text) {
  const h = hashOf(text);
  const hue = (h % 360) / 60;
  const s = 0.45 + ((h >>> 9) % 30) / 100;
  const v = 0.55 + ((h >>> 17) % 30) / 100;
  const c = v * s;
  const x = c * (1 - Math.abs((hue % 2) - 1));
  const [r, g, b] = [[c, x, 0], [x, c, 0], [0, c, x], [0, x, c], [x, 0, c], [c, 0, x]][Math.floor(hue) % 6];
  return [r, g, b].map((t) => clamp((t + v - c) * 255));
}
const noise = (seed, x, y) => ((hashOf(`${seed}:${x}:${y}`) % 1000) / 1000) - 0.5;

// ---------- the drawing grid ----------

class Grid {
  constructor() { this.px = new Array(G * G).fill(null); }
  get(x, y) { return x >= 0 && y >= 0 && x < G && y < G ? this.px[y * G + x] : null; }
  set(x, y, c) { if (x >= 0 && y >= 0 && x < G && y < G && c) this.px[y * G + x] = c; }
  clear(x, y) { if (x >= 0 && y >= 0 && x < G && y < G) this.px[y * G + x] = null; }
  // Every empty pixel next to a drawn one becomes a dark edge of its neighbour's colour.
  outline(amount = 0.62) {
    const add = [];
    for (let y = 0; y < G; y += 1) {
      for (let x = 0; x < G; x += 1) {
        if (this.get(x, y)) continue;
        const n = [this.get(x - 1, y), this.get(x + 1, y), this.get(x, y - 1), this.get(x, y + 1)].find(Boolean);
        if (n) add.push([x, y, darken(n, amount)]);
      }
    }
    for (const [x, y, c] of add) this.set(x, y, c);
  }
  // Darken the drawn pixels on the grid's border and next to empty ones: an edge drawn inside the shape.
  rim(amount = 0.5) {
    const edge = [];
    for (let y = 0; y < G; y += 1) {
      for (let x = 0; x < G; x += 1) {
        const c = this.get(x, y);
        if (!c) continue;
        const open = [[x - 1, y], [x + 1, y], [x, y - 1], [x, y + 1]].some(([a, b]) => !this.get(a, b));
        if (open) edge.push([x, y, darken(c, amount)]);
      }
    }
    for (const [x, y, c] of edge) this.set(x, y, c);
  }
}

function inside(poly, x, y) {
  let hit = false;
  for (let i = 0; i < poly.length; i += 1) {
    const [x1, y1] = poly[i];
    const [x2, y2] = poly[(i + 1) % poly.length];
    if ((y1 > y) !== (y2 > y) && x < x1 + ((y - y1) * (x2 - x1)) / (y2 - y1)) hit = !hit;
  }
  return hit;
}
function fillPoly(g, poly, colourAt) {
  for (let y = 0; y < G; y += 1) for (let x = 0; x < G; x += 1) if (inside(poly, x + 0.5, y + 0.5)) g.set(x, y, colourAt(x, y));
}
function fillEllipse(g, cx, cy, rx, ry, colourAt, angle = 0) {
  const cs = Math.cos(angle);
  const sn = Math.sin(angle);
  for (let y = 0; y < G; y += 1) {
    for (let x = 0; x < G; x += 1) {
      const dx = x + 0.5 - cx;
      const dy = y + 0.5 - cy;
      const u = (dx * cs + dy * sn) / rx;
      const v = (-dx * sn + dy * cs) / ry;
      if (u * u + v * v <= 1) g.set(x, y, colourAt(x, y, u, v));
    }
  }
}
function line(g, x0, y0, x1, y1, colourAt) {
  const steps = Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0));
  for (let i = 0; i <= steps; i += 1) {
    const t = steps === 0 ? 0 : i / steps;
    const x = Math.round(x0 + (x1 - x0) * t);
    const y = Math.round(y0 + (y1 - y0) * t);
    g.set(x, y, colourAt(x, y, t));
  }
}
const rect = (g, x0, y0, x1, y1, colourAt) => {
  for (let y = y0; y <= y1; y += 1) for (let x = x0; x <= x1; x += 1) g.set(x, y, colourAt(x, y));
};

// ---------- blocks ----------

// World point (x right-front, y up, z back) -> grid point; the unit cube fills the grid.
const project = (x, y, z) => [0.5 + 7.5 * x + 7.5 * z, 4.25 + 3.75 * x - 3.75 * z + 7.5 * (1 - y)];

// One box's three visible faces; `paint(face, u, v, x, y)` gives each pixel's colour.
function drawBox(g, [x0, y0, z0, x1, y1, z1], paint) {
  const faces = [
    ['top', [[x0, y1, z0], [x1, y1, z0], [x1, y1, z1], [x0, y1, z1]], (p) => [p[0], p[2]]],
    ['left', [[x0, y1, z0], [x1, y1, z0], [x1, y0, z0], [x0, y0, z0]], (p) => [p[0], 1 - p[1]]],
    ['right', [[x1, y1, z0], [x1, y1, z1], [x1, y0, z1], [x1, y0, z0]], (p) => [p[2], 1 - p[1]]],
  ];
  for (const [face, corners] of faces) {
    const poly = corners.map((c) => project(...c));
    // Pixel -> point on the face plane, for texture coordinates.
    const [o, a, , b] = poly;
    const ux = [a[0] - o[0], a[1] - o[1]];
    const vx = [b[0] - o[0], b[1] - o[1]];
    const det = ux[0] * vx[1] - ux[1] * vx[0];
    if (Math.abs(det) < 1e-6) continue;
    fillPoly(g, poly, (x, y) => {
      const px = x + 0.5 - o[0];
      const py = y + 0.5 - o[1];
      const s = (px * vx[1] - py * vx[0]) / det;
      const t = (ux[0] * py - ux[1] * px) / det;
      return paint(face, Math.min(0.999, Math.max(0, s)), Math.min(0.999, Math.max(0, t)), x, y);
    });
  }
}

const FACE_LIGHT = { top: 1.12, left: 0.86, right: 0.66 };

function blockPainter(name, words, base) {
  const has = (w) => words.includes(w);
  const seed = name;
  const shadeOf = (face, c, x, y, n = 0.1) => scale(c, FACE_LIGHT[face] * (1 + noise(seed, x, y) * n));
  const ORE_SPECKS = { coal: '#1e1e1e', iron: '#e0b898', copper: '#e8906a', gold: '#fce84a', redstone: '#ff2020',
    lapis: '#2a5ad8', diamond: '#7af8f0', emerald: '#2af07a', quartz: '#f4f0ea', ancient: '#6a4a3a' };

  if (has('ore') || name === 'ancient_debris') {
    const host = has('deepslate') ? MATERIAL_KEYS.get('deepslate') : has('nether') ? MATERIAL_KEYS.get('netherrack') : MATERIAL_KEYS.get('stone');
    const ore = words.find((w) => ORE_SPECKS[w]) ?? (name === 'ancient_debris' ? 'ancient' : null);
    const speck = ore ? hex(ORE_SPECKS[ore]) : base;
    return (face, u, v, x, y) => {
      const cell = hashOf(`${seed}${Math.floor(u * 4)}${Math.floor(v * 4)}${face}`) % 3 === 0;
      return shadeOf(face, cell ? speck : host, x, y);
    };
  }
  if (has('log') || has('stem') || has('wood') || has('hyphae')) {
    const bark = darken(base, 0.35);
    const sideOnly = has('wood') || has('hyphae');
    const stripped = has('stripped');
    return (face, u, v, x, y) => {
      if (face === 'top' && !sideOnly) {
        const r = Math.max(Math.abs(u - 0.5), Math.abs(v - 0.5));
        const c = r > 0.38 ? (stripped ? darken(base, 0.15) : bark) : (Math.round(r * 8) % 2 ? darken(base, 0.12) : base);
        return shadeOf(face, c, x, y, 0.04);
      }
      const band = Math.floor(u * 5) % 2 === 0;
      return shadeOf(face, stripped ? base : (band ? bark : darken(bark, 0.15)), x, y, 0.06);
    };
  }
  if (has('planks') || has('bookshelf')) {
    return (face, u, v, x, y) => shadeOf(face, Math.floor(v * 4 + (face === 'top' ? 0 : 0.5)) % 2 && (v * 4) % 1 < 0.3 ? darken(base, 0.2) : base, x, y, 0.06);
  }
  if (words.some((w) => w === 'bricks' || w === 'tiles') || name.endsWith('_brick_wall') || name.endsWith('_brick_slab') || name.endsWith('_brick_stairs')) {
    const mortar = has('nether') || has('deepslate') || has('blackstone') ? darken(base, 0.4) : lighten(base, 0.35);
    return (face, u, v, x, y) => {
      const row = Math.floor(v * 4);
      const joint = (v * 4) % 1 < 0.25 || ((u * 2 + (row % 2) * 0.5) % 1) < 0.12;
      return shadeOf(face, joint ? mortar : base, x, y, 0.05);
    };
  }
  if (has('glass') && !has('pane')) {
    return (face, u, v, x, y) => {
      const edge = u < 0.13 || v < 0.13 || u > 0.87 || v > 0.87;
      const glint = face !== 'right' && Math.abs(u - v) < 0.1 && u > 0.2 && u < 0.6;
      if (!edge && !glint) return null;
      return scale(glint ? lighten(base, 0.6) : base, FACE_LIGHT[face]);
    };
  }
  if (has('leaves')) {
    return (face, u, v, x, y) => (noise(`${seed}h`, x, y) > 0.32 ? null : shadeOf(face, base, x, y, 0.35));
  }
  if (name === 'grass_block' || name === 'mycelium' || name === 'podzol' || has('nylium')) {
    const top = name === 'grass_block' ? MATERIAL_KEYS.get('grass') : base;
    const dirt = has('nylium') ? MATERIAL_KEYS.get('netherrack') : MATERIAL_KEYS.get('dirt');
    return (face, u, v, x, y) => shadeOf(face, face === 'top' || v < 0.22 + 0.1 * (Math.floor(u * 8) % 2) ? top : dirt, x, y, 0.15);
  }
  const rough = words.some((w) => ['cobblestone', 'gravel', 'sand', 'powder', 'dirt', 'netherrack', 'cobbled', 'mossy', 'soul', 'mud'].includes(w));
  return (face, u, v, x, y) => shadeOf(face, base, x, y, rough ? 0.28 : 0.1);
}

const PLANT = /(sapling|flower|tulip|poppy|dandelion|orchid|allium|bluet|daisy|cornflower|lily_of_the_valley|wither_rose|rose_bush|peony|lilac|sunflower|bush$|^fern$|large_fern|short_grass|tall_grass|seagrass|^kelp|sugar_cane|mushroom$|fungus$|roots$|sprouts$|^wheat$|^carrots$|^potatoes$|^beetroots$|vines?$|vines_plant$|propagule|torchflower|pitcher|petals$|wildflowers|leaf_litter|eyeblossom|dripleaf|spore_blossom|glow_lichen|nether_wart$|^cocoa$|^bamboo$|melon_stem|pumpkin_stem|_grass$|cactus_flower|frogspawn|lily_pad|short_dry_grass|tall_dry_grass|cobweb|dead_bush)/;

function blockShape(name) {
  if (/^(air|cave_air|void_air)$/.test(name)) return 'air';
  if (name.startsWith('potted_')) return 'pot';
  if (/torch$|end_rod|lightning_rod|candle$|^lever$/.test(name)) return 'rod';
  if (/(^|_)wall_(sign|hanging_sign|banner|head|skull|fan)$/.test(name)) return 'panel';
  if (name !== 'grass_block' && PLANT.test(name)) return 'plant';
  if (/_slab$/.test(name)) return 'slab';
  if (/_stairs$/.test(name)) return 'stairs';
  if (/_carpet$|pressure_plate$|(^|_)rail$|^snow$|_trapdoor$|^moss_carpet$|^redstone_wire$|^tripwire$|repeater$|comparator$|daylight_detector$/.test(name)) return 'thin';
  if (/_button$/.test(name)) return 'button';
  if (/_fence$|_fence_gate$|_wall$/.test(name)) return 'fence';
  if (/_pane$|^iron_bars$|_bars$|^chain$|_chain$/.test(name)) return 'pane';
  if (/_door$/.test(name)) return 'door';
  if (/(_head|_skull)$/.test(name)) return 'head';
  if (/_bed$/.test(name)) return 'bed';
  if (/_sign$|_hanging_sign$|_banner$|_coral_fan$/.test(name)) return 'panel';
  return 'cube';
}

function foliageOf(words) {
  for (let i = 0; i < words.length; i += 1) {
    for (const n of [2, 1]) {
      const key = words.slice(i, i + n).join('_');
      if (FOLIAGE[key]) return hex(FOLIAGE[key]);
    }
  }
  return null;
}

function drawBlock(name, words, base) {
  const g = new Grid();
  if (/leaves$|sapling$|^azalea$|^flowering_azalea$|propagule$/.test(name)) base = foliageOf(words) ?? base;
  const shape = blockShape(name);
  const paint = blockPainter(name, words, base);
  const boxes = {
    cube: [[0, 0, 0, 1, 1, 1]],
    slab: [[0, 0, 0, 1, 0.5, 1]],
    stairs: [[0, 0, 0, 1, 0.5, 1], [0, 0.5, 0.5, 1, 1, 1]],
    thin: [[0, 0, 0, 1, 0.14, 1]],
    button: [[0.15, 0, 0.15, 0.85, 0.36, 0.85]],
    fence: [[0.3, 0, 0.66, 0.7, 1, 1], [0.4, 0.4, 0.1, 0.6, 0.6, 0.9], [0.4, 0.75, 0.1, 0.6, 0.92, 0.9], [0.3, 0, 0, 0.7, 1, 0.34]],
    bed: [[0, 0, 0, 1, 0.5, 1]],
    pane: [[0.44, 0, 0, 0.56, 1, 1]],
    door: [[0.1, 0, 0.4, 0.9, 1, 0.58]],
    head: [[0.2, 0, 0.2, 0.8, 0.6, 0.8]],
    panel: [[0.06, 0.12, 0.42, 0.94, 0.88, 0.58]],
    pot: [[0.28, 0, 0.28, 0.72, 0.4, 0.72]],
  };
  if (shape === 'air') {
    const edge = [200, 210, 220];
    const corners = [[0, 1, 0], [1, 1, 0], [1, 1, 1], [0, 1, 1], [0, 0, 0], [1, 0, 0], [1, 0, 1]].map((p) => project(...p));
    for (const [a, b] of [[0, 1], [1, 2], [2, 3], [3, 0], [0, 4], [1, 5], [2, 6], [4, 5], [5, 6]]) {
      line(g, Math.min(15, corners[a][0] | 0), Math.min(15, corners[a][1] | 0), Math.min(15, corners[b][0] | 0), Math.min(15, corners[b][1] | 0), (x, y) => ((x + y) % 2 ? edge : null));
    }
    return g;
  }
  if (shape === 'plant') return drawPlant(name, words, base);
  if (shape === 'rod') {
    const flame = name.includes('soul') ? hex('#6ae0f0') : name.includes('redstone') ? hex('#ff3020') : hex('#ffd040');
    const rod = name.includes('end_rod') ? hex('#f0ece0') : name.includes('lightning') ? MATERIAL_KEYS.get('copper') : name.includes('candle') ? base : MATERIAL_KEYS.get('stick');
    rect(g, 7, 5, 8, 14, (x) => (x === 7 ? rod : darken(rod, 0.25)));
    if (!name.includes('rod')) rect(g, 7, 3, 8, 4, () => flame);
    if (name === 'lever') rect(g, 5, 12, 10, 14, () => MATERIAL_KEYS.get('cobblestone'));
    g.outline(0.6);
    return g;
  }
  const pillow = [236, 236, 232];
  const pot = shape === 'pot' ? blockPainter('flower_pot', ['flower', 'pot'], MATERIAL_KEYS.get('terracotta'))
    : shape === 'bed' ? (face, u, v, x, y) => paint(face, u, v, x, y) && (face === 'top' && v > 0.66 ? scale(pillow, FACE_LIGHT.top) : paint(face, u, v, x, y))
      : paint;
  for (const box of boxes[shape]) drawBox(g, box, pot);
  if (shape === 'pot') {
    const inner = drawPlant(name.replace(/^potted_/, ''), words.slice(1), foliageOf(words) ?? base, true);
    for (let y = 0; y < 10; y += 1) for (let x = 0; x < G; x += 1) if (!g.get(x, y) && inner.get(x, y)) g.set(x, y, inner.get(x, y));
  }
  g.rim(shape === 'cube' || shape === 'slab' || shape === 'stairs' ? 0.45 : 0.55);
  return g;
}

function drawPlant(name, words, base, small = false) {
  const g = new Grid();
  const leaf = MATERIAL_KEYS.get('grass');
  const stem = darken(leaf, 0.25);
  const top = small ? 2 : 0;
  const flower = /(tulip|poppy|dandelion|orchid|allium|bluet|daisy|cornflower|lily_of_the_valley|wither_rose|rose_bush|peony|lilac|sunflower|torchflower|flower|eyeblossom|petals|wildflowers|pitcher)/.test(name);
  const mushroom = /(mushroom|fungus)$/.test(name);
  if (mushroom) {
    const cap = name.includes('red') ? hex('#c8281e') : name.includes('crimson') ? hex('#a0283c') : name.includes('warped') ? hex('#148c82') : hex('#9a7456');
    rect(g, 7, 9 + top / 2, 8, 14, () => hex('#e6dcc8'));
    fillEllipse(g, 8, 7 + top, 4.5, 3, (x, y) => (y < 6 + top ? lighten(cap, 0.2) : cap));
    if (name.includes('red')) for (const [x, y] of [[6, 6 + top], [9, 5 + top], [10, 7 + top]]) g.set(x, y, [250, 250, 250]);
  } else if (flower) {
    const petal = materialOf(words.filter((w) => !['flower', 'bush', 'potted'].includes(w)))?.colour ?? hashColour(name);
    line(g, 8, 15, 8, 7 + top, () => stem);
    g.set(6, 12, leaf); g.set(7, 11, leaf); g.set(9, 10, leaf); g.set(10, 9, leaf);
    fillEllipse(g, 8, 5.5 + top, 3.2, 3, (x, y) => (Math.abs(x + 0.5 - 8) + Math.abs(y + 0.5 - 5.5 - top) < 1.2 ? hex('#f0d040') : petal));
  } else {
    // Grass, saplings, crops and other greenery: a tuft of blades or a small leafy crown.
    const sapling = /sapling|propagule|bush|azalea/.test(name);
    const green = sapling ? (foliageOf(words) ?? leaf) : (materialOf(words)?.colour ?? leaf);
    if (sapling) {
      line(g, 8, 15, 8, 9, () => MATERIAL_KEYS.get('stick'));
      fillEllipse(g, 8, 6.5 + top, 4.5, 4, (x, y) => scale(green, 1 + noise(name, x, y) * 0.5));
    } else {
      const blades = [[4, 14, 3, 5], [6, 15, 6, 2], [8, 15, 9, 4], [10, 15, 12, 3], [12, 14, 13, 7], [7, 15, 5, 8]];
      for (const [x0, y0, x1, y1] of blades) line(g, x0, y0, x1, y1 + top, (x, y, t) => scale(green, 0.8 + t * 0.4));
    }
  }
  g.outline(0.6);
  return g;
}

// ---------- items ----------

function handle(g, x1, y1, wood = MATERIAL_KEYS.get('stick')) {
  line(g, 2, 13, x1, y1, () => wood);
  line(g, 3, 13, x1 + 1, y1, () => darken(wood, 0.3));
}

const ITEM_SHAPES = [
  ['pickaxe', /pickaxe$/], ['sword', /(sword|spear|^trident)$/], ['shovel', /shovel$/], ['hoe', /(^|_)hoe$/], ['axe', /(^|_)axe$/],
  ['helmet', /(helmet|_cap)$/], ['chestplate', /(chestplate|tunic)$/], ['leggings', /(leggings|pants)$/], ['boots', /boots$/],
  ['bucket', /bucket$/], ['disc', /^music_disc_|disc_fragment/], ['egg', /(^|_)egg$/],
  ['seeds', /seeds$|^pitcher_pod$/], ['dye', /_dye$|^bone_meal$|_sac$|^cocoa_beans$|dust$|powder$|^redstone$|^gunpowder$/],
  ['ingot', /ingot$|^brick$|^nether_brick$|^resin_brick$|_scrap$/], ['nugget', /nugget$|^raw_(iron|copper|gold)$/],
  ['ball', /ball$|pearl$|_charge$|^ender_eye$|^magma_cream$|^heart_of_the_sea$/],
  ['bottle', /potion$|bottle$|^dragon_breath$/], ['stick', /^stick$|_rod$|^bone$|^bamboo$|arrow$/],
  ['book', /book$/],
  ['food', /(apple|bread|beef|porkchop|chicken|mutton|rabbit|^cod$|^salmon$|cooked_|cookie|^cake$|pie$|stew$|soup$|potato$|carrot$|beetroot$|melon_slice|berries|^tropical_fish$|^pufferfish$|rotten_flesh|^spider_eye$|^dried_kelp$|chorus_fruit|honeycomb$|^sugar$|^wheat$)/],
];
const MEAT = /beef|porkchop|chicken|mutton|rabbit$|cooked_rabbit|rotten_flesh/;

function itemShape(name) {
  for (const [shape, re] of ITEM_SHAPES) if (re.test(name)) return shape;
  return 'gem';
}

function tones(c) {
  return { a: c, l: lighten(c, 0.35), d: darken(c, 0.3), x: darken(c, 0.55) };
}

function drawItem(name, words, base) {
  const g = new Grid();
  const shape = itemShape(name);
  const t = tones(base);
  const shadeUV = (u) => (u < -0.3 ? t.l : u > 0.35 ? t.d : t.a);
  switch (shape) {
    case 'sword':
      for (let i = 0; i <= 8; i += 1) { g.set(5 + i, 10 - i, t.l); g.set(6 + i, 10 - i, t.a); g.set(6 + i, 11 - i, t.d); }
      line(g, 3, 9, 7, 13, () => darken(MATERIAL_KEYS.get('stick'), 0.3));
      handle(g, 4, 11);
      break;
    case 'pickaxe': {
      handle(g, 10, 5);
      // The head: a curved band from the top left to the right side, bulging to the top-right corner.
      const at = (s) => [(1 - s) * (1 - s) * 2.5 + 2 * (1 - s) * s * 14 + s * s * 13.5, (1 - s) * (1 - s) * 2.5 + 2 * (1 - s) * s * 1.5 + s * s * 13.5];
      for (let i = 0; i <= 60; i += 1) {
        const [x, y] = at(i / 60);
        g.set(Math.round(x - 0.7), Math.round(y + 0.7), t.d);
      }
      for (let i = 0; i <= 60; i += 1) {
        const [x, y] = at(i / 60);
        g.set(Math.round(x), Math.round(y), t.a);
        if (i > 10 && i < 50) g.set(Math.round(x + 0.7), Math.round(y - 0.7), t.l);
      }
      break;
    }
    case 'axe':
      handle(g, 11, 4);
      fillPoly(g, [[5, 3], [8, 1], [12, 3], [9, 6], [7, 8], [4, 6]], (x, y) => (x + y < 9 ? t.l : x + y > 12 ? t.d : t.a));
      break;
    case 'shovel':
      handle(g, 9, 6);
      fillEllipse(g, 11.2, 4.8, 2.6, 3.6, (x, y, u) => shadeUV(u), Math.PI / 4);
      break;
    case 'hoe':
      handle(g, 11, 4);
      rect(g, 7, 2, 12, 3, (x, y) => (y === 2 ? t.l : t.a));
      rect(g, 12, 4, 12, 5, () => t.d);
      break;
    case 'ingot':
      fillPoly(g, [[2, 8], [9, 4.5], [14, 7], [7, 10.5]], () => t.l);
      fillPoly(g, [[2, 8], [7, 10.5], [7, 13], [2, 10.5]], () => t.a);
      fillPoly(g, [[7, 10.5], [14, 7], [14, 9.5], [7, 13]], () => t.d);
      break;
    case 'nugget':
      fillEllipse(g, 7, 10, 3.2, 2.6, (x, y, u, v) => (v < -0.3 ? t.l : t.a));
      fillEllipse(g, 10, 8, 2.2, 2, (x, y, u, v) => (v < -0.2 ? t.l : t.d));
      break;
    case 'helmet':
      fillEllipse(g, 8, 8.5, 6.3, 5.8, (x, y) => (y < 5 ? t.l : t.a));
      for (let y = 8; y < G; y += 1) for (let x = 5; x <= 10; x += 1) g.clear(x, y);
      for (let y = 12; y < G; y += 1) for (let x = 0; x < G; x += 1) g.clear(x, y);
      rect(g, 2, 8, 3, 11, () => t.d); rect(g, 12, 8, 13, 11, () => t.d);
      break;
    case 'chestplate':
      fillPoly(g, [[1, 2], [5.5, 2], [6.5, 4], [9.5, 4], [10.5, 2], [15, 2], [15, 7], [12.5, 7], [12.5, 14], [3.5, 14], [3.5, 7], [1, 7]],
        (x, y) => (y < 4 ? t.l : x > 9 ? t.d : t.a));
      break;
    case 'leggings':
      rect(g, 3, 2, 12, 4, (x, y) => (y === 2 ? t.l : t.a));
      rect(g, 3, 5, 6, 14, (x) => (x === 3 ? t.l : t.a));
      rect(g, 9, 5, 12, 14, (x) => (x === 12 ? t.d : t.a));
      break;
    case 'boots':
      rect(g, 2, 5, 5, 12, (x, y) => (y === 5 ? t.l : t.a)); rect(g, 0, 10, 5, 13, (x, y) => (y === 13 ? t.d : t.a));
      rect(g, 10, 5, 13, 12, (x, y) => (y === 5 ? t.l : t.a)); rect(g, 10, 10, 15, 13, (x, y) => (y === 13 ? t.d : t.a));
      break;
    case 'bucket': {
      const metal = tones(MATERIAL_KEYS.get('iron'));
      fillPoly(g, [[2.5, 5], [13.5, 5], [12, 14], [4, 14]], (x) => (x < 6 ? metal.l : x > 10 ? metal.d : metal.a));
      const contents = name === 'bucket' ? null : (name.includes('lava') ? MATERIAL_KEYS.get('lava') : name.includes('milk') ? hex('#f8f8f8')
        : name.includes('powder_snow') ? hex('#eef6fa') : name.includes('water') || /(cod|salmon|fish|axolotl|tadpole)/.test(name) ? MATERIAL_KEYS.get('water') : base);
      fillEllipse(g, 8, 5.2, 5.4, 1.6, () => (contents ? contents : darken(metal.d, 0.3)));
      line(g, 3, 4, 6, 1, () => metal.d); line(g, 6, 1, 10, 1, () => metal.d); line(g, 10, 1, 13, 4, () => metal.d);
      if (contents && /(cod|salmon|fish|axolotl|tadpole)/.test(name)) { g.set(7, 5, base); g.set(8, 5, base); g.set(9, 6, base); }
      break;
    }
    case 'disc': {
      const label = name === 'disc_fragment_5' ? hex('#2a8a8a') : hashColour(name);
      fillEllipse(g, 8, 8, 6.6, 6.6, (x, y, u, v) => (Math.abs(u + v + 0.9) < 0.2 ? hex('#4a4a55') : hex('#23232b')));
      fillEllipse(g, 8, 8, 2.6, 2.6, () => label);
      g.set(7, 7, lighten(label, 0.4));
      if (name.startsWith('disc_fragment')) for (let y = 0; y < G; y += 1) for (let x = 0; x < G; x += 1) if (x + y > 17 || y > 9) g.clear(x, y);
      break;
    }
    case 'egg': {
      const mob = words.filter((w) => w !== 'spawn' && w !== 'egg');
      const shell = name === 'egg' ? hex('#e8d6b0') : name === 'blue_egg' ? hex('#7ab4e6') : name === 'brown_egg' ? hex('#a8784a')
        : (materialOf(mob)?.colour ?? hashColour(name));
      const spots = name.endsWith('spawn_egg') ? hashColour(`${name}-spots`) : null;
      fillEllipse(g, 8, 8.8, 4.6, 6, (x, y, u, v) => {
        if (spots && u * u + v * v < 0.7 && hashOf(`${name}:${x}:${y}`) % 4 === 0) return spots;
        return u < -0.4 && v < 0 ? lighten(shell, 0.3) : u > 0.4 ? darken(shell, 0.2) : shell;
      });
      break;
    }
    case 'seeds': {
      const c = name.includes('melon') ? hex('#2a2a22') : name.includes('pumpkin') ? hex('#e6dcaa') : name.includes('beetroot') ? hex('#b4784a') : base;
      for (const [x, y] of [[4, 5], [9, 3], [11, 8], [6, 10], [3, 12], [10, 12], [7, 7], [13, 5]]) { g.set(x, y, c); g.set(x + 1, y, darken(c, 0.2)); g.set(x, y + 1, darken(c, 0.3)); }
      break;
    }
    case 'dye':
      fillEllipse(g, 8, 10, 5.4, 3.8, (x, y, u, v) => (v < -0.3 ? t.l : v > 0.5 ? t.d : t.a));
      fillEllipse(g, 8, 6.8, 3, 2.4, (x, y, u, v) => (v < 0 ? t.l : t.a));
      break;
    case 'bottle': {
      const glass = hex('#c8dce6');
      const liquid = name === 'glass_bottle' ? null : name.includes('experience') ? MATERIAL_KEYS.get('experience') : name.includes('honey') ? MATERIAL_KEYS.get('honey')
        : name.includes('dragon') ? hex('#d070c0') : name.includes('ominous') ? hex('#3a6a5a') : name.includes('water') ? MATERIAL_KEYS.get('water') : hex('#c040c0');
      fillEllipse(g, 8, 10.5, 4.6, 4.2, (x, y) => (liquid && y >= 9 ? (x < 7 ? lighten(liquid, 0.25) : liquid) : (x < 7 ? lighten(glass, 0.4) : glass)));
      rect(g, 7, 3, 8, 6, () => glass);
      rect(g, 6, 2, 9, 2, () => MATERIAL_KEYS.get('stick'));
      break;
    }
    case 'stick':
      line(g, 3, 13, 12, 2, (x, y, s) => (s < 0.5 ? base : lighten(base, 0.15)));
      line(g, 4, 13, 13, 2, () => darken(base, 0.3));
      break;
    case 'book': {
      const cover = name.includes('enchanted') || name.includes('knowledge') ? hex('#a050d0') : MATERIAL_KEYS.get('book');
      fillPoly(g, [[2, 4], [10, 2], [14, 5], [6, 8]], () => lighten(cover, 0.25));
      fillPoly(g, [[2, 4], [6, 8], [6, 14], [2, 10]], () => hex('#e8e6d8'));
      fillPoly(g, [[6, 8], [14, 5], [14, 11], [6, 14]], () => cover);
      break;
    }
    case 'food':
      if (MEAT.test(name)) {
        fillEllipse(g, 9.5, 6.5, 5, 3.6, (x, y, u, v) => (v < -0.3 ? lighten(base, 0.25) : v > 0.4 ? darken(base, 0.25) : base), -Math.PI / 4);
        line(g, 2, 13, 6, 9, () => hex('#ece6d4'));
        g.set(1, 14, hex('#ece6d4')); g.set(2, 14, hex('#ece6d4'));
      } else {
        fillEllipse(g, 8, 9.3, 5.4, 5, (x, y, u, v) => (u < -0.3 && v < -0.1 ? lighten(base, 0.3) : u > 0.4 || v > 0.55 ? darken(base, 0.25) : base));
        if (/apple/.test(name)) { g.set(8, 3, MATERIAL_KEYS.get('stick')); g.set(9, 3, hex('#3c8228')); g.set(10, 2, hex('#3c8228')); }
      }
      break;
    case 'ball':
      fillEllipse(g, 8, 8.5, 5, 5, (x, y, u, v) => (u < -0.3 && v < -0.2 ? lighten(base, 0.35) : u > 0.4 || v > 0.5 ? darken(base, 0.25) : base));
      break;
    default: // gem
      fillPoly(g, [[8, 1.5], [14, 6], [8, 14.5], [2, 6]], (x, y) => (y < 6 ? (x < 8 ? t.l : t.a) : x < 8 ? t.a : t.d));
      g.set(6, 4, lighten(base, 0.7));
  }
  g.outline(0.6);
  return g;
}

// ---------- the icon of an entry ----------

export function drawIcon(entry) {
  const words = entry.value.split('_');
  const found = materialOf(words);
  let base = found?.colour ?? hashColour(entry.value);
  // Tool heads and armour of a wooden, stone ... material; the handle stays wood.
  if (entry.type === 'block') return drawBlock(entry.value, words, base);
  if (luma(base) < 24) base = lighten(base, 0.12); // keep the darkest items readable on dark lists
  return drawItem(entry.value, words, base);
}

// The grid doubled into RGBA bytes of size x size.
function toRgba(g, out, offset, stride) {
  for (let y = 0; y < G * 2; y += 1) {
    for (let x = 0; x < G * 2; x += 1) {
      const c = g.get(x >> 1, y >> 1);
      const i = offset + y * stride + x * 4;
      if (c) { out[i] = c[0]; out[i + 1] = c[1]; out[i + 2] = c[2]; out[i + 3] = 255; }
    }
  }
}

function main() {
  const args = process.argv.slice(2);
  const sheetAt = args.indexOf('--sheet');
  const sheet = sheetAt >= 0 ? args[sheetAt + 1] : null;
  const text = readFileSync(join(root, 'src', 'element-configs', 'items.json'), 'utf8').replace(/^\ufeff/, '');
  const entries = JSON.parse(text);
  const icons = new Map(entries.map((e) => [e.icon, e]));
  const list = [...icons.values()];

  // All icons in one image, a row of 64 per 32 pixels; ImageMagick cuts it into one PNG each.
  const cols = 64;
  const rows = Math.ceil(list.length / cols);
  const W = cols * 32;
  const H = rows * 32;
  const rgba = Buffer.alloc(W * H * 4);
  list.forEach((e, n) => toRgba(drawIcon(e), rgba, ((n / cols | 0) * 32 * W + (n % cols) * 32) * 4, W * 4));

  const work = mkdtempSync(join(tmpdir(), 'velmora-icons-'));
  try {
    writeFileSync(join(work, 'all.rgba'), rgba);
    execFileSync('convert', ['-size', `${W}x${H}`, '-depth', '8', `rgba:${join(work, 'all.rgba')}`,
      '-crop', '32x32', '+repage', '-strip', '-define', 'png:exclude-chunks=date,time,bKGD',
      `PNG8:${join(work, '%d.png')}`]);
    const dir = join(root, 'src', 'items');
    mkdirSync(dir, { recursive: true });
    const wanted = new Set(list.map((e) => e.icon.replace(/^items\//, '')));
    for (const f of readdirSync(dir)) if (!wanted.has(f)) unlinkSync(join(dir, f));
    list.forEach((e, n) => renameSync(join(work, `${n}.png`), join(root, 'src', e.icon)));
    if (sheet) {
      // A contact sheet at 1x and at 2x, on the page's dark list colour, for looking at the set.
      execFileSync('convert', ['-size', `${W}x${H}`, '-depth', '8', `rgba:${join(work, 'all.rgba')}`,
        '-background', '#2b2d31', '-flatten', sheet]);
      execFileSync('convert', [sheet, '-filter', 'point', '-resize', '200%', sheet.replace(/\.png$/, '@2x.png')]);
    }
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
  console.log(`drew ${list.length} icons into src/items/`);
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
