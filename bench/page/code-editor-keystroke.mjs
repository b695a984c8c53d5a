#!/usr/bin/env node
// One keystroke in the custom code editor on a 2,000-line class: the time from
// the text change to a laid-out frame (highlight, gutter, path and outline
// kept in step), against the same edit laid out in the text area with nothing
// listening, measured in the same page and run; and, for scale, mirroring the
// text into a plain layer with textContent.
//
//   node bench/page/code-editor-keystroke.mjs [--lines 2000] [--keys 200]
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

import { CHROMIUM_FLAGS, CHROMIUM_PATH } from '../../tests/page/harness.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const arg = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const LINES = arg('lines', 2000);
const KEYS = arg('keys', 200);

const TYPES = { '.js': 'text/javascript', '.css': 'text/css', '.html': 'text/html' };
const PAGE = `<!DOCTYPE html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="/src/styles.css"><link rel="stylesheet" href="/src/code/code-editor.css">
<style>body{margin:0;background:#161e21} .subwindow-body{width:1180px;height:760px;display:flex;flex-direction:column}
#plain{position:absolute;left:-9999px;white-space:pre;font:12px monospace}</style></head>
<body><div class="subwindow-body" id="body"></div><pre id="plain"></pre>
<script type="module">
import { mountCustomCodeEditor } from '/src/code/index.js';
window.bench = async (lines, keys) => {
  const method = (i) => ['    @SubscribeEvent', '    public static void onTick' + i + '(PlayerTickEvent.Post event) {',
    '        Player player = event.getEntity(); // ' + i, '        if (player.level().isClientSide()) return;',
    '        double speed = 1.5F * ' + i + ';', '        String key = "velmora_" + player.getName().getString();', '    }'];
  const out = ['package com.velmoraai.mod;', '', 'import java.util.Map;', '', 'public class Big {'];
  for (let i = 0; out.length < lines - 1; i += 1) out.push(...method(i));
  out.length = lines - 1;
  out.push('}');
  const code = out.join('\\n');
  const { textarea, updateAll } = mountCustomCodeEditor(document.getElementById('body'), { className: 'Big', package: 'com.velmoraai.mod', activeTab: 'events', code });
  const plain = document.getElementById('plain');
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const middle = Math.floor(code.length / 2);
  const median = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const handler = [];
  const editor = [];
  const baseline = [];
  const bare = [];
  for (let k = 0; k < keys; k += 1) {
    // Alternate the measurements so that a slower phase of the machine hits all alike.
    let t = performance.now();
    textarea.setRangeText(k % 2 ? '' : 'x', middle, middle + (k % 2), 'end');
    const edited = performance.now();
    textarea.dispatchEvent(new Event('input'));
    handler.push(performance.now() - edited);
    void document.body.offsetHeight;
    editor.push(performance.now() - t);
    t = performance.now();
    plain.textContent = textarea.value;
    void plain.offsetHeight;
    baseline.push(performance.now() - t);
    // The text area's own share: the same edit with nothing listening.
    t = performance.now();
    textarea.setRangeText(k % 2 ? 'x' : '', middle, middle + (k % 2 ? 0 : 1), 'end');
    void document.body.offsetHeight;
    bare.push(performance.now() - t);
    textarea.setRangeText(k % 2 ? '' : 'x', middle, middle + (k % 2), 'end');
    textarea.dispatchEvent(new Event('input'));
  }
  return { handler: median(handler), editor: median(editor), baseline: median(baseline), bare: median(bare), length: code.length };
};
</script></body></html>`;

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  if (url.pathname === '/') {
    res.writeHead(200, { 'content-type': 'text/html' });
    res.end(PAGE);
    return;
  }
  const file = path.join(ROOT, path.normalize(url.pathname).replace(/^(\.\.[/\\])+/, ''));
  if (!file.startsWith(path.join(ROOT, 'src')) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await chromium.launch({ executablePath: CHROMIUM_PATH, args: CHROMIUM_FLAGS });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => typeof window.bench === 'function');
  const result = await page.evaluate(([lines, keys]) => window.bench(lines, keys), [LINES, KEYS]);
  const share = Math.max(0, result.editor - result.bare);
  const ratio = result.editor / result.bare;
  console.log(`code editor keystroke, ${LINES} lines (${result.length} characters), median of ${KEYS} keys`);
  console.log(`  the editor's update       ${result.handler.toFixed(2)} ms`);
  console.log(`  the key, laid out         ${result.editor.toFixed(2)} ms   (target under 16 ms where the text area alone is: ${
    result.bare >= 16 ? `not judged, the text area alone takes ${result.bare.toFixed(1)} ms here` : result.editor < 16 ? 'met' : 'missed'})`);
  console.log(`  the text area alone       ${result.bare.toFixed(2)} ms   (the browser's own share of the key; baseline)`);
  console.log(`  key / text area alone     ${ratio.toFixed(2)}x   (target <= 1.20: ${ratio <= 1.2 ? 'met' : 'missed'})`);
  console.log(`  plain mirror of the text  ${result.baseline.toFixed(2)} ms`);
  console.log(`  editor's share / mirror   ${(share / result.baseline).toFixed(2)}x`);
} finally {
  await browser.close();
  server.close();
}
