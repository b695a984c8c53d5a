#!/usr/bin/env node
// Writes the game's item and sound lists, src/element-configs/items.json and
// src/element-configs/sounds.json, from the npm data package minecraft-data
// (MIT, by PrismarineJS). The package is installed at one pinned version into a
// temporary folder for this run only: neither the page nor ./test needs it.
//   node scripts/make-item-data.mjs        (then: node scripts/draw-item-icons.mjs)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const PACKAGE = 'minecraft-data';
const VERSION = '3.119.0';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'src', 'element-configs');

const work = mkdtempSync(join(tmpdir(), 'velmora-item-data-'));
try {
  execFileSync('npm', ['install', '--prefix', work, '--no-save', '--no-package-lock', '--ignore-scripts',
    '--no-audit', '--no-fund', `${PACKAGE}@${VERSION}`], { stdio: ['ignore', 'ignore', 'inherit'] });
  const require = createRequire(join(work, 'package.json'));
  const installed = JSON.parse(readFileSync(require.resolve(`${PACKAGE}/package.json`), 'utf8')).version;
  if (installed !== VERSION) throw new Error(`${PACKAGE} ${installed} installed, ${VERSION} wanted`);
  const minecraftData = require(PACKAGE);

  // The newest Java edition version for which the package has all three lists.
  let newest = null;
  for (const name of minecraftData.supportedVersions.pc) {
    const data = minecraftData(name);
    if (!data?.blocksArray?.length || !data.itemsArray?.length || !data.soundsArray?.length) continue;
    if (!newest || data.version.dataVersion > newest.version.dataVersion) newest = data;
  }
  if (!newest) throw new Error(`${PACKAGE} ${VERSION} holds no Java edition version with blocks, items and sounds`);

  // Blocks first, then the items that are not blocks: a value names one entry.
  const entry = (name, label, type) => ({ value: name, label, type, icon: `items/${name}.png` });
  const blocks = newest.blocksArray.map((b) => entry(b.name, b.displayName, 'block'));
  const blockNames = new Set(blocks.map((b) => b.value));
  const items = newest.itemsArray.filter((i) => !blockNames.has(i.name)).map((i) => entry(i.name, i.displayName, 'item'));
  const all = [...blocks, ...items];
  for (const e of all) {
    if (!/^[a-z0-9_]+$/.test(e.value)) throw new Error(`unexpected registry name ${JSON.stringify(e.value)}`);
    if (typeof e.label !== 'string' || e.label === '') throw new Error(`${e.value} has no display name`);
  }
  if (new Set(all.map((e) => e.value)).size !== all.length) throw new Error('registry names repeat');

  // items.json is written with a byte-order mark and CR LF line ends, one entry a line.
  const itemsText = `\ufeff[\r\n${all.map((e) => `  ${JSON.stringify(e)}`).join(',\r\n')}\r\n]\r\n`;
  writeFileSync(join(out, 'items.json'), itemsText);

  const sounds = newest.soundsArray.map((s) => s.name.replace(/^minecraft:/, ''));
  if (new Set(sounds).size !== sounds.length) throw new Error('sound ids repeat');
  const soundsText = `[\n${sounds.map((s) => `  ${JSON.stringify({ value: s, label: s })}`).join(',\n')}\n]\n`;
  writeFileSync(join(out, 'sounds.json'), soundsText);

  console.log(`${PACKAGE} ${VERSION}, Java edition ${newest.version.minecraftVersion}: `
    + `${blocks.length} blocks + ${items.length} items = ${all.length} entries, ${sounds.length} sounds`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
