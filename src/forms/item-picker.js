// The item vocabulary (the project's own items, then the game's), the one
// item picker of the page, and the item selector input.
//
// The picker reads the vocabulary once per opening (a project's own items
// can number thousands) and searches it on each key; of the matches, only
// the rows in view and a margin are in the page. Cells are built once per
// entry and reused.

import { getProjectItemsDropdown } from '../base/registries.js';
import { NO_WINDOW, el } from './context.js';
import { fetchJsonAsset } from '../base/json-text.js';
import { itemSearchIndex, itemStartText } from './values.js';
import { virtualGrid } from '../base/virtual-grid.js';

let gameItems = null;

function loadGameItems() {
  if (!gameItems) {
    gameItems = fetchJsonAsset('element-configs/items.json')
      .then((list) => (Array.isArray(list) ? list.filter((entry) => entry && typeof entry.value === 'string') : []))
      .catch((error) => {
        console.error('Failed to load items list:', error);
        return [];
      });
  }
  return gameItems;
}

// "Clear caches" in the settings: the next picker reads items.json again.
export function forgetSharedItemsCache() {
  gameItems = null;
}

export async function loadSharedItemsList() {
  let own = [];
  try {
    const listed = getProjectItemsDropdown();
    if (Array.isArray(listed)) own = listed.filter((entry) => entry && typeof entry.value === 'string');
  } catch (error) {
    console.warn('[forms] project items could not be listed:', error);
  }
  return [...own, ...(await loadGameItems())];
}

export function itemIcon(entry, className) {
  const image = el('img', className);
  image.alt = '';
  image.draggable = false;
  image.decoding = 'async';
  image.loading = 'lazy';
  const icon = typeof entry?.icon === 'string' ? entry.icon : '';
  // Element-type drawings are black line art; they are tinted like the
  // rest of the page's type icons.
  if (/\.svg$/i.test(icon)) image.classList.add('item-icon-type');
  if (icon !== '') image.src = icon;
  else image.classList.add('icon-missing');
  image.addEventListener('error', () => image.classList.add('icon-missing'));
  return image;
}

// ----- the picker -----

const picker = {
  modal: null, grid: null, cellGrid: null, search: null, filters: [], callback: null, filter: 'all', sequence: 0, searchIndex: null,
};
const CELL_ROW_PX = 84;
// One row of cells above and below the view: enough for Tab to reach the
// next row, and each key lays out and paints only what it must.
const MARGIN_ROWS = 1;
const cells = new Map();

// ----- tinted bitmaps of the element-type drawings -----
//
// A cell's element-type drawing shown as SVG under the tint filter is a
// document of its own, painted again (and filtered again) in every frame
// that shows the cell, and a key of the search shows dozens at once. Each
// drawing is drawn once, tinted by the same filter, into a bitmap of the
// icon's size in device pixels, and the cells show that: the same pixels.
// Until it is drawn, and wherever it cannot be (no canvas filter, a
// drawing that fails to load), cells show the SVG under the filter.
const ICON_PX = 32;
// icon -> { url: the bitmap's data URL, or null while drawn or when it cannot be; waiting: images to switch }
let tinted = new Map();
let tintFilter = null;
// Device pixels per CSS pixel of the icons the bitmaps were drawn for:
// the screen's ratio times the interface scale (a zoom of the body).
let tintScale = 0;

function readTintFilter() {
  if (tintFilter !== null || !picker.modal) return tintFilter ?? '';
  const probe = el('img', 'item-cell-icon item-icon-type');
  picker.modal.appendChild(probe);
  tintFilter = getComputedStyle(probe).filter;
  probe.remove();
  if (tintFilter === 'none') tintFilter = '';
  return tintFilter;
}

async function drawTinted(icon, filter, size) {
  const image = new Image();
  image.src = icon;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = size;
  canvas.height = size;
  const context = canvas.getContext('2d');
  if (!context || typeof context.filter !== 'string') return null;
  context.filter = filter;
  // The filter was taken up only if the context reads it back.
  if (context.filter === 'none') return null;
  context.drawImage(image, 0, 0, size, size);
  return canvas.toDataURL('image/png');
}

function showTinted(image, url) {
  if (!image.classList.contains('item-icon-type') || image.classList.contains('icon-missing')) return;
  image.classList.replace('item-icon-type', 'item-icon-tinted');
  image.src = url;
}

function tintIcon(image, icon) {
  let bitmap = tinted.get(icon);
  if (bitmap?.url) {
    showTinted(image, bitmap.url);
    return;
  }
  if (bitmap) {
    bitmap.waiting?.add(image);
    return;
  }
  const filter = readTintFilter();
  bitmap = { url: null, waiting: filter ? new Set([image]) : null };
  tinted.set(icon, bitmap);
  if (!filter) return;
  const drawnFor = tinted;
  drawTinted(icon, filter, Math.max(1, Math.round(ICON_PX * tintScale)))
    // A drawing that fails to decode stays the SVG under the filter, which
    // shows it as missing the way every other icon does.
    .catch(() => null)
    .then((url) => {
      if (drawnFor !== tinted) return;
      bitmap.url = url;
      if (url) for (const waiting of bitmap.waiting) showTinted(waiting, url);
    })
    .finally(() => { bitmap.waiting = null; });
}

// At a new scale the bitmaps are drawn again, and the cells built so far
// show the SVG until theirs is ready.
function matchTintScale() {
  const scale = (window.devicePixelRatio || 1) * (parseFloat(getComputedStyle(document.body).zoom) || 1);
  if (scale === tintScale) return;
  tintScale = scale;
  tinted = new Map();
  for (const cell of cells.values()) {
    const image = cell.querySelector('.item-cell-icon');
    if (!image || image.classList.contains('icon-missing')) continue;
    if (image.classList.replace('item-icon-tinted', 'item-icon-type')) image.src = cell.itemEntry.icon;
    if (image.classList.contains('item-icon-type')) tintIcon(image, cell.itemEntry.icon);
  }
}

function cellFor(entry) {
  const key = `${entry.type}\u0000${entry.value}\u0000${entry.label}\u0000${entry.icon}`;
  let cell = cells.get(key);
  if (!cell) {
    cell = el('button', 'item-cell');
    cell.type = 'button';
    cell.title = String(entry.label ?? entry.value);
    const icon = itemIcon(entry, 'item-cell-icon');
    if (icon.classList.contains('item-icon-type')) tintIcon(icon, entry.icon);
    cell.append(icon, el('span', 'item-cell-label', entry.label ?? entry.value));
    cell.itemEntry = entry;
    cells.set(key, cell);
  }
  return cell;
}

// While open the picker carries `item-selector-backdrop`, the mark by which
// the page's Escape handler closes item selectors (by taking them out of
// the page; the next opening puts the one picker back).
function closePicker() {
  picker.modal?.classList.remove('active', 'item-selector-backdrop');
  picker.callback = null;
}

function buildPicker() {
  const modal = el('div', 'modal-backdrop item-selector-modal');
  modal.id = 'item-selector-modal';
  const dialog = el('div', 'item-selector-dialog');
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-label', 'Select Item');
  const header = el('div', 'item-selector-header');
  const close = el('button', 'item-selector-close', '×');
  close.type = 'button';
  close.title = 'Close';
  header.append(el('h2', 'item-selector-title', 'Select Item'), close);
  const search = el('input', 'text-input item-selector-search');
  search.type = 'text';
  search.placeholder = 'Search items...';
  search.autocomplete = 'off';
  search.spellcheck = false;
  const filters = el('div', 'item-selector-filters');
  picker.filters = [['all', 'All'], ['block', 'Blocks'], ['item', 'Items']].map(([filter, text]) => {
    const button = el('button', 'item-filter', text);
    button.type = 'button';
    button.dataset.filter = filter;
    button.addEventListener('click', () => {
      setFilter(filter);
      drawPicker(filter, search.value);
    });
    filters.appendChild(button);
    return button;
  });
  const grid = el('div', 'item-selector-grid');
  grid.addEventListener('click', (event) => {
    const cell = event.target.closest('.item-cell');
    if (!cell || !grid.contains(cell)) return;
    const callback = picker.callback;
    closePicker();
    if (callback) callback(cell.itemEntry);
  });
  dialog.append(header, search, filters, grid);
  modal.appendChild(dialog);
  close.addEventListener('click', closePicker);
  modal.addEventListener('mousedown', (event) => {
    if (event.target === modal) closePicker();
  });
  search.addEventListener('input', () => drawPicker(picker.filter, search.value));
  document.body.appendChild(modal);
  const cellGrid = virtualGrid(grid, { build: (entry) => cellFor(entry), rowHeight: CELL_ROW_PX, marginRows: MARGIN_ROWS });
  Object.assign(picker, { modal, grid, search, cellGrid });
}

function setFilter(filter) {
  picker.filter = filter;
  for (const button of picker.filters) button.classList.toggle('active', button.dataset.filter === filter);
}

async function drawPicker(filter, query) {
  const sequence = ++picker.sequence;
  const search = await picker.searchIndex;
  // A drawing overtaken by a newer one while the list was on its way draws nothing.
  if (sequence !== picker.sequence) return;
  const shown = search(filter, query);
  picker.cellGrid.clear();
  if (shown.length === 0) {
    picker.grid.replaceChildren(el('div', 'item-selector-empty', 'No items found'));
    return;
  }
  picker.grid.replaceChildren();
  picker.cellGrid.show(shown);
}

export function isItemSelectorOpen() {
  return Boolean(picker.modal?.isConnected && picker.modal.classList.contains('active'));
}

export function closeSharedItemSelector() {
  closePicker();
}

export function openSharedItemSelector(callback) {
  if (!picker.modal) buildPicker();
  if (!picker.modal.isConnected) document.body.appendChild(picker.modal);
  picker.callback = typeof callback === 'function' ? callback : null;
  picker.modal.classList.add('active', 'item-selector-backdrop');
  matchTintScale();
  picker.search.value = '';
  setFilter('all');
  picker.searchIndex = loadSharedItemsList().then(itemSearchIndex);
  drawPicker('all', '');
  setTimeout(() => picker.search.focus(), 0);
}

// ----- the item selector input -----

export function fillItemSlot(slot, entry, { iconClass = 'item-selector-icon', labelClass = 'item-selector-label' } = {}) {
  slot.itemEntry = entry;
  slot.classList.add('has-item');
  slot.dataset.fieldValue = entry.value;
  const content = [];
  if (entry.icon) content.push(itemIcon(entry, iconClass));
  content.push(el('span', labelClass, entry.label ?? entry.value));
  slot.replaceChildren(...content);
}

export function renderItemSelectorInput(input, formWindow = NO_WINDOW) {
  const wrap = document.createDocumentFragment();
  if (typeof input.description === 'string' && input.description !== '') {
    wrap.appendChild(el('div', 'input-description', input.description));
  }
  const slot = el('div', 'item-selector-slot');
  slot.tabIndex = 0;
  slot.dataset.fieldId = input.id;
  slot.dataset.fieldText = '';
  if (input.required === true) slot.dataset.required = 'true';
  const showPlaceholder = () => slot.replaceChildren(el('span', 'item-selector-placeholder', 'Click to select item...'));
  showPlaceholder();
  wrap.appendChild(slot);

  const fill = (entry) => {
    fillItemSlot(slot, entry);
    if (slot.dataset.required === 'true') formWindow.checkRequired(slot);
  };
  const startText = itemStartText(input.default);
  let touched = false;
  if (startText !== '') {
    // Held as text at once, so a save before the list arrives keeps it.
    fill({ value: startText, label: startText });
    loadSharedItemsList().then((items) => {
      if (touched) return;
      const match = items.find((entry) => entry.value === startText);
      if (match) fill(match);
    });
  }
  const open = () => openSharedItemSelector((entry) => {
    touched = true;
    fill(entry);
  });
  slot.addEventListener('click', open);
  slot.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  });
  slot.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    touched = true;
    slot.itemEntry = null;
    slot.classList.remove('has-item');
    delete slot.dataset.fieldValue;
    showPlaceholder();
    if (slot.dataset.required === 'true') formWindow.checkRequired(slot);
  });
  return wrap;
}
