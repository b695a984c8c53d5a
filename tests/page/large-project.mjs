// A project of a user's size for the stand-in engine, written straight into
// its workspace folder: thousands of elements, textures and sounds would take
// minutes through the page's own commands. Shared by the scale suite and the
// page benches.
import fs from 'node:fs';
import path from 'node:path';

import { seedProject } from './session.mjs';

// A 1x1 PNG.
export const TINY_PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');

const numbered = (prefix, count) => {
  const digits = Math.max(4, String(count - 1).length);
  return Array.from({ length: count }, (_, i) => `${prefix}${String(i).padStart(digits, '0')}`);
};

// Elements E0000.. (Blocks), textures T0000.. (block textures) and sounds
// S0000..; `layout` is written as the saved card layout when given. Gives the
// folder and the element names in the order the engine lists them.
export function seedLargeProject(stack, modid, { elements = 0, textures = 0, sounds = 0, layout = null, name = 'Big Mod' } = {}) {
  const folder = seedProject(stack, modid, { name });
  const names = numbered('E', elements);
  for (const element of names) {
    fs.writeFileSync(path.join(folder, 'elements', `${element}.json`),
      JSON.stringify({ name: element, type: 'block', subtype: 'Block', registry_name: element.toLowerCase(), fields: {} }));
  }
  const assets = path.join(folder, 'src', 'main', 'resources', 'assets', modid);
  const textureFolder = path.join(assets, 'textures', 'block');
  fs.mkdirSync(textureFolder, { recursive: true });
  for (const texture of numbered('T', textures)) fs.writeFileSync(path.join(textureFolder, `${texture}.png`), TINY_PNG);
  if (sounds > 0) {
    const list = {};
    for (const sound of numbered('S', sounds)) list[sound] = { category: 'neutral', sounds: [`${modid}:${sound}`] };
    fs.mkdirSync(path.join(assets, 'sounds'), { recursive: true });
    fs.writeFileSync(path.join(assets, 'sounds.json'), JSON.stringify(list));
  }
  if (layout) fs.writeFileSync(path.join(folder, 'elements-layout.json'), JSON.stringify(layout));
  return { folder, names };
}
