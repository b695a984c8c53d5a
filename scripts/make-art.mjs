#!/usr/bin/env node
// Draws the page's own artwork into src/assets/: the logo, one black glyph per
// element type (the style sheet tints them), and the three game covers.
// Covers are painted as pixel art in memory and encoded by ImageMagick
// (`convert`), so the outputs are reproducible: `node scripts/make-art.mjs`.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const assets = join(root, 'src', 'assets');
mkdirSync(join(assets, 'games'), { recursive: true });

// ---------- logo: an isometric pixel cube in greens ----------

function lerp(a, b, t) {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
}

// A face given by its corner o and edge vectors u, v, split into n x n tiles.
function faceTiles(o, u, v, n, shades) {
  const out = [];
  for (let i = 0; i < n; i += 1) {
    for (let j = 0; j < n; j += 1) {
      const p = (a, b) => [o[0] + u[0] * a + v[0] * b, o[1] + u[1] * a + v[1] * b];
      const pts = [p(i / n, j / n), p((i + 1) / n, j / n), p((i + 1) / n, (j + 1) / n), p(i / n, (j + 1) / n)];
      const shade = shades[(i * 7 + j * 3 + i * j) % shades.length];
      out.push(`<polygon points="${pts.map((q) => q.map((c) => c.toFixed(2)).join(',')).join(' ')}" fill="${shade}"/>`);
    }
  }
  return out.join('');
}

function logoSvg() {
  const top = faceTiles([32, 5], [24, 12], [-24, 12], 3, ['#b8d49a', '#a9c68a', '#c4dca8', '#b0cc92']);
  const left = faceTiles([8, 17], [24, 12], [0, 28], 3, ['#7f9f6a', '#739560', '#8aa874', '#6f8f5d']);
  const right = faceTiles([32, 29], [24, -12], [0, 28], 3, ['#5b7d58', '#52724f', '#618764', '#4a6a48']);
  const edge = '#15201c';
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64" shape-rendering="crispEdges">
<g>${top}${left}${right}</g>
<path d="M32 5 56 17 56 45 32 57 8 45 8 17Z M8 17 32 29 56 17 M32 29 32 57" fill="none" stroke="${edge}" stroke-width="1.6" stroke-linejoin="round" shape-rendering="geometricPrecision"/>
</svg>
`;
}

writeFileSync(join(assets, 'logo_m.svg'), logoSvg());

// ---------- element-type glyphs (black on transparent, 24 x 24) ----------

const S = 'fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"';
const F = 'fill="#000"';
const GLYPHS = {
  Advancement: `<path ${S} d="M7 4h10v4a5 5 0 0 1-10 0Z M7 6H4a3 3 0 0 0 3 4 M17 6h3a3 3 0 0 1-3 4 M12 13v4 M8 20h8"/>`,
  Armor: `<path ${S} d="M8 3 4 6v5l3 1v9h10v-9l3-1V6l-4-3-2 3h-4Z"/>`,
  Biome: `<path ${S} d="M2 20 9 9l4 6 3-4 6 9Z"/><circle ${F} cx="17" cy="5" r="2.5"/>`,
  Block: `<path ${S} d="M12 2 21 7v10l-9 5-9-5V7Z M3 7l9 5 9-5 M12 12v10"/>`,
  Command: `<rect ${S} x="2" y="4" width="20" height="16" rx="2"/><path ${S} d="M6 9l3 3-3 3 M11 15h6"/>`,
  CreativeTab: `<path ${S} d="M3 7h6l2-3h5l2 3h3v13H3Z"/>`,
  CustomElement: `<path ${S} d="M8 3C5 3 6 9 3 12c3 3 2 9 5 9 M16 3c3 0 2 6 5 9-3 3-2 9-5 9"/>`,
  Dimension: `<rect ${S} x="5" y="2" width="14" height="20" rx="1"/><path ${S} d="M9 6h6v12H9Z"/><path ${F} d="M10 7h4v10h-4Z" opacity="0.5"/>`,
  Enchantment: `<path ${F} d="M12 1 14 9l8 3-8 3-2 8-2-8-8-3 8-3Z"/><circle ${F} cx="20" cy="4" r="1.5"/><circle ${F} cx="4" cy="20" r="1.5"/>`,
  Fluid: `<path ${S} d="M12 2C8 8 5 11 5 15a7 7 0 0 0 14 0c0-4-3-7-7-13Z"/><path ${S} d="M9 15a3 3 0 0 0 3 3"/>`,
  Function: `<path ${S} d="M14 3c-3 0-3 2-4 6l-2 9c-1 3-2 3-4 3 M6 10h8 M15 13l5 6 M20 13l-5 6"/>`,
  Gui: `<rect ${S} x="2" y="3" width="20" height="18" rx="2"/><path ${S} d="M2 8h20 M8 8v13"/><path ${F} d="M11 11h8v3h-8Z M11 16h8v2h-8Z"/>`,
  Item: `<path ${S} d="M6 3h12l4 6-10 12L2 9Z M2 9h20 M9 3l3 6 3-6 M12 9v12"/>`,
  KeyBinding: `<rect ${S} x="3" y="5" width="18" height="14" rx="3"/><path ${S} d="M7 15h10"/><path ${F} d="M7 9h2v2H7Z M11 9h2v2h-2Z M15 9h2v2h-2Z"/>`,
  LivingEntity: `<rect ${S} x="4" y="4" width="16" height="16" rx="1"/><path ${F} d="M7 8h3v3H7Z M14 8h3v3h-3Z M10 13h4v2h2v3h-2v-2h-4v2H8v-3h2Z"/>`,
  LootTable: `<path ${S} d="M3 9h18v11H3Z M3 9l2-5h14l2 5 M3 13h18"/><path ${F} d="M10.5 12h3v3h-3Z"/>`,
  MusicDisc: `<circle ${S} cx="12" cy="12" r="9"/><circle ${F} cx="12" cy="12" r="2.5"/><path ${S} d="M12 5.5a6.5 6.5 0 0 1 6.5 6.5"/>`,
  Overlay: `<path ${S} d="M3 8V4h4 M17 4h4v4 M21 16v4h-4 M7 20H3v-4"/><path ${F} d="M7 15h5v2H7Z M15 7h2v2h-2Z"/>`,
  Painting: `<rect ${S} x="2" y="4" width="20" height="16" rx="1"/><path ${S} d="M5 17l5-6 3 4 2-2 4 4"/><circle ${F} cx="16" cy="8.5" r="1.5"/>`,
  Particle: `<circle ${F} cx="6" cy="6" r="2"/><circle ${F} cx="16" cy="5" r="1.5"/><circle ${F} cx="11" cy="12" r="2.5"/><circle ${F} cx="19" cy="14" r="2"/><circle ${F} cx="6" cy="18" r="1.5"/><circle ${F} cx="14" cy="19" r="1.5"/>`,
  Plant: `<path ${S} d="M12 22V11 M12 13C12 8 8 6 4 6c0 4 3 7 8 7 M12 11c0-4 3-7 8-7 0 4-3 7-8 7 M7 22h10"/>`,
  PotionEffect: `<path ${S} d="M12 21S3 15 3 8.5A4.5 4.5 0 0 1 12 6a4.5 4.5 0 0 1 9 2.5C21 15 12 21 12 21Z"/><path ${S} d="M12 10v6 M9 13h6"/>`,
  PotionItem: `<path ${S} d="M9 2h6 M10 2v6L5 17a3 3 0 0 0 3 5h8a3 3 0 0 0 3-5l-5-9V2"/><path ${F} d="M7 16h10l1 2a2 2 0 0 1-2 3H8a2 2 0 0 1-2-3Z"/>`,
  RangedItem: `<path ${S} d="M5 3c8 2 14 8 16 16 M5 3l-1 8 M5 3l8-1 M5 3l14 14"/><path ${S} d="M17 21l2-2 2 2"/>`,
  Recipe: `<path ${S} d="M3 3h18v18H3Z M9 3v18 M15 3v18 M3 9h18 M3 15h18"/><path ${F} d="M10 10h4v4h-4Z"/>`,
  Tool: `<path ${S} d="M3 7c4-4 10-5 15-2-3 0-6 1-8 3 M10 8l11 13 M13 6l2 2"/>`,
  VillagerTrade: `<path ${S} d="M4 8h14l-4-4 M20 16H6l4 4"/>`,
};

for (const [name, body] of Object.entries(GLYPHS)) {
  writeFileSync(join(assets, `${name}.svg`),
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">${body}</svg>\n`);
}

// ---------- game covers: pixel art painted here, encoded by ImageMagick ----------

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

class Canvas {
  constructor(w, h) {
    this.w = w;
    this.h = h;
    this.px = new Uint8Array(w * h * 3);
  }
  set(x, y, c) {
    x = Math.floor(x);
    y = Math.floor(y);
    if (x < 0 || y < 0 || x >= this.w || y >= this.h) return;
    const i = (y * this.w + x) * 3;
    this.px[i] = c[0];
    this.px[i + 1] = c[1];
    this.px[i + 2] = c[2];
  }
  rect(x, y, w, h, c) {
    for (let j = y; j < y + h; j += 1) for (let i = x; i < x + w; i += 1) this.set(i, j, c);
  }
  // Nearest-neighbour upscale into a binary PPM.
  ppm(scale) {
    const W = this.w * scale;
    const H = this.h * scale;
    const out = new Uint8Array(W * H * 3);
    for (let y = 0; y < H; y += 1) {
      for (let x = 0; x < W; x += 1) {
        const s = (Math.floor(y / scale) * this.w + Math.floor(x / scale)) * 3;
        const d = (y * W + x) * 3;
        out[d] = this.px[s];
        out[d + 1] = this.px[s + 1];
        out[d + 2] = this.px[s + 2];
      }
    }
    return Buffer.concat([Buffer.from(`P6\n${W} ${H}\n255\n`), Buffer.from(out)]);
  }
}

const mixc = (a, b, t) => a.map((v, i) => Math.round(v + (b[i] - v) * t));
const jitter = (c, r, amount) => c.map((v) => Math.max(0, Math.min(255, Math.round(v + (r() - 0.5) * amount))));

function sky(cv, topC, bottomC, horizon) {
  for (let y = 0; y < cv.h; y += 1) {
    const c = mixc(topC, bottomC, Math.min(1, y / horizon));
    for (let x = 0; x < cv.w; x += 1) cv.set(x, y, c);
  }
}

function blockyCover() {
  const r = rng(7);
  const cv = new Canvas(96, 56);
  sky(cv, [92, 150, 214], [170, 210, 240], 40);
  cv.rect(74, 6, 8, 8, [255, 240, 170]);
  for (const [cx, cy, w] of [[8, 8, 16], [40, 5, 12], [58, 14, 10]]) {
    cv.rect(cx, cy, w, 3, [245, 248, 252]);
    cv.rect(cx + 2, cy - 2, w - 6, 2, [245, 248, 252]);
  }
  // Terrain heights in 4-pixel blocks.
  const block = 4;
  const cols = cv.w / block;
  let h = 8;
  for (let c = 0; c < cols; c += 1) {
    h = Math.max(5, Math.min(11, h + Math.round((r() - 0.5) * 2.4)));
    const topRow = 14 - h + 6;
    for (let row = topRow; row < 14; row += 1) {
      let base;
      if (row === topRow) base = [98, 160, 72];
      else if (row < topRow + 3) base = [134, 96, 67];
      else base = r() < 0.1 ? [60, 60, 70] : [125, 125, 125];
      for (let y = 0; y < block; y += 1) {
        for (let x = 0; x < block; x += 1) {
          let col = jitter(base, r, 26);
          if (row === topRow && y === block - 1 && r() < 0.5) col = [134, 96, 67];
          cv.set(c * block + x, row * block + y, col);
        }
      }
    }
    if (c === 6 || c === 17) {
      for (let t = 1; t <= 3; t += 1) cv.rect(c * block + 1, (topRow - t) * block, 2, block, [102, 76, 48]);
      for (let y = -6; y <= -3; y += 1) {
        for (let x = -1; x <= 1; x += 1) {
          for (let py = 0; py < block; py += 1) {
            for (let pxx = 0; pxx < block; pxx += 1) {
              cv.set((c + x) * block + pxx, (topRow + y) * block + py, jitter([70, 130, 60], r, 30));
            }
          }
        }
      }
    }
  }
  return cv;
}

function sideScrollerCover() {
  const r = rng(21);
  const cv = new Canvas(96, 56);
  sky(cv, [58, 40, 98], [236, 140, 92], 34);
  for (let i = 0; i < 30; i += 1) cv.set(Math.floor(r() * 96), Math.floor(r() * 16), [255, 245, 220]);
  cv.rect(14, 8, 6, 6, [250, 230, 190]);
  // Two rolling silhouettes, then the ground with layered soil and ore.
  for (let x = 0; x < 96; x += 1) {
    const far = Math.round(30 + 4 * Math.sin(x / 9) + 2 * Math.sin(x / 3.7));
    for (let y = far; y < 56; y += 1) cv.set(x, y, [64, 52, 96]);
    const ground = Math.round(38 + 3 * Math.sin(x / 7 + 1) + Math.sin(x / 2.3));
    for (let y = ground; y < 56; y += 1) {
      let c;
      if (y < ground + 2) c = [72, 170, 70];
      else if (y < ground + 8) c = [120, 82, 52];
      else c = [88, 84, 92];
      if (y > ground + 8 && r() < 0.04) c = r() < 0.5 ? [230, 190, 80] : [120, 200, 230];
      cv.set(x, y, jitter(c, r, 18));
    }
  }
  // A tree and a lone figure.
  cv.rect(70, 24, 2, 14, [96, 64, 40]);
  cv.rect(65, 18, 12, 7, [58, 140, 62]);
  cv.rect(67, 15, 8, 3, [70, 156, 70]);
  cv.rect(40, 31, 3, 3, [240, 200, 160]);
  cv.rect(40, 34, 3, 4, [70, 110, 200]);
  return cv;
}

function farmCover() {
  const r = rng(33);
  const cv = new Canvas(96, 56);
  sky(cv, [126, 192, 232], [250, 226, 170], 26);
  cv.rect(10, 6, 14, 3, [255, 255, 255]);
  cv.rect(60, 10, 18, 3, [255, 255, 255]);
  // Grass, then rows of crops in tilled soil.
  cv.rect(0, 24, 96, 32, [110, 176, 80]);
  for (let y = 24; y < 56; y += 1) for (let x = 0; x < 96; x += 1) if (r() < 0.08) cv.set(x, y, [92, 156, 66]);
  for (let row = 0; row < 4; row += 1) {
    const y = 34 + row * 5;
    cv.rect(4, y, 56, 3, [122, 86, 56]);
    for (let x = 6; x < 58; x += 4) {
      const ripe = r() < 0.5;
      cv.rect(x, y - 2, 2, 2, ripe ? [238, 170, 60] : [70, 150, 60]);
      cv.set(x + 1, y - 3, [70, 150, 60]);
    }
  }
  // Barn with a roof, and a fence.
  cv.rect(66, 16, 24, 16, [180, 60, 50]);
  for (let i = 0; i < 14; i += 1) cv.rect(64 + i, 16 - Math.floor(i / 2), 28 - 2 * i, 1, [120, 70, 60]);
  cv.rect(74, 22, 8, 10, [240, 230, 210]);
  cv.rect(75, 23, 6, 9, [150, 50, 44]);
  for (let x = 0; x < 96; x += 6) cv.rect(x, 27, 1, 5, [230, 210, 170]);
  cv.rect(0, 28, 62, 1, [230, 210, 170]);
  return cv;
}

function encode(cv, scale, out, args) {
  execFileSync('convert', ['ppm:-', ...args, out], { input: cv.ppm(scale) });
}

encode(blockyCover(), 5, join(assets, 'games', 'minecraft.jpg'), ['-quality', '88']);
encode(sideScrollerCover(), 5, join(assets, 'games', 'terraria.jpg'), ['-quality', '88']);
encode(farmCover(), 5, join(assets, 'games', 'stardewvalley.webp'), ['-quality', '90']);

console.log(`wrote logo, ${Object.keys(GLYPHS).length} type glyphs and 3 covers under ${assets}`);
