// The resources view's pure part: reading the engine's answers, the names of
// chosen files, the cards a tab shows and the texture selection a card
// completes. Names, paths and categories come from the workspace as text.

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

// The cards of one tab (`filter`: all, texture, model or sound) from the
// registry's lists, textures first. While a form field waits for a texture of
// one category (`selectType`), only that category's textures are shown.
export function resourceCards({ textures, models, sounds }, filter, selectType = null) {
  const cards = [];
  if (filter === 'all' || filter === 'texture') {
    for (const texture of textures) {
      if (selectType && texture.type !== selectType) continue;
      cards.push({ kind: 'texture', name: texture.name, category: texture.type, path: texture.path });
    }
  }
  if (filter === 'all' || filter === 'model') {
    for (const model of models) cards.push({ kind: 'model', name: model.label || model.value, path: model.path });
  }
  if (filter === 'all' || filter === 'sound') {
    for (const sound of sounds) cards.push({ kind: 'sound', name: sound.name });
  }
  return cards;
}

// The key of a pending selection that takes a texture of any category.
export const ANY_CATEGORY = '*';

// The pending selection a click on a texture of `category` completes: the
// one waiting for that category, else one for any category, else one for
// blocks; undefined when none waits.
export function pendingSelectionFor(selections, category) {
  return selections.get(category) ?? selections.get(ANY_CATEGORY) ?? selections.get('block');
}
