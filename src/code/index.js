// The custom code editor: a text area laid over a highlighted copy of its text,
// with line numbers, the package and class bar, the file path and an outline
// of the class. It lives in a Custom element's editor window, in place of the
// form, and the window saves the text area's text as the element's `code`.
import { projectSessionCurrent, sessionArgs } from '../base/project-session.js';
import { invoke } from '../base/shell.js';
import { withLoading } from '../base/loading.js';
import { el } from '../base/dom.js';
import { announceReadState, READ_STATE, readFailureBox, storedFieldsOf } from '../base/read-state.js';
import {
  DEFAULT_CLASS_NAME,
  DEFAULT_PACKAGE,
  cleanClassName,
  cleanPackageName,
  declaredPackage,
  enterInsertion,
  getDefaultCustomJavaCode,
  lineStartOffset,
  parseJavaStructure,
  renameClass,
  renamePackage,
  sourcePath,
} from './java-syntax.js';
import { LINE_HEIGHT, createHighlightLayer } from './highlight-layer.js';

export { getDefaultCustomJavaCode, highlightJava, parseJavaStructure } from './java-syntax.js';
export { escapeRegex } from './java-syntax.js';

const COPIED_MS = 1500;
const KEYWORD_RETURN_TYPES = new Set(['void', 'int', 'long', 'double', 'float', 'boolean', 'char', 'byte', 'short']);
const TYPE_RETURN_TYPES = new Set(['String', 'Entity', 'LivingEntity', 'Level', 'ItemStack', 'BlockState', 'Player', 'List', 'Map']);

async function loadStoredCode(body, existingElement, project, stillCurrent) {
  try {
    const element = await withLoading(body, 'Loading code…', () => invoke('get_element', sessionArgs(project, { name: existingElement.name })));
    if (!stillCurrent()) return { stale: true };
    const stored = storedFieldsOf(element);
    const code = stored.code;
    return { stored, code: typeof code === 'string' && code !== '' ? code : null };
  } catch (err) {
    if (!stillCurrent()) return { stale: true };
    console.error('Failed to load custom element code:', err);
    return { error: err };
  }
}

// `windowOpen()` tells whether the editor's window is still open for
// `project`: a read that ends after it closed draws nothing.
export async function renderCustomElementEditor(winId, winEl, existingElement, project, windowOpen) {
  const stillCurrent = () => projectSessionCurrent(project) && windowOpen();
  const body = winEl?.querySelector('.subwindow-body');
  if (!body || !stillCurrent()) return;
  for (const child of [...body.children]) {
    if (!child.classList.contains('element-name-section')) child.remove();
  }
  body.classList.add('subwindow-body--custom');
  // Until the stored code is here the window may not save: the text area
  // would hold the default text, or nothing.
  announceReadState(body, READ_STATE.LOADING);
  const state = {
    winId,
    className: existingElement?.name || DEFAULT_CLASS_NAME,
    package: project?.mod_elements_package || DEFAULT_PACKAGE,
    activeTab: 'events',
    code: '',
  };
  state.code = getDefaultCustomJavaCode(state.package, state.className);
  let stored = null;
  if (existingElement) {
    const loaded = await loadStoredCode(body, existingElement, project, stillCurrent);
    if (loaded.stale) return;
    if (loaded.error !== undefined) {
      body.append(readFailureBox(loaded.error, () => renderCustomElementEditor(winId, winEl, existingElement, project, windowOpen)));
      announceReadState(body, READ_STATE.FAILED);
      return;
    }
    stored = loaded.stored;
    if (loaded.code !== null) state.code = loaded.code;
  }
  // Stored code keeps its own package (a template writes the engine's one):
  // the field, the path and a rename all start from what the text says.
  state.package = declaredPackage(state.code) ?? state.package;
  if (!stillCurrent()) return;
  mountCustomCodeEditor(body, state);
  announceReadState(body, READ_STATE.READY, stored);
}

// The editor's regions for `state`, built and not yet placed: the package
// and class bar, the path bar, the gutter and text area over the highlight,
// and the outline's tabs.
function buildEditorRegions(state) {
  const root = el('div', 'ce-root');

  const toolbar = el('div', 'ce-toolbar');
  const names = el('div', 'ce-names');
  const packageInput = textInput('ce-package-input', state.package);
  const classInput = textInput('ce-class-input', state.className);
  // Each label keeps to its field: in a narrow window the class goes under
  // the package rather than both shrinking to a few letters.
  const packageField = el('span', 'ce-name-field');
  packageField.append(el('span', 'ce-label', 'Package'), packageInput, el('span', 'ce-sep', '/'));
  const classField = el('span', 'ce-name-field');
  classField.append(el('span', 'ce-label', 'Class'), classInput, el('span', 'ce-suffix', '.java'));
  names.append(packageField, classField);
  const copyButton = el('button', 'ce-copy-btn');
  copyButton.type = 'button';
  copyButton.title = 'Copy file path';
  const copyLabel = el('span', 'ce-copy-label', 'Copy Path');
  copyButton.append(copyLabel);
  toolbar.append(names, copyButton);

  const pathBar = el('div', 'ce-pathbar');
  const folder = el('span', 'ce-folder-icon');
  folder.setAttribute('aria-hidden', 'true');
  const pathText = el('span', 'ce-filepath-text');
  pathBar.append(folder, pathText);

  const main = el('div', 'ce-main');
  const editor = el('div', 'ce-editor');
  const gutter = el('div', 'ce-gutter');
  const textRegion = el('div', 'ce-text-region');
  const highlight = el('pre', 'ce-highlight');
  highlight.setAttribute('aria-hidden', 'true');
  const highlightLines = el('div', 'ce-highlight-lines');
  highlight.append(highlightLines);
  const textarea = el('textarea', 'ce-textarea');
  textarea.placeholder = '// Write your Java code here...';
  textarea.wrap = 'off';
  textarea.spellcheck = false;
  for (const [name, value] of [['autocapitalize', 'off'], ['autocomplete', 'off'], ['autocorrect', 'off']]) textarea.setAttribute(name, value);
  textarea.value = state.code;
  textRegion.append(highlight, textarea);
  editor.append(gutter, textRegion);

  const side = el('aside', 'ce-sidebar');
  const tabs = el('div', 'ce-tabs');
  const panels = {};
  const tabButtons = {};
  for (const [key, label] of [['events', 'Events'], ['methods', 'Methods'], ['imports', 'Imports']]) {
    const tab = el('button', 'ce-tab', label);
    tab.type = 'button';
    tab.dataset.tab = key;
    tabButtons[key] = tab;
    tabs.append(tab);
    const panel = el('div', 'ce-panel');
    panel.dataset.panel = key;
    panels[key] = panel;
  }
  const refresh = el('button', 'ce-refresh-btn', 'Refresh');
  refresh.type = 'button';
  refresh.title = 'Refresh';
  side.append(tabs, ...Object.values(panels), refresh);
  main.append(editor, side);
  root.append(toolbar, pathBar, main);
  return {
    root, packageInput, classInput, copyButton, copyLabel, pathText, gutter, highlightLines, textarea, panels, tabButtons, refresh,
  };
}

// Builds the editor's regions into `body` for `state` ({className, package,
// activeTab, code}); returns the text area and the full update.
export function mountCustomCodeEditor(body, state) {
  const regions = buildEditorRegions(state);
  const { packageInput, classInput, copyButton, copyLabel, pathText, gutter, highlightLines, textarea, panels, tabButtons, refresh } = regions;
  body.append(regions.root);
  // What the editor keeps between events: the line count the gutter shows,
  // the outline drawn and its pending redraw, the scroll frame asked for,
  // the names a rename starts from, and the "Copied" mark's timer.
  const kept = {
    gutterCount: 0,
    outlineKey: '',
    outlineTimer: 0,
    scrollFrame: 0,
    previousClass: state.className,
    previousPackage: state.package,
    copiedTimer: 0,
  };

  const setTab = (key) => {
    state.activeTab = key;
    for (const [name, tab] of Object.entries(tabButtons)) tab.classList.toggle('active', name === key);
    for (const [name, panel] of Object.entries(panels)) panel.classList.toggle('active', name === key);
  };
  setTab(state.activeTab);

  const updateGutter = () => {
    const count = (textarea.value.match(/\n/g)?.length ?? 0) + 1;
    // Rebuilding two thousand numbers on every key would cost more than the
    // highlight itself; only the count changes them.
    if (count !== kept.gutterCount) {
      kept.gutterCount = count;
      gutter.textContent = Array.from({ length: count }, (_, i) => i + 1).join('\n');
    }
  };

  const updateFilePath = () => {
    state.className = cleanClassName(classInput.value);
    state.package = cleanPackageName(packageInput.value);
    // Written only when it changed: new text in the path bar lays out the
    // editor's column again, the text area with it, on every key.
    const shown = sourcePath(state.package, state.className);
    if (pathText.textContent !== shown) pathText.textContent = shown;
  };

  const jumpToLine = (lineNum) => {
    const offset = lineStartOffset(textarea.value, lineNum);
    textarea.focus();
    textarea.setSelectionRange(offset, offset);
    textarea.scrollTop = Math.max(0, (lineNum - 1) * LINE_HEIGHT - 60);
    syncScroll();
  };

  const layer = createHighlightLayer(textarea, highlightLines);
  const { readView, drawHighlight } = layer;

  // While typing, the outline follows once the keys pause: a class's list
  // of methods rebuilt on every key that renames one or moves the lines
  // would be laid out again with each of them.
  const OUTLINE_PAUSE_MS = 250;
  const updateOutline = () => {
    clearTimeout(kept.outlineTimer);
    kept.outlineTimer = 0;
    const outline = parseJavaStructure(textarea.value);
    // The outline is redrawn only when it changed: most keys change none of it.
    const key = JSON.stringify(outline);
    if (key === kept.outlineKey) return;
    kept.outlineKey = key;
    renderEvents(panels.events, outline.events, jumpToLine);
    renderMethods(panels.methods, outline.methods, jumpToLine);
    renderImports(panels.imports, outline.imports);
  };
  const updateAll = ({ outlineNow = true } = {}) => {
    updateGutter();
    layer.recolour();
    updateFilePath();
    if (outlineNow) {
      updateOutline();
    } else {
      clearTimeout(kept.outlineTimer);
      kept.outlineTimer = setTimeout(updateOutline, OUTLINE_PAUSE_MS);
    }
  };
  const afterKey = () => updateAll({ outlineNow: false });

  const syncScroll = () => {
    readView();
    gutter.scrollTop = layer.view().top;
    drawHighlight(null);
  };
  new ResizeObserver(() => syncScroll()).observe(textarea);
  textarea.addEventListener('scroll', () => {
    if (kept.scrollFrame) return;
    kept.scrollFrame = requestAnimationFrame(() => {
      kept.scrollFrame = 0;
      syncScroll();
    });
  });

  // Typed as the browser's own edit, so Ctrl+Z takes it back like any other
  // key; the input event it sends runs the full update. Gives false when the
  // browser has no such edit and the text was set directly instead.
  const insertText = (inserted) => {
    if (document.activeElement === textarea && document.execCommand?.('insertText', false, inserted)) return true;
    textarea.setRangeText(inserted, textarea.selectionStart, textarea.selectionEnd, 'end');
    return false;
  };

  textarea.addEventListener('input', afterKey);
  textarea.addEventListener('keydown', (event) => handleEditorKeydown(event, textarea, insertText, afterKey));

  classInput.addEventListener('input', () => {
    const next = cleanClassName(classInput.value);
    if (next !== kept.previousClass && kept.previousClass !== '') {
      textarea.value = renameClass(textarea.value, kept.previousClass, next);
    }
    kept.previousClass = next;
    updateAll();
  });
  packageInput.addEventListener('input', () => {
    const next = cleanPackageName(packageInput.value);
    if (next !== kept.previousPackage) textarea.value = renamePackage(textarea.value, kept.previousPackage, next);
    kept.previousPackage = next;
    updateAll();
  });

  for (const [key, tab] of Object.entries(tabButtons)) tab.addEventListener('click', () => setTab(key));
  refresh.addEventListener('click', () => updateAll());

  copyButton.addEventListener('click', () => {
    navigator.clipboard?.writeText?.(pathText.textContent)?.catch?.(() => {});
    copyButton.classList.add('copied');
    copyLabel.textContent = '✓ Copied!';
    clearTimeout(kept.copiedTimer);
    kept.copiedTimer = setTimeout(() => {
      copyButton.classList.remove('copied');
      copyLabel.textContent = 'Copy Path';
    }, COPIED_MS);
  });

  requestAnimationFrame(() => {
    readView();
    updateAll();
    requestAnimationFrame(() => {
      syncScroll();
      updateAll();
    });
  });
  return { textarea, updateAll };
}

function textInput(className, value) {
  const input = el('input', className);
  input.type = 'text';
  input.spellcheck = false;
  input.autocomplete = 'off';
  input.value = value;
  return input;
}

// `insertText` gives true when its edit already ran the full update.
export function handleEditorKeydown(event, textarea, insertText, updateAll) {
  if (event.key === 'Tab') {
    event.preventDefault();
    if (!insertText('    ')) updateAll();
    return;
  }
  if (event.key === 'Enter' && !event.isComposing) {
    event.preventDefault();
    if (!insertText(enterInsertion(textarea.value, textarea.selectionStart))) updateAll();
    return;
  }
  if ((event.key === '}' || event.key === ')' || event.key === ']') && textarea.selectionStart === textarea.selectionEnd
      && textarea.value[textarea.selectionStart] === event.key) {
    event.preventDefault();
    const next = textarea.selectionStart + 1;
    textarea.setSelectionRange(next, next);
  }
}

function emptyPanel(panel, message, hint) {
  const empty = el('div', 'ce-empty', message);
  if (hint) empty.append(el('div', 'ce-empty-hint', hint));
  panel.replaceChildren(empty);
}

function methodRow(method, jumpToLine, withDetails) {
  const row = el('div', 'ce-outline-row');
  row.title = `${method.methodName}(${method.params})`;
  const head = el('div', 'ce-outline-head');
  if (withDetails) {
    const visibility = /\bprivate\b/.test(method.modifiers) ? 'ce-vis-private' : /\bprotected\b/.test(method.modifiers) ? 'ce-vis-protected' : 'ce-vis-public';
    head.append(el('span', `ce-vis ${visibility}`));
    if (method.annotation) head.append(el('span', 'ce-outline-annotation', `@${method.annotation}`));
    const typeClass = KEYWORD_RETURN_TYPES.has(method.returnType) ? 'hl-keyword' : TYPE_RETURN_TYPES.has(method.returnType) ? 'hl-type' : '';
    head.append(el('span', `ce-outline-return ${typeClass}`.trim(), method.returnType));
  }
  head.append(el('span', 'ce-outline-name', method.methodName));
  row.append(head, el('div', 'ce-outline-params', method.params || 'no params'));
  row.addEventListener('click', () => jumpToLine(method.lineNum));
  return row;
}

function renderEvents(panel, events, jumpToLine) {
  if (events.length === 0) {
    emptyPanel(panel, 'No events found.', 'Use @SubscribeEvent to register handlers.');
    return;
  }
  panel.replaceChildren(...events.map((method) => methodRow(method, jumpToLine, false)));
}

function renderMethods(panel, methods, jumpToLine) {
  if (methods.length === 0) {
    emptyPanel(panel, 'No methods found.');
    return;
  }
  panel.replaceChildren(...methods.map((method) => methodRow(method, jumpToLine, true)));
}

function renderImports(panel, imports) {
  if (imports.length === 0) {
    emptyPanel(panel, 'No imports found.');
    return;
  }
  panel.replaceChildren(...imports.map((name) => {
    const row = el('div', 'ce-outline-row ce-import-row');
    row.title = name;
    const cut = name.lastIndexOf('.');
    row.append(el('span', 'ce-import-package', cut >= 0 ? `${name.slice(0, cut)}.` : ''), el('span', 'ce-import-name hl-type', name.slice(cut + 1)));
    return row;
  }));
}
