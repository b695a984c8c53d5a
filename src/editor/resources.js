// The resources view: the open project's textures, models and sounds as
// cards, imports through the shell's open dialog, deletes after a question,
// and the texture selection that a form's texture field asks for. Its reload
// is the one way the page refills `resourceRegistry`.
//
// Names, paths and categories come from the workspace: they go in as text.
// Thumbnails are set through `img.src` only, and only for image types the
// page can show; anything else gets the placeholder glyph.
import { refreshAllDropdowns, resourceRegistry } from '../base/registries.js';
import { el, lineIcon } from '../base/dom.js';
import { sameProjectIdentity, sessionArgs } from '../base/project-session.js';
import { virtualGrid } from '../base/virtual-grid.js';

// ----- pure helpers -----

const PREVIEW_MIME_TYPES = Object.freeze(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

// The image source for a `read_resource_file` answer, or null when it holds
// nothing the page should draw.
export function previewSource(answer) {
  const data = answer?.data;
  if (typeof data !== 'string' || !BASE64.test(data)) return null;
  const declared = answer.mime === undefined || answer.mime === null || answer.mime === '' ? 'image/png' : answer.mime;
  if (typeof declared !== 'string') return null;
  const mime = declared.toLowerCase();
  if (!PREVIEW_MIME_TYPES.includes(mime)) return null;
  return `data:${mime};base64,${data}`;
}

// The last component of a chosen path, with either separator.
export function fileNameOf(path) {
  const text = String(path ?? '');
  return text.slice(Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\')) + 1);
}

export function baseNameWithout(path, extension) {
  const name = fileNameOf(path);
  return name.toLowerCase().endsWith(extension) ? name.slice(0, name.length - extension.length) : name;
}

function modelOptionOf(entry) {
  const name = String(entry.name);
  return { value: name.toLowerCase().replace(/\s+/g, '_'), label: name, path: typeof entry.path === 'string' ? entry.path : '' };
}

// Checks the three list answers and gives the registry's new contents, or
// throws the text the view reports.
export function readResourceLists(textures, sounds, models) {
  const lists = [textures?.textures, sounds?.sounds, models?.models];
  if (!lists.every(Array.isArray)) throw new Error('The resource list was malformed.');
  const malformed = () => new Error('The resource list contained a malformed entry.');
  for (const list of lists) {
    for (const entry of list) {
      if (!entry || typeof entry !== 'object' || typeof entry.name !== 'string') throw malformed();
    }
  }
  if (lists[2].some((entry) => entry.name.trim() === '')) throw malformed();
  const text = (value) => (typeof value === 'string' ? value : '');
  return {
    textures: lists[0].map((t) => ({ name: t.name, type: text(t.type), path: text(t.path) })),
    sounds: lists[1].map((s) => ({ name: s.name, category: text(s.category), files: s.files })),
    models: lists[2].map(modelOptionOf),
  };
}

// ----- glyphs (our own drawings, built as elements) -----

const GLYPHS = {
  picture: 'M3 4h14v12H3Z M3 13l4-4 3 3 2-2 5 5 M13 7.5a1 1 0 1 0 0.01 0',
  cube: 'M10 2.5 17 6v8l-7 3.5L3 14V6Z M3 6l7 3.5L17 6 M10 9.5v8',
  note: 'M8 15V4.5l8-2V13 M8 15a2.2 2.2 0 1 1-4.4 0a2.2 2.2 0 1 1 4.4 0 M16 13a2.2 2.2 0 1 1-4.4 0a2.2 2.2 0 1 1 4.4 0',
  trash: 'M4 6h12 M8 6V4h4v2 M6 6l1 11h6l1-11 M9 9v5 M11 9v5',
  upload: 'M10 13V3 M6 7l4-4 4 4 M4 13v4h12v-4',
};

export function glyph(name, className = 'resource-glyph') {
  return lineIcon(GLYPHS[name], { className });
}

// ----- the view -----

const TABS = [['All', 'all'], ['Textures', 'texture'], ['Models', 'model'], ['Sounds', 'sound']];
const TEXTURE_CATEGORIES = [
  ['Block', 'block', 'assets/Block.svg'],
  ['Item', 'item', 'assets/Item.svg'],
  ['Entity', 'entity', 'assets/LivingEntity.svg'],
  ['Armor', 'armor', 'assets/Armor.svg'],
  ['Other', 'other', 'assets/Command.svg'],
];
const IMPORT_KINDS = [
  ['Texture', 'Import PNG textures for blocks, items, entities', 'picture', 'texture'],
  ['Sound', 'Import OGG sound files for your mod', 'note', 'sound'],
  ['3D Model', 'Import JSON, OBJ, or Java models', 'cube', 'model'],
];

// The key of a pending selection that takes a texture of any category.
const ANY_CATEGORY = '*';

// Thumbnails are read through the one engine, which serves one call at a
// time: at most this many wait there, so a Save or an import the user starts
// meanwhile queues behind two reads, not behind every card of the view.
const THUMBNAIL_READS_AT_ONCE = 2;
// How far outside the card area a card counts as near view for its thumbnail.
const THUMBNAIL_MARGIN = '160px 0px';
const CARD_ROW_PX = 132;


// `page`: {$, invoke, hasShell, withLoading, buildInlineLoader,
// beginSlotLoading, endSlotLoading, setEscapeCloser, projects} where
// `projects` is what the project sessions give the other areas.
export function installResources(page) {
  const { $, invoke, projects } = page;
  const { projectSessions, projectSessionCurrent, requireProjectSession, projectOperationFailed } = projects;

  const modal = $('resources-modal');
  const body = $('resources-body');
  const importTypeModal = $('import-type-modal');
  const subtypeModal = $('texture-subtype-modal');

  let currentResourceFilter = 'all';
  let currentTextureSelectType = null;
  const textureSelectCallbacks = new Map();
  let resourceLoadSequence = 0;
  let renderResourcesSeq = 0;
  // The session the cards in the grid were drawn for.
  let drawnSession = null;

  // ----- markup -----

  const heading = modal?.querySelector('.modal-heading');
  if (heading && !heading.querySelector('.modal-subtitle')) {
    heading.appendChild(el('p', 'modal-subtitle', 'Manage your 3D models, textures, and sounds'));
  }
  const tabs = el('div', 'resources-tabs');
  tabs.id = 'resources-tabs';
  for (const [label, type] of TABS) {
    const tab = el('button', 'resources-tab', label);
    tab.type = 'button';
    tab.dataset.type = type;
    if (type === 'all') tab.classList.add('active');
    tabs.appendChild(tab);
  }
  const wrap = el('div', 'resources-grid-wrap');
  wrap.id = 'resources-grid-wrap';
  const toolbar = el('div', 'resources-toolbar');
  const importButton = el('button', 'btn btn-primary resources-import');
  importButton.type = 'button';
  importButton.id = 'btn-import-resource';
  importButton.title = 'Import Resource';
  importButton.append(glyph('upload', 'btn-glyph'), document.createTextNode('Import'));
  // A failed import, delete or list says so here: the console may be closed.
  const status = el('div', 'resources-status');
  status.id = 'resources-status';
  status.setAttribute('role', 'alert');
  status.hidden = true;
  toolbar.append(status, importButton);
  const grid = el('div', 'resources-grid');
  grid.id = 'resources-grid';
  wrap.append(toolbar, grid);
  const cardGrid = virtualGrid(grid, { build: (resource) => buildCard(resource, drawnSession), rowHeight: CARD_ROW_PX });
  const thumbnails = thumbnailReader();
  body?.classList.add('resources-body');
  body?.replaceChildren(tabs, wrap);

  function choiceButton(className, iconNode, title, description) {
    const button = el('button', `import-choice ${className}`);
    button.type = 'button';
    const icon = el('span', 'import-choice-icon');
    icon.appendChild(iconNode);
    const texts = el('span', 'import-choice-text');
    texts.appendChild(el('span', 'import-choice-title', title));
    if (description) texts.appendChild(el('span', 'import-choice-desc', description));
    button.append(icon, texts);
    return button;
  }

  const importTypeBody = $('import-type-body');
  if (importTypeBody) {
    const choices = el('div', 'import-choices');
    for (const [title, description, glyphName, kind] of IMPORT_KINDS) {
      const button = choiceButton('import-kind', glyph(glyphName, 'import-choice-glyph'), title, description);
      button.dataset.kind = kind;
      button.addEventListener('click', () => chooseImportKind(kind));
      choices.appendChild(button);
    }
    importTypeBody.replaceChildren(choices);
  }
  const subtypeBody = $('texture-subtype-body');
  if (subtypeBody) {
    const choices = el('div', 'import-choices import-choices-grid');
    for (const [title, category, icon] of TEXTURE_CATEGORIES) {
      const image = el('img', 'element-type-icon');
      image.src = icon;
      image.alt = '';
      const button = choiceButton('texture-category', image, title);
      button.dataset.category = category;
      button.addEventListener('click', () => chooseTextureCategory(category));
      choices.appendChild(button);
    }
    subtypeBody.replaceChildren(choices);
  }

  // ----- showing and hiding -----

  const showAtOnce = (node) => { node?.classList.remove('hidden'); node?.classList.add('active'); };
  const hideAtOnce = (node) => { node?.classList.remove('active'); node?.classList.add('hidden'); };
  const showImportTypeModal = () => showAtOnce(importTypeModal);
  const hideImportTypeModal = () => hideAtOnce(importTypeModal);
  const showTextureSubtypeModal = () => showAtOnce(subtypeModal);
  const hideTextureSubtypeModal = () => hideAtOnce(subtypeModal);

  function endTextureSelection() {
    textureSelectCallbacks.clear();
    currentTextureSelectType = null;
  }
  function openView() {
    showStatus('');
    // Each opening reads the thumbnails it shows afresh, once each.
    thumbnails.forget();
    showAtOnce(modal);
  }
  function closeView() {
    hideAtOnce(modal);
    endTextureSelection();
  }
  // Escape closes each of them as its own close button does, so a texture
  // selection never outlives the view.
  page.setEscapeCloser?.('resources-modal', closeView);
  page.setEscapeCloser?.('import-type-modal', () => hideImportTypeModal());
  page.setEscapeCloser?.('texture-subtype-modal', () => hideTextureSubtypeModal());

  function setActiveTab(type) {
    for (const tab of tabs.querySelectorAll('.resources-tab')) tab.classList.toggle('active', tab.dataset.type === type);
  }
  const activeTabType = () => tabs.querySelector('.resources-tab.active')?.dataset.type ?? 'all';
  const resourcesLoadHost = () => wrap;

  function showStatus(text) {
    status.textContent = text;
    status.hidden = text === '';
  }
  function reportFailure(err, action, session) {
    const line = projectOperationFailed(err, action, session);
    if (line) showStatus(line);
  }

  // ----- reload and drawing -----

  async function loadResourcesForProject(session) {
    if (!session || typeof session !== 'object' || !session.modid || !projectSessionCurrent(session)) return false;
    resourceLoadSequence += 1;
    const sequence = resourceLoadSequence;
    const args = sessionArgs(session);
    // One after another: the engine serves one call at a time anyway.
    const textures = await invoke('list_textures', args);
    const sounds = await invoke('list_sounds', args);
    const models = await invoke('list_models', args);
    if (!projectSessionCurrent(session) || sequence !== resourceLoadSequence) return false;
    const lists = readResourceLists(textures, sounds, models);
    resourceRegistry.textures.splice(0, resourceRegistry.textures.length, ...lists.textures);
    resourceRegistry.sounds.splice(0, resourceRegistry.sounds.length, ...lists.sounds);
    resourceRegistry.models.splice(0, resourceRegistry.models.length, ...lists.models);
    refreshAllDropdowns('block_models');
    return true;
  }

  function emptyText(message) {
    return el('div', 'resources-empty', message);
  }

  async function renderResources(filter = 'all', options = {}) {
    const session = Object.prototype.hasOwnProperty.call(options, 'session') ? options.session : projectSessions.current();
    if (!grid) return;
    if (!session?.modid) {
      cardGrid.clear();
      grid.replaceChildren(emptyText('Select a project first'));
      return;
    }
    if (!projectSessionCurrent(session)) return;
    renderResourcesSeq += 1;
    const sequence = renderResourcesSeq;
    currentResourceFilter = filter;
    if (options.reload !== false) {
      cardGrid.clear();
      thumbnails.dropQueued();
      grid.replaceChildren(page.buildInlineLoader('Loading resources…'));
      const applied = await loadResourcesForProject(session);
      if (!applied || sequence !== renderResourcesSeq || !projectSessionCurrent(session)) return;
    }
    const cards = [];
    if (filter === 'all' || filter === 'texture') {
      for (const texture of resourceRegistry.textures) {
        if (currentTextureSelectType && texture.type !== currentTextureSelectType) continue;
        cards.push({ kind: 'texture', name: texture.name, category: texture.type, path: texture.path });
      }
    }
    if (filter === 'all' || filter === 'model') {
      for (const model of resourceRegistry.models) cards.push({ kind: 'model', name: model.label || model.value, path: model.path });
    }
    if (filter === 'all' || filter === 'sound') {
      for (const sound of resourceRegistry.sounds) cards.push({ kind: 'sound', name: sound.name });
    }
    cardGrid.clear();
    thumbnails.dropQueued();
    if (cards.length === 0) {
      grid.replaceChildren(emptyText('No resources yet. Click Import to add some.'));
      return;
    }
    grid.replaceChildren();
    drawnSession = session;
    cardGrid.show(cards);
  }

  function buildCard(resource, session) {
    const card = el('div', `resource-card resource-${resource.kind}`);
    card.dataset.kind = resource.kind;
    const box = el('div', 'resource-icon thumbnail');
    const badge = el('span', 'resource-badge', resource.kind);
    const name = el('div', 'resource-name', resource.name);
    name.title = resource.name;
    const remove = el('button', 'resource-delete');
    remove.type = 'button';
    remove.title = 'Delete';
    remove.appendChild(glyph('trash', 'resource-delete-glyph'));
    card.append(box, badge, name, remove);

    if (resource.kind === 'texture' && resource.path) {
      thumbnails.want(resource.path, box, session);
    } else {
      box.appendChild(glyph(resource.kind === 'model' ? 'cube' : resource.kind === 'sound' ? 'note' : 'picture'));
    }

    remove.addEventListener('click', (event) => {
      event.stopPropagation();
      if (!window.confirm(`Delete ${resource.name}?`)) return;
      const entry = resource.kind === 'texture' ? { name: resource.name, type: resource.category } : { name: resource.name };
      deleteResource(session.modid, resource.kind, entry, session.folder);
    });
    if (resource.kind === 'texture') {
      card.addEventListener('click', () => completeTextureSelection(resource, session));
    }
    return card;
  }

  function completeTextureSelection(resource, session) {
    const pending = textureSelectCallbacks.get(resource.category) ?? textureSelectCallbacks.get(ANY_CATEGORY)
      ?? textureSelectCallbacks.get('block');
    if (!pending) return;
    const deliver = pending.session === session && projectSessionCurrent(session);
    endTextureSelection();
    closeView();
    if (deliver) {
      try {
        pending.callback(resource.name, resource.path);
      } catch (err) {
        console.error('[resources] the texture field did not take the texture:', err);
      }
    }
  }

  // Thumbnails of the cards near view: each path read at most once per
  // opening of the view (a tab click or a card scrolled back into view takes
  // the answer kept), at most THUMBNAIL_READS_AT_ONCE at the engine at a
  // time, and a card that leaves view before its turn is not read.
  function thumbnailReader() {
    const kept = new Map();
    const waiting = new Map();
    const queue = [];
    const readingPaths = new Set();
    let reading = 0;
    let opening = 0;
    const near = typeof IntersectionObserver === 'function'
      ? new IntersectionObserver((entries) => {
        for (const entry of entries) {
          const job = waiting.get(entry.target);
          if (!job) {
            near.unobserve(entry.target);
          } else if (entry.isIntersecting && !job.queued && !job.started) {
            job.queued = true;
            queue.push(job);
          } else if (!entry.isIntersecting && job.queued && !job.started) {
            job.queued = false;
            queue.splice(queue.indexOf(job), 1);
          }
        }
        pump();
      }, { root: grid, rootMargin: THUMBNAIL_MARGIN })
      : null;

    function show(box, source) {
      if (!source) {
        box.replaceChildren(glyph('picture'));
        return;
      }
      const image = el('img', 'resource-thumb');
      image.alt = '';
      image.draggable = false;
      image.addEventListener('error', () => box.replaceChildren(glyph('picture')), { once: true });
      image.src = source;
      box.replaceChildren(image);
    }
    function settle(job) {
      waiting.delete(job.box);
      near?.unobserve(job.box);
    }
    async function read(job) {
      reading += 1;
      readingPaths.add(job.path);
      job.started = true;
      page.beginSlotLoading(job.box);
      let source = null;
      let current = projectSessionCurrent(job.session);
      try {
        if (current) {
          const answer = await invoke('read_resource_file', sessionArgs(job.session, { path: job.path }));
          current = projectSessionCurrent(job.session);
          source = previewSource(answer);
        }
      } catch {
        source = null;
      }
      reading -= 1;
      readingPaths.delete(job.path);
      page.endSlotLoading(job.box);
      settle(job);
      if (current && job.opening === opening) {
        kept.set(job.path, source);
        show(job.box, source);
        // Cards drawn for the same file while it was read take the same answer.
        for (const other of [...waiting.values()]) {
          if (other.path !== job.path || other.started) continue;
          if (other.queued) queue.splice(queue.indexOf(other), 1);
          settle(other);
          show(other.box, source);
        }
      }
      pump();
    }
    function pump() {
      while (reading < THUMBNAIL_READS_AT_ONCE && queue.length > 0) {
        const job = queue.shift();
        job.queued = false;
        if (!job.box.isConnected || job.opening !== opening) {
          settle(job);
          continue;
        }
        if (kept.has(job.path)) {
          settle(job);
          show(job.box, kept.get(job.path));
          continue;
        }
        // The same file already on its way: this card takes its answer.
        if (readingPaths.has(job.path)) continue;
        read(job);
      }
    }
    return {
      want(path, box, session) {
        if (kept.has(path)) {
          show(box, kept.get(path));
          return;
        }
        const job = { path, box, session, opening, queued: false, started: false };
        waiting.set(box, job);
        if (near) {
          near.observe(box);
        } else {
          job.queued = true;
          queue.push(job);
          queueMicrotask(pump);
        }
      },
      // The cards are about to be drawn again: reads not yet started are dropped.
      dropQueued() {
        for (const job of queue) settle(job);
        queue.length = 0;
        for (const job of [...waiting.values()]) if (!job.started) settle(job);
      },
      forget() {
        opening += 1;
        kept.clear();
        this.dropQueued();
      },
      inFlight: () => reading,
    };
  }

  async function loadTexturePreview(path, box, session) {
    page.beginSlotLoading(box);
    const placeholder = () => box.replaceChildren(glyph('picture'));
    try {
      if (!projectSessionCurrent(session)) return;
      const answer = await invoke('read_resource_file', sessionArgs(session, { path }));
      if (!projectSessionCurrent(session)) return;
      const source = previewSource(answer);
      if (!source) {
        placeholder();
        return;
      }
      const image = el('img', 'resource-thumb');
      image.alt = '';
      image.draggable = false;
      image.addEventListener('error', placeholder, { once: true });
      image.src = source;
      box.replaceChildren(image);
    } catch {
      placeholder();
    } finally {
      page.endSlotLoading(box);
    }
  }

  // ----- imports and deletes -----

  function isOpenProject(modid, folder) {
    const session = projectSessions.current();
    if (!session || !projectSessionCurrent(session)) return null;
    return sameProjectIdentity(session, { modid, folder }) ? session : null;
  }

  async function chooseFile(filterName, extensions) {
    const dialog = window.__VELMORA__?.dialog;
    if (!dialog?.open) return '';
    const chosen = await dialog.open({ multiple: false, filters: [{ name: filterName, extensions }] });
    if (typeof chosen === 'string') return chosen;
    return typeof chosen?.path === 'string' ? chosen.path : '';
  }

  // After an import or delete: the lists again, drawn with the filter in use.
  async function redrawAfterChange(session) {
    const applied = await loadResourcesForProject(session);
    if (!applied) return false;
    await renderResources(currentResourceFilter, { session, reload: false });
    return true;
  }

  async function importTextureDialog(modid, category = 'block', folder = '') {
    const session = isOpenProject(modid, folder);
    if (!session) return;
    showStatus('');
    try {
      const path = await chooseFile('PNG Image', ['png']);
      if (!path || !projectSessionCurrent(session)) return;
      const name = baseNameWithout(path, '.png');
      await page.withLoading(wrap, 'Importing texture…', async () => {
        requireProjectSession(session);
        const answer = await invoke('import_texture', sessionArgs(session, { type: category || 'block', name, sourcePath: path }));
        requireProjectSession(session);
        if (answer && (await redrawAfterChange(session))) refreshAllDropdowns('block_models');
      });
    } catch (err) {
      reportFailure(err, 'Failed to import texture', session);
    }
  }

  async function importSoundDialog(modid, folder = '') {
    const session = isOpenProject(modid, folder);
    if (!session) return;
    showStatus('');
    try {
      const path = await chooseFile('OGG Audio', ['ogg']);
      if (!path || !projectSessionCurrent(session)) return;
      const base = baseNameWithout(path, '.ogg');
      const eventName = window.prompt('Sound event name (e.g., block.mymod.click):', `block.${session.modid}.${base}`);
      if (!eventName || !projectSessionCurrent(session)) return;
      const category = window.prompt(
        'Sound category (neutral, ambient, block, weather, hostile, music, player, record, voice):', 'neutral') || 'neutral';
      if (!projectSessionCurrent(session)) return;
      await page.withLoading(wrap, 'Importing sound…', async () => {
        requireProjectSession(session);
        const answer = await invoke('import_sound', sessionArgs(session, { name: eventName, category, sourcePath: path }));
        requireProjectSession(session);
        if (answer) await redrawAfterChange(session);
      });
    } catch (err) {
      reportFailure(err, 'Failed to import sound', session);
    }
  }

  async function importModelDialog(modid, folder = '') {
    const session = isOpenProject(modid, folder);
    if (!session) return;
    showStatus('');
    try {
      const path = await chooseFile('3D Models', ['json', 'obj', 'java', 'geo.json']);
      if (!path || !projectSessionCurrent(session)) return;
      const name = fileNameOf(path);
      await page.withLoading(wrap, 'Importing model…', async () => {
        requireProjectSession(session);
        const answer = await invoke('import_model', sessionArgs(session, { name, sourcePath: path }));
        requireProjectSession(session);
        if (answer && (await redrawAfterChange(session))) refreshAllDropdowns('block_models');
      });
    } catch (err) {
      reportFailure(err, 'Failed to import model', session);
    }
  }

  async function deleteResource(modid, kind, resource, folder = '') {
    const session = isOpenProject(modid, folder);
    if (!session) return;
    showStatus('');
    try {
      await page.withLoading(wrap, `Deleting ${kind}…`, async () => {
        requireProjectSession(session);
        if (kind === 'texture') {
          await invoke('delete_texture', sessionArgs(session, { type: resource.type || 'block', name: resource.name }));
        } else if (kind === 'sound') {
          await invoke('delete_sound', sessionArgs(session, { name: resource.name }));
        } else {
          await invoke('delete_model', sessionArgs(session, { name: resource.name }));
        }
        requireProjectSession(session);
        await redrawAfterChange(session);
      });
    } catch (err) {
      reportFailure(err, `Failed to delete ${kind}`, session);
    }
  }

  // ----- controls -----

  function drawReported(filter, session) {
    showStatus('');
    renderResources(filter, { session }).catch((err) => reportFailure(err, 'Failed to load resources', session));
  }

  $('btn-editor-resources')?.addEventListener('click', () => {
    openView();
    setActiveTab('all');
    drawReported('all', projectSessions.current());
  });
  tabs.addEventListener('click', (event) => {
    const tab = event.target instanceof Element ? event.target.closest('.resources-tab') : null;
    if (!tab) return;
    setActiveTab(tab.dataset.type);
    drawReported(tab.dataset.type, projectSessions.current());
  });
  $('btn-close-resources')?.addEventListener('click', closeView);
  modal?.addEventListener('mousedown', (event) => { if (event.target === modal) closeView(); });

  const currentOpenSession = () => {
    const session = projectSessions.current();
    return session && projectSessionCurrent(session) ? session : null;
  };

  importButton.addEventListener('click', () => {
    const session = currentOpenSession();
    if (!session) {
      window.alert('Select a project first.');
      return;
    }
    if (textureSelectCallbacks.size > 0) {
      showTextureSubtypeModal();
      return;
    }
    const tab = activeTabType();
    if (tab === 'sound') importSoundDialog(session.modid, session.folder);
    else if (tab === 'model') importModelDialog(session.modid, session.folder);
    else showImportTypeModal();
  });

  function chooseImportKind(kind) {
    const session = currentOpenSession();
    if (!session) return;
    hideImportTypeModal();
    if (kind === 'sound') importSoundDialog(session.modid, session.folder);
    else if (kind === 'model') importModelDialog(session.modid, session.folder);
    else showTextureSubtypeModal();
  }
  function chooseTextureCategory(category) {
    const session = currentOpenSession();
    if (!session) return;
    hideTextureSubtypeModal();
    importTextureDialog(session.modid, category, session.folder);
  }
  for (const [node, hide, closeId] of [
    [importTypeModal, hideImportTypeModal, 'btn-close-import-type'],
    [subtypeModal, hideTextureSubtypeModal, 'btn-close-texture-subtype'],
  ]) {
    $(closeId)?.addEventListener('click', hide);
    node?.addEventListener('mousedown', (event) => { if (event.target === node) hide(); });
  }

  function openSelection(category, callback) {
    const session = projectSessions.current();
    if (!session || !projectSessionCurrent(session)) return;
    openView();
    textureSelectCallbacks.set(category || ANY_CATEGORY, { callback, session });
    currentTextureSelectType = category || null;
    setActiveTab('texture');
    drawReported('texture', session);
  }

  // ----- session steps -----

  projects.sessionResets.add(() => {
    resourceLoadSequence += 1;
    renderResourcesSeq += 1;
    thumbnails.forget();
    endTextureSelection();
  });
  projects.viewClears.add(() => {
    cardGrid.clear();
    thumbnails.dropQueued();
    grid.replaceChildren(page.buildInlineLoader('Loading resources…'));
  });
  projects.setProjectLoader('resources', loadResourcesForProject);

  return {
    loadResourcesForProject,
    renderResources,
    importTextureDialog,
    importSoundDialog,
    importModelDialog,
    deleteResource,
    loadTexturePreview,
    resourcesLoadHost,
    showImportTypeModal,
    hideImportTypeModal,
    showTextureSubtypeModal,
    hideTextureSubtypeModal,
    // Opens the view to pick one texture of `category` (null: of any
    // category) for a form field; the callback gets the chosen texture's
    // name and path. Nothing happens without an open project.
    openTextureSelection: openSelection,
    closeResourcesView: closeView,
    currentResourceFilter: () => currentResourceFilter,
    currentTextureSelectType: () => currentTextureSelectType,
  };
}
