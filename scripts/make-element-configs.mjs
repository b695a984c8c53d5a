#!/usr/bin/env node
// Writes src/element-configs/<form>.json from the one form table,
// scripts/element-forms.txt. Run it after editing the table and commit both:
//   node scripts/make-element-configs.mjs
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { formFileText, parseFormTable } from './element-forms.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'src', 'element-configs');
mkdirSync(out, { recursive: true });

const forms = parseFormTable(readFileSync(join(root, 'scripts', 'element-forms.txt'), 'utf8'));
let inputs = 0;
for (const form of forms) {
  writeFileSync(join(out, form.file), formFileText(form));
  inputs += form.config.inputs.length;
}
console.log(`wrote ${forms.length} forms with ${inputs} inputs to ${out}`);
