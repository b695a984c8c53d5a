// What the resources view draws: its tabs, toolbar and card grid, the two
// choice dialogs of an import, and a resource's card. Names come from the
// workspace and go in as text; the glyphs are our own drawings, built as
// elements.
import { el, lineIcon } from '../base/dom.js';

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

// The view's heading line, tabs, toolbar (status line and Import) and the
// empty card grid, drawn into `body`; gives the nodes the view works with.
export function buildResourcesMarkup(modal, body) {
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
  return { tabs, wrap, status, importButton, grid };
}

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

// The choices of the import dialog (texture, sound, model) and of the texture
// category dialog, drawn into their bodies when the page has them.
export function buildImportChoices(importTypeBody, subtypeBody, { chooseKind, chooseCategory }) {
  if (importTypeBody) {
    const choices = el('div', 'import-choices');
    for (const [title, description, glyphName, kind] of IMPORT_KINDS) {
      const button = choiceButton('import-kind', glyph(glyphName, 'import-choice-glyph'), title, description);
      button.dataset.kind = kind;
      button.addEventListener('click', () => chooseKind(kind));
      choices.appendChild(button);
    }
    importTypeBody.replaceChildren(choices);
  }
  if (subtypeBody) {
    const choices = el('div', 'import-choices import-choices-grid');
    for (const [title, category, icon] of TEXTURE_CATEGORIES) {
      const image = el('img', 'element-type-icon');
      image.src = icon;
      image.alt = '';
      const button = choiceButton('texture-category', image, title);
      button.dataset.category = category;
      button.addEventListener('click', () => chooseCategory(category));
      choices.appendChild(button);
    }
    subtypeBody.replaceChildren(choices);
  }
}

// One resource's card (`resource`: a row of resourceCards). `thumbnails`
// fills a texture's picture; `remove` runs after the user confirmed the
// delete, `pick` on a click on a texture's card.
export function buildResourceCard(resource, { thumbnails, session, remove, pick }) {
  const card = el('div', `resource-card resource-${resource.kind}`);
  card.dataset.kind = resource.kind;
  const box = el('div', 'resource-icon thumbnail');
  const badge = el('span', 'resource-badge', resource.kind);
  const name = el('div', 'resource-name', resource.name);
  name.title = resource.name;
  const removeButton = el('button', 'resource-delete');
  removeButton.type = 'button';
  removeButton.title = 'Delete';
  removeButton.appendChild(glyph('trash', 'resource-delete-glyph'));
  card.append(box, badge, name, removeButton);

  if (resource.kind === 'texture' && resource.path) {
    thumbnails.want(resource.path, box, session);
  } else {
    box.appendChild(glyph(resource.kind === 'model' ? 'cube' : resource.kind === 'sound' ? 'note' : 'picture'));
  }

  removeButton.addEventListener('click', (event) => {
    event.stopPropagation();
    if (!window.confirm(`Delete ${resource.name}?`)) return;
    remove();
  });
  if (resource.kind === 'texture') card.addEventListener('click', pick);
  return card;
}
