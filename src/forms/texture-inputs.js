// Texture, colour and sound inputs, and the reading of a project texture
// into an image. Texture choices go through the resources view in its
// selection mode; a choice made for a project that is no longer open is
// dropped there.

import { findProjectTexture } from '../base/registries.js';
import { NO_WINDOW, el, formContext } from './context.js';
import { sessionArgs } from '../base/project-session.js';
import { fetchJsonAsset } from '../base/json-text.js';
import { createListControl, listRow, withDescription } from './dropdown.js';
import { colorStart, filterSoundOptions, hasChosenValue, textureStartName } from './values.js';

export function openTextureSelector(category, callback) {
  const forms = formContext();
  const session = forms.currentSession();
  if (!session || !forms.isCurrent(session)) return;
  Promise.resolve()
    .then(() => forms.selectTexture(category, callback, session))
    .catch((error) => forms.projectOperationFailed(error, 'Failed to load resources', session));
}

async function readResource(path, session) {
  const forms = formContext();
  const answer = await forms.invoke('read_resource_file', sessionArgs(session, { path }));
  if (!forms.isCurrent(session) || !answer || typeof answer.data !== 'string' || answer.data === '') return null;
  return `data:${answer.mime || 'image/png'};base64,${answer.data}`;
}

export async function fetchTextureDataUrl(path, session) {
  const forms = formContext();
  if (!path || !forms.isCurrent(session)) return null;
  try {
    return await readResource(path, session);
  } catch {
    return null;
  }
}

// Each image shows the texture of its newest read: a slow read of the
// starting texture must not cover the one the user has chosen since.
const imageReads = new WeakMap();

export async function loadPreviewIntoSlot(path, image, placeholder, session) {
  const forms = formContext();
  if (!path || !image || !forms.isCurrent(session)) return;
  const read = (imageReads.get(image) ?? 0) + 1;
  imageReads.set(image, read);
  const host = image.parentElement;
  forms.beginSlotLoading(host);
  try {
    const url = await readResource(path, session);
    if (url && image.isConnected && imageReads.get(image) === read) {
      image.src = url;
      image.hidden = false;
      if (placeholder) placeholder.hidden = true;
    }
  } catch {
    // An unreadable file leaves the slot as it was.
  } finally {
    forms.endSlotLoading(host);
  }
}

// The project texture a stored name stands for, while the form still wants
// it; one without a file path cannot be shown.
export async function lookUpTexture(name, session, stillWanted) {
  const forms = formContext();
  if (!forms.isCurrent(session)) return null;
  const texture = await findProjectTexture(name, {
    listTextures: () => forms.invoke('list_textures', sessionArgs(session)),
    stillWanted: () => forms.isCurrent(session) && stillWanted(),
  });
  return typeof texture?.path === 'string' && texture.path !== '' ? texture : null;
}

export function renderTextureInput(input, session, formWindow = NO_WINDOW) {
  const slot = el('div', 'texture-input-slot');
  slot.tabIndex = 0;
  slot.dataset.fieldId = input.id;
  if (input.required === true) slot.dataset.required = 'true';
  const image = el('img', 'texture-input-image');
  image.alt = '';
  image.hidden = true;
  image.draggable = false;
  const placeholder = el('div', 'texture-slot-placeholder');
  const plus = el('span', 'texture-slot-plus', '+');
  placeholder.appendChild(plus);
  slot.append(image, placeholder);

  // A texture name is text, even one made of digits.
  slot.dataset.fieldText = '';
  // Set once the user chooses a texture: the starting texture's lookup,
  // answered later, leaves the slot to the choice.
  let chosen = false;
  const name = textureStartName(input.default);
  if (name !== '') {
    slot.dataset.fieldValue = name;
    placeholder.replaceChildren(el('span', 'texture-name-badge', name));
    const forms = formContext();
    forms.beginSlotLoading(slot);
    lookUpTexture(name, session, () => slot.isConnected && !chosen)
      .then((texture) => {
        if (texture && slot.isConnected && !chosen) {
          slot.dataset.texturePath = texture.path;
          return loadPreviewIntoSlot(texture.path, image, placeholder, session);
        }
        return undefined;
      })
      // Dropped: a texture that cannot be read leaves the placeholder, as a name with no texture does.
      .catch(() => {})
      .finally(() => forms.endSlotLoading(slot));
  }

  // A field that names no category (an Item's or a Tool's texture) takes a
  // texture of any category.
  const choose = () => openTextureSelector(input.textureType || null, (chosenName, path) => {
    chosen = true;
    slot.dataset.fieldValue = chosenName;
    slot.dataset.texturePath = path ?? '';
    slot.classList.add('has-item');
    placeholder.replaceChildren(el('span', 'texture-name-badge', chosenName));
    loadPreviewIntoSlot(path, image, placeholder, formContext().currentSession());
    if (slot.dataset.required === 'true') formWindow.checkRequired(slot);
  });
  slot.addEventListener('click', choose);
  slot.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      choose();
    }
  });
  if (name !== '') slot.classList.add('has-item');
  if (slot.dataset.required === 'true') queueMicrotask(() => formWindow.checkRequired(slot));
  return withDescription(input, slot);
}

export function renderColorInput(input) {
  const start = colorStart(input.default);
  const row = el('div', 'color-input-row');
  const swatch = el('button', 'color-swatch');
  swatch.type = 'button';
  swatch.title = 'Choose colour';
  const field = el('input', 'color-input-native');
  field.type = 'color';
  field.dataset.fieldId = input.id;
  field.value = start;
  // The swatch is the control the user sees and tabs to; focus on the hidden
  // field would scroll the window to wherever the browser keeps it.
  field.tabIndex = -1;
  const label = el('span', 'color-value', field.value.toUpperCase());
  swatch.style.background = field.value;
  const show = () => {
    swatch.style.background = field.value;
    label.textContent = field.value.toUpperCase();
  };
  field.addEventListener('input', show);
  field.addEventListener('change', show);
  swatch.addEventListener('click', () => field.click());
  row.append(swatch, field, label);
  return withDescription(input, row);
}

// The game's sound events, read once for the page: the Block form alone has
// five sound inputs, and the list does not change while the page runs.
let soundsPromise = null;

export function forgetSoundVocabulary() {
  soundsPromise = null;
}

export function loadSoundVocabulary() {
  if (!soundsPromise) {
    soundsPromise = fetchJsonAsset('element-configs/sounds.json').then((list) => {
      if (!Array.isArray(list)) throw new Error('sounds.json is not a list');
      return list.filter((entry) => entry && typeof entry.value === 'string')
        .map((entry) => ({ value: entry.value, label: typeof entry.label === 'string' ? entry.label : entry.value }));
    });
    // A failed read is not kept: the next form tries again.
    soundsPromise.catch(() => { soundsPromise = null; });
  }
  return soundsPromise;
}

export function renderSoundInput(input) {
  let sounds = [];
  let chosen = hasChosenValue(input.default) ? String(input.default) : null;
  const control = createListControl({
    searchable: true,
    searchPlaceholder: 'Search sounds...',
    draw(options, query) {
      const shown = filterSoundOptions(sounds, query);
      const add = (text, value) => {
        const row = listRow(text, { chosen: (chosen ?? '') === value });
        row.addEventListener('click', (event) => {
          event.stopPropagation();
          chosen = value;
          control.setTriggerText(value === '' ? 'None' : value);
          control.holder.dataset.fieldValue = value;
          control.close();
          control.redraw();
        });
        options.appendChild(row);
      };
      if (shown.showNone) add('None', '');
      for (const sound of shown.entries) add(sound.label, sound.value);
      if (shown.empty) options.appendChild(listRow(shown.empty, { inert: true }));
    },
  });
  const { holder } = control;
  holder.classList.add('sound-select');
  holder.dataset.fieldId = input.id;
  holder.dataset.fieldText = '';
  control.setTriggerText(chosen ?? 'None');
  if (chosen !== null) holder.dataset.fieldValue = chosen;
  control.redraw();
  loadSoundVocabulary()
    .then((list) => {
      sounds = list;
      control.redraw();
    })
    .catch((error) => console.error('Failed to load sounds:', error));
  return withDescription(input, holder);
}
