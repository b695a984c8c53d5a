// The project's elements as cards on a desktop-like grid behind the
// windows, arranged by dragging (a card dropped on another swaps with it)
// and stored per workspace; and the two modals that add an element: the
// kind cards with their search, and the choice of how to make it.
import { projectSessionCurrent, projectSessions } from '../base/project-session.js';
import { closeModal, invoke, openModal } from '../base/shell.js';
import { FALLBACK_ELEMENT_ICON, MOD_ELEMENTS, findModElementByType, toBackendType } from '../base/element-types.js';
import {
  GRID,
  colRowFromPos,
  copyLayout,
  gridCapacity,
  layoutAfterDrop,
  parseLayoutText,
  placeNewNames,
  posFor,
  reflowLayout,
  reflowSteps,
  serializeLayout,
} from './layout.js';
import { elementRegistry } from '../base/registries.js';
import { createSubWindow, updateEmptyState } from '../element/windows.js';
import { el as node, iconImage } from '../base/dom.js';

// The projects area, handed over by installCards.
let projects = null;

const RESIZE_SETTLE_MS = 100;
// A reflow after a resize runs in tasks of about this length, pausing to
// look at the clock after every REFLOW_STRIDE cards.
const REFLOW_SLICE_MS = 8;
const REFLOW_STRIDE = 250;
const SEARCH_FOCUS_DELAY_MS = 100;
const GRID_ID = 'element-cards-grid';

// Saved arrangement (what the file holds) and the one on screen.
let elementsLayout = new Map();
let displayLayout = new Map();
let dragState = null;
let resizeTimer = null;
const gridObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(() => onGridResize()) : null;

const gridElement = () => document.getElementById(GRID_ID);

function currentCapacity() {
  const grid = gridElement();
  const main = document.getElementById('editor-main');
  return gridCapacity(grid ? grid.clientWidth : (main?.clientWidth ?? 0));
}

// ----- the layout file -----

// The file's text, '' when there is none or it cannot be read. It is read
// into cells once the grid is in the page: a list of names is laid out for
// the number of columns the grid has then.
export async function loadElementsLayout(folder) {
  if (!folder) return '';
  try {
    const text = await invoke('load_elements_layout', { folder });
    return typeof text === 'string' ? text : '';
  } catch (err) {
    console.warn('[cards] the card layout could not be read:', err);
    return '';
  }
}

function saveElementsLayout(folder, layout) {
  if (!folder) return;
  invoke('save_elements_layout', { folder, layout: serializeLayout(layout) })
    .then(() => showLayoutNotice(''))
    .catch((err) => {
      console.error('Failed to save layout:', err);
      const reason = typeof err === 'string' && err !== '' ? err : 'no reason given';
      showLayoutNotice(`The new card positions could not be saved: ${reason}. They apply until the project is closed.`);
    });
}

// A drag whose layout was not written says so over the grid, where the card
// was dropped; the next save that works takes the notice away.
function showLayoutNotice(text) {
  const main = document.getElementById('editor-main');
  let notice = document.getElementById('element-layout-notice');
  if (!text) {
    if (notice) notice.hidden = true;
    return;
  }
  if (!main) return;
  if (!notice) {
    notice = node('div', 'element-layout-notice');
    notice.id = 'element-layout-notice';
    notice.setAttribute('role', 'alert');
    notice.addEventListener('click', () => { notice.hidden = true; });
    main.append(notice);
  }
  notice.textContent = text;
  notice.hidden = false;
}

// ----- compatibility with the project's build targets -----

function missingTargets(backendType) {
  const coverage = projects.elementTypeCoverage?.(backendType);
  return coverage?.targets?.length > 1 ? coverage.unsupportedBy : [];
}

function compatibilityBadge(backendType) {
  const missing = missingTargets(backendType);
  if (missing.length === 0) return null;
  const badge = node('span', 'element-compat-badge', '!');
  badge.title = `not available on ${projects.generatorLabelList(missing)}`;
  return badge;
}

// ----- the card grid -----
//
// Only the cards of the rows in view, and of a margin of rows around them,
// are in the page: a project of thousands of elements would otherwise make
// every scroll, relayout and drag move touch all of them. The layouts hold
// every element; a card is built when its row comes near the view and
// removed when it leaves. The cards in the page stand in registry order.

const ROW_PITCH = GRID.CELL_H + GRID.GAP_Y;
const MARGIN_ROWS = 2;

// The drawn grid: the elements by name with their registry order, the cell
// index of `displayLayout` (cell key to name, names by row) and the cards
// in the page by name.
let view = null;

function placeCard(card, cell) {
  const { left, top } = posFor(cell.col, cell.row);
  card.style.left = `${left}px`;
  card.style.top = `${top}px`;
}

// Cells of the index by number: a shown cell's column is below the
// capacity, far below this pitch, and numbers cost no text per card.
const INDEX_ROW_PITCH = 65536;
const cellNumber = (col, row) => row * INDEX_ROW_PITCH + col;

function indexDisplayLayout() {
  if (!view) return;
  const rows = new Map();
  const occupants = new Map();
  let lastRow = 0;
  for (const [name, cell] of displayLayout) {
    const names = rows.get(cell.row);
    if (names) names.push(name);
    else rows.set(cell.row, [name]);
    if (cell.row > lastRow) lastRow = cell.row;
    occupants.set(cellNumber(cell.col, cell.row), name);
  }
  view.occupants = occupants;
  view.rows = rows;
  view.lastRow = lastRow;
  view.range = null;
}

function sizeGrid(grid) {
  const height = posFor(0, view ? view.lastRow : 0).top + GRID.CELL_H + GRID.OFFSET_Y;
  const sizer = grid.querySelector('.element-grid-sizer');
  if (sizer) sizer.style.height = `${height}px`;
  const lines = grid.querySelector('.element-grid-lines');
  if (lines) lines.style.height = `${height}px`;
}

// The rows in view and `margin` rows around them.
function rowsInView(grid, margin = MARGIN_ROWS) {
  const top = grid.scrollTop - GRID.OFFSET_Y;
  const first = Math.max(0, Math.floor(top / ROW_PITCH) - margin);
  const last = Math.floor((top + Math.max(grid.clientHeight, ROW_PITCH)) / ROW_PITCH) + margin;
  return { first, last };
}

// Puts the cards of the rows in view into the page and takes out those that
// left; the card being dragged stays wherever it is. `rows`: the rows in
// view, when read before the cards were moved.
function drawCardsInView(force = false, rows = null) {
  if (!view) return;
  const { grid, cards, elements } = view;
  const range = rows ?? rowsInView(grid);
  if (!force && view.range && view.range.first === range.first && view.range.last === range.last) return;
  view.range = range;
  const wanted = new Set();
  for (let row = range.first; row <= Math.min(range.last, view.lastRow); row += 1) {
    for (const name of view.rows.get(row) ?? []) wanted.add(name);
  }
  const held = dragState?.card ?? null;
  for (const [name, card] of cards) {
    if (wanted.has(name) || card === held) continue;
    if (view.over === name) view.over = null;
    card.remove();
    cards.delete(name);
  }
  const added = [];
  for (const name of wanted) {
    if (cards.has(name)) continue;
    const entry = elements.get(name);
    if (!entry) continue;
    const card = buildElementCard(entry.element);
    placeCard(card, displayLayout.get(name));
    cards.set(name, card);
    added.push(entry);
  }
  if (added.length === 0) return;
  // Each new card goes before the first card in the page that comes later in
  // the registry; the cards already there are not moved, so their glides go on.
  added.sort((a, b) => a.order - b.order);
  const fresh = new Set(added);
  const present = [];
  for (const [name, card] of cards) {
    const entry = elements.get(name);
    if (!fresh.has(entry)) present.push({ order: entry.order, card });
  }
  present.sort((a, b) => a.order - b.order);
  let at = 0;
  for (const entry of added) {
    while (at < present.length && present[at].order < entry.order) at += 1;
    grid.insertBefore(cards.get(entry.element.name), present[at]?.card ?? null);
  }
}

// The rows in view are read before any card moves: read after, they would
// make the browser restyle and lay out the moved cards there and then, in
// the same task as the reflow's last step, instead of in the next frame.
function applyCardPositions() {
  const grid = gridElement();
  if (!grid || !view || view.grid !== grid) return;
  const range = rowsInView(grid);
  indexDisplayLayout();
  for (const [name, card] of view.cards) {
    const cell = displayLayout.get(name);
    if (cell && card !== dragState?.card) placeCard(card, cell);
  }
  sizeGrid(grid);
  drawCardsInView(true, range);
}

// The capacity `displayLayout` was reflowed for: a resize that keeps the
// number of columns (the first notice of every grid, a window dragged
// wider by a few pixels) has nothing to reflow.
let displayCapacity = 0;

function reflowDisplayLayout() {
  displayCapacity = currentCapacity();
  displayLayout = reflowLayout(elementsLayout, displayCapacity);
}

function buildElementCard(element) {
  const kind = findModElementByType(element.type, element.subtype);
  const card = node('div', 'element-card-item');
  card.dataset.name = element.name;
  const iconBox = node('div', 'element-card-icon');
  iconBox.append(iconImage(kind?.icon ?? FALLBACK_ELEMENT_ICON, 'element-type-icon'));
  const badge = compatibilityBadge(element.type);
  if (badge) iconBox.append(badge);
  const name = node('div', 'element-card-name', element.name);
  name.title = element.name;
  const typeLabel = node('div', 'element-card-type', element.subtype || kind?.name || element.type);
  card.append(iconBox, name, typeLabel);
  card.addEventListener('click', () => onCardClick(card, element));
  card.addEventListener('mousedown', (event) => {
    if (event.button === 0) pressCard(event, card, element, event.clientX, event.clientY);
  });
  card.addEventListener('touchstart', (event) => {
    const touch = event.touches[0];
    if (touch) pressCard(event, card, element, touch.clientX, touch.clientY, true);
  }, { passive: false });
  return card;
}

// `layoutText`: the layout file's text, when it was read already.
export async function renderElementCardsGrid(session, layoutText) {
  const project = session ?? projectSessions.current();
  const main = document.getElementById('editor-main');
  const workspace = document.getElementById('window-workspace');
  if (!main || !workspace || !projectSessionCurrent(project)) return;
  const text = layoutText ?? await loadElementsLayout(project.folder);
  if (!projectSessionCurrent(project)) return;

  gridElement()?.remove();
  view = null;
  reflowJob = null;
  updateEmptyState();
  if (elementRegistry.length === 0) return;

  const grid = node('div', 'element-cards-grid');
  grid.id = GRID_ID;
  grid.append(node('div', 'element-grid-sizer'), node('div', 'element-grid-lines'));
  // In the page before the file is read and reflowed, so the capacity is
  // measured on the grid itself.
  main.insertBefore(grid, main.firstChild);
  const names = new Set(elementRegistry.map((el) => el.name));
  const saved = parseLayoutText(text, currentCapacity());
  elementsLayout = new Map([...saved].filter(([name]) => names.has(name)));
  reflowDisplayLayout();
  // Cells given here stay in the page's copy until the next drop writes them.
  for (const [name, cell] of placeNewNames(displayLayout, elementRegistry.map((el) => el.name), displayCapacity)) {
    elementsLayout.set(name, { ...cell });
    displayLayout.set(name, { ...cell });
  }
  const elements = new Map();
  elementRegistry.forEach((element, order) => {
    if (!elements.has(element.name)) elements.set(element.name, { element, order });
  });
  view = { grid, elements, cards: new Map(), occupants: new Map(), rows: new Map(), lastRow: 0, range: null, over: null };
  indexDisplayLayout();
  sizeGrid(grid);
  // The cards in view come first; the margin's rows, out of sight until a
  // scroll, are added once the first frame with the cards is painted.
  drawCardsInView(true, rowsInView(grid, 0));
  const drawn = view;
  requestAnimationFrame(() => setTimeout(() => {
    if (view === drawn) drawCardsInView();
  }, 0));
  grid.addEventListener('scroll', () => drawCardsInView());
  gridObserver?.disconnect();
  gridObserver?.observe(grid);
}

export function clearCardGrid() {
  elementsLayout = new Map();
  displayLayout = new Map();
  displayCapacity = 0;
  reflowJob = null;
  dragState = null;
  view = null;
  gridObserver?.disconnect();
  gridElement()?.remove();
}

function onCardClick(card, element) {
  if (card.dataset.dragged === 'true') {
    delete card.dataset.dragged;
    return;
  }
  const kind = findModElementByType(element.type, element.subtype);
  if (kind) createSubWindow(kind, element);
}

// ----- dragging -----
//
// A move touches the dragged card, the ghost when the cell under the pointer
// changes, and the highlight of the card on that cell: the grid's place on
// the page, its capacity and the cell index are taken at the press.

function pointerInGrid(state, clientX, clientY) {
  const { grid, gridRect } = state;
  return { x: clientX - gridRect.left + grid.scrollLeft, y: clientY - gridRect.top + grid.scrollTop };
}

function pressCard(event, card, element, clientX, clientY, touch = false) {
  const grid = gridElement();
  if (!grid) return;
  const cell = displayLayout.get(element.name) ?? { col: 0, row: 0 };
  const rect = card.getBoundingClientRect();
  endDrag(false);
  dragState = {
    card,
    el: element,
    origCol: cell.col,
    origRow: cell.row,
    started: false,
    moved: false,
    grid,
    lastCol: cell.col,
    lastRow: cell.row,
    offsetX: clientX - rect.left,
    offsetY: clientY - rect.top,
    ghost: null,
    touch,
    gridRect: grid.getBoundingClientRect(),
    capacity: currentCapacity(),
  };
  card.classList.add('dragging-source');
  delete card.dataset.dragged;
  if (touch) {
    document.addEventListener('touchmove', onTouchMove, { passive: false });
    document.addEventListener('touchend', onTouchEnd);
    document.addEventListener('touchcancel', onTouchEnd);
  } else {
    document.addEventListener('mousemove', onMouseMove);
    document.addEventListener('mouseup', onMouseUp);
  }
  event.preventDefault();
}

function moveGhost(ghost, cell) {
  const { left, top } = posFor(cell.col, cell.row);
  ghost.style.left = `${left}px`;
  ghost.style.top = `${top}px`;
}

// The highlight goes to the card shown on the target cell, other than the
// dragged one; only the card losing it and the card gaining it change.
function highlightOccupant(name) {
  if (!view || view.over === name) return;
  if (view.over !== null) view.cards.get(view.over)?.classList.remove('drag-over');
  view.over = name;
  if (name !== null) view.cards.get(name)?.classList.add('drag-over');
}

function dragTo(clientX, clientY) {
  const state = dragState;
  if (!state) return;
  const { grid, card } = state;
  if (!state.started) {
    state.started = true;
    card.classList.add('dragging');
    const ghost = node('div', 'element-ghost', state.el.name);
    ghost.style.transition = 'none';
    moveGhost(ghost, { col: state.origCol, row: state.origRow });
    grid.append(ghost);
    // Let the first placement land before the glide comes back on.
    void ghost.offsetWidth;
    ghost.style.transition = '';
    state.ghost = ghost;
    grid.querySelector('.element-grid-lines')?.classList.add('visible');
  }
  state.moved = true;
  card.dataset.dragged = 'true';
  const point = pointerInGrid(state, clientX, clientY);
  card.style.left = `${point.x - state.offsetX}px`;
  card.style.top = `${point.y - state.offsetY}px`;
  const target = colRowFromPos(point.x, point.y, state.capacity);
  if (target.col !== state.lastCol || target.row !== state.lastRow) {
    state.lastCol = target.col;
    state.lastRow = target.row;
    moveGhost(state.ghost, target);
  }
  const occupant = view?.occupants.get(cellNumber(target.col, target.row));
  highlightOccupant(occupant !== undefined && occupant !== state.el.name ? occupant : null);
}

function endDrag(drop) {
  const state = dragState;
  if (!state) return;
  document.removeEventListener('mousemove', onMouseMove);
  document.removeEventListener('mouseup', onMouseUp);
  document.removeEventListener('touchmove', onTouchMove);
  document.removeEventListener('touchend', onTouchEnd);
  document.removeEventListener('touchcancel', onTouchEnd);
  dragState = null;
  state.card.classList.remove('dragging', 'dragging-source');
  highlightOccupant(null);
  state.ghost?.remove();
  state.grid.querySelector('.element-grid-lines')?.classList.remove('visible');
  // A touch press sends no click of its own: a tap opens the window here.
  if (drop && state.touch && !state.moved) onCardClick(state.card, state.el);
  if (!drop || !state.moved) {
    // A card held while its row scrolled away leaves with the release.
    if (view?.grid === state.grid) drawCardsInView(true);
    return;
  }

  elementsLayout = layoutAfterDrop(displayLayout, state.el.name,
    { col: state.origCol, row: state.origRow }, { col: state.lastCol, row: state.lastRow });
  displayLayout = copyLayout(elementsLayout);
  applyCardPositions();
  // A reflow under way was for the layout before the drop: it starts again
  // from the new one.
  if (reflowJob) {
    reflowJob = null;
    onGridResize();
  }
  const session = projectSessions.current();
  if (session && projectSessionCurrent(session) && session.folder) saveElementsLayout(session.folder, elementsLayout);
  // A touch gesture sends no click to swallow.
  if (state.touch) delete state.card.dataset.dragged;
}

function onMouseMove(event) {
  dragTo(event.clientX, event.clientY);
}
function onMouseUp() {
  endDrag(true);
}
function onTouchMove(event) {
  const touch = event.touches[0];
  if (!touch) return;
  event.preventDefault();
  dragTo(touch.clientX, touch.clientY);
}
function onTouchEnd() {
  endDrag(true);
}

// Narrowing the grid wraps the columns it can no longer show; nothing is
// written, so widening it again brings the saved arrangement back. The grid's
// own width is watched, not the window's: the assistant panel's grip narrows
// it too.
//
// At thousands of cards the reflow is spread over tasks of a few
// milliseconds each, so a key or a click is not held behind it; the cards
// stay where they are until it is done, then move at once. A drop, a new
// drawing or the grid's removal meanwhile drops it.
function onGridResize() {
  if (!gridElement()) return;
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => {
    resizeTimer = null;
    if (!gridElement() || currentCapacity() === displayCapacity) return;
    reflowInSlices(currentCapacity());
  }, RESIZE_SETTLE_MS);
}

let reflowJob = null;

function* reflowForCapacity(capacity) {
  const display = yield* reflowSteps(elementsLayout, capacity, REFLOW_STRIDE);
  displayCapacity = capacity;
  displayLayout = display;
  applyCardPositions();
}

function reflowInSlices(capacity) {
  const job = reflowForCapacity(capacity);
  reflowJob = job;
  const slice = () => {
    if (reflowJob !== job) return;
    const until = performance.now() + REFLOW_SLICE_MS;
    do {
      if (job.next().done) {
        reflowJob = null;
        return;
      }
    } while (performance.now() < until);
    setTimeout(slice, 0);
  };
  slice();
}

// ----- the add-element modal and the action modal -----

let actionKind = null;

function kindCard(kind) {
  const card = node('button', 'element-card');
  card.type = 'button';
  const iconBox = node('div', 'element-card-icon');
  iconBox.append(iconImage(kind.icon, 'element-type-icon'));
  const badge = compatibilityBadge(toBackendType(kind.name));
  if (badge) iconBox.append(badge);
  const text = node('div', 'element-card-text');
  text.append(node('div', 'element-card-title', kind.name), node('div', 'element-card-desc', kind.desc));
  card.append(iconBox, text);
  card.addEventListener('click', () => {
    closeElementModal();
    openActionModal(kind);
  });
  return card;
}

export function filterElementKinds(filter) {
  const needle = String(filter ?? '').trim().toLowerCase();
  return MOD_ELEMENTS.filter((kind) => kind.name.toLowerCase().includes(needle) || kind.desc.toLowerCase().includes(needle));
}

function renderElementCards(filter) {
  const list = document.getElementById('add-element-list');
  if (!list) return;
  const kinds = filterElementKinds(filter);
  list.replaceChildren(...kinds.map(kindCard));
  if (kinds.length === 0) list.append(node('div', 'element-cards-empty', 'No element types match your search.'));
}

function openElementModal() {
  const modal = document.getElementById('add-element-modal');
  const search = document.getElementById('add-element-search');
  if (!modal) return;
  renderElementCards('');
  if (search) search.value = '';
  openModal(modal);
  setTimeout(() => search?.focus(), SEARCH_FOCUS_DELAY_MS);
}

export function closeElementModal() {
  closeModal(document.getElementById('add-element-modal'));
}

function openActionModal(kind) {
  const modal = document.getElementById('element-action-modal');
  const bodyEl = document.getElementById('element-action-body');
  if (!modal || !bodyEl || !kind) return;
  actionKind = kind;

  const summary = node('div', 'element-action-kind');
  const iconBox = node('div', 'element-card-icon');
  iconBox.append(iconImage(kind.icon, 'element-type-icon'));
  const text = node('div', 'element-action-kind-text');
  text.append(node('div', 'element-action-kind-name', kind.name), node('div', 'element-action-kind-desc', kind.desc));
  summary.append(iconBox, text);

  const warning = node('div', 'element-action-warning');
  const missing = missingTargets(toBackendType(kind.name));
  if (missing.length > 0) {
    warning.textContent = `this element is not available on ${projects.generatorLabelList(missing)} and will be skipped there`;
  } else {
    warning.classList.add('hidden');
  }

  const ai = node('div', 'element-action-choice element-action-choice--disabled');
  ai.setAttribute('aria-disabled', 'true');
  ai.append(
    node('div', 'element-action-choice-title', 'Generate with AI'),
    node('div', 'element-action-choice-desc', 'Describe what you want — AI builds it for you'),
    node('div', 'element-action-choice-note', 'Ask the assistant in the chat panel to add elements for you.'),
  );
  const manual = node('button', 'element-action-choice element-action-choice--manual');
  manual.type = 'button';
  manual.id = 'btn-add-manually';
  const manualText = node('div', 'element-action-choice-text');
  manualText.append(
    node('div', 'element-action-choice-title', 'Add Manually'),
    node('div', 'element-action-choice-desc', 'Configure all properties yourself'),
  );
  manual.append(manualText, node('span', 'element-action-arrow', '→'));
  manual.addEventListener('click', () => {
    const chosen = actionKind;
    closeActionModal();
    if (chosen) createSubWindow(chosen);
  });

  bodyEl.replaceChildren(summary, warning, ai, node('div', 'element-action-or', 'or'), manual);
  openModal(modal);
}

export function closeActionModal() {
  actionKind = null;
  closeModal(document.getElementById('element-action-modal'));
}

// Wires the toolbar's Add button and the two modals;
// called once at start. `area`: the projects area ({elementTypeCoverage(type),
// generatorLabelList(ids)}), which says on which targets a kind is missing.
export function installCards(area) {
  projects = area;
  const addModal = document.getElementById('add-element-modal');
  const actionModal = document.getElementById('element-action-modal');
  document.getElementById('btn-editor-add')?.addEventListener('click', openElementModal);
  document.getElementById('btn-close-add-element')?.addEventListener('click', closeElementModal);
  document.getElementById('btn-close-element-action')?.addEventListener('click', closeActionModal);
  document.getElementById('add-element-search')?.addEventListener('input', (event) => renderElementCards(event.target.value));
  addModal?.addEventListener('mousedown', (event) => {
    if (event.target === addModal) closeElementModal();
  });
  actionModal?.addEventListener('mousedown', (event) => {
    if (event.target === actionModal) closeActionModal();
  });
}
