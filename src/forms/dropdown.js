// The list controls of the forms: drop-downs with fixed and dynamic options,
// and the shared open/close machinery that sound lists and the recipe type
// list use too. Only one list is open at a time; a click that reaches the
// document closes every list.

import { activeDropdowns, dropdownDynamicProviders } from '../base/registries.js';
import { NO_WINDOW, el } from './context.js';
import { chosenLabel, filterDropdownOptions, hasChosenValue, optionList } from './values.js';

const openLists = new Set();

export function closeAllDropdowns() {
  for (const list of Array.from(openLists)) list.close();
}

if (typeof document !== 'undefined') document.addEventListener('click', () => closeAllDropdowns());

const stop = (event) => event.stopPropagation();

// A holder with a trigger and a list that opens above it (or below, when the
// scrolling form has no room above). `draw(options, query)` fills `options`
// when the list opens and whenever it is redrawn while open.
export function createListControl({ searchable = false, searchPlaceholder = 'Search...', draw }) {
  const holder = el('div', 'dropdown-select-wrap');
  if (searchable) holder.classList.add('searchable');
  const trigger = el('button', 'dropdown-trigger');
  trigger.type = 'button';
  const triggerText = el('span', 'dropdown-trigger-text', 'Select...');
  const arrow = el('span', 'dropdown-arrow');
  arrow.setAttribute('aria-hidden', 'true');
  trigger.append(triggerText, arrow);
  const list = el('div', 'dropdown-list');
  let search = null;
  if (searchable) {
    search = el('input', 'dropdown-search');
    search.type = 'text';
    search.placeholder = searchPlaceholder;
    search.autocomplete = 'off';
    search.spellcheck = false;
    search.addEventListener('click', stop);
    search.addEventListener('input', () => redraw());
    list.appendChild(search);
  }
  const options = el('div', 'dropdown-options');
  list.appendChild(options);
  holder.append(trigger, list);
  list.addEventListener('click', stop);

  const control = {
    holder,
    trigger,
    isOpen: () => holder.classList.contains('open'),
    setTriggerText(text) { triggerText.textContent = text; },
    redraw,
    open() {
      closeAllDropdowns();
      holder.classList.add('open');
      openLists.add(control);
      redraw();
      placeList();
      search?.focus();
    },
    close() {
      holder.classList.remove('open', 'opens-below');
      openLists.delete(control);
      if (search) search.value = '';
      redraw();
    },
  };

  // Rows exist only while the list is open: a form holds dozens of lists of
  // hundreds of sounds or items each, and building them all when the form
  // is drawn made opening a window slow. The trigger carries the chosen
  // value's text meanwhile.
  function redraw() {
    options.replaceChildren();
    if (control.isOpen()) draw(options, search ? search.value : '', control);
  }

  function placeList() {
    const scroller = holder.closest('.subwindow-body') ?? holder.closest('.inputs-grid') ?? document.body;
    const room = holder.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
    holder.classList.toggle('opens-below', room < Math.min(280, list.scrollHeight || 280) + 12);
  }

  trigger.addEventListener('click', (event) => {
    event.stopPropagation();
    if (control.isOpen()) control.close();
    else control.open();
  });
  return control;
}

export function listRow(text, { chosen = false, inert = false, badge = null } = {}) {
  const row = el('div', inert ? 'dropdown-empty' : 'dropdown-option');
  row.appendChild(el('span', 'dropdown-option-label', text));
  if (badge) row.appendChild(el('span', 'dropdown-badge', badge));
  if (chosen) row.classList.add('selected');
  return row;
}

function dynamicOptions(provider) {
  const make = provider ? dropdownDynamicProviders[provider] : null;
  if (typeof make !== 'function') return [];
  let result;
  try {
    result = make();
  } catch (error) {
    console.warn(`[forms] dropdown provider ${provider} failed:`, error);
    return [];
  }
  return optionList(Array.isArray(result) ? result : []);
}

export function renderDropdownInput(input, formWindow = NO_WINDOW) {
  const fixed = optionList(input.options);
  const provider = typeof input.dynamic === 'string' && input.dynamic !== '' ? input.dynamic : null;
  let chosen = hasChosenValue(input.default) ? String(input.default) : null;

  const control = createListControl({
    searchable: Boolean(input.searchable),
    draw(options, query) {
      const shown = filterDropdownOptions(fixed, dynamicOptions(provider), query);
      if (shown.empty) {
        options.appendChild(listRow(shown.empty, { inert: true }));
        return;
      }
      const add = (option, badge) => {
        const row = listRow(option.label, { chosen: chosen !== null && option.value === chosen, badge });
        row.addEventListener('click', (event) => {
          event.stopPropagation();
          choose(option);
        });
        options.appendChild(row);
      };
      shown.fixed.forEach((option) => add(option, null));
      if (shown.divider) options.appendChild(el('div', 'dropdown-divider'));
      shown.dynamic.forEach((option) => add(option, 'custom'));
    },
  });
  const { holder } = control;
  holder.dataset.fieldId = input.id;
  if (input.required === true) holder.dataset.required = 'true';
  if (chosen !== null) {
    holder.dataset.fieldValue = chosen;
    control.setTriggerText(chosenLabel(chosen, fixed, dynamicOptions(provider)));
  }

  function choose(option) {
    chosen = option.value;
    control.setTriggerText(option.label);
    holder.dataset.fieldValue = option.value;
    if (holder.dataset.required === 'true') formWindow.checkRequired(holder);
    control.close();
    control.redraw();
  }

  if (provider) {
    const entry = {
      dynamicProvider: provider,
      element: holder,
      update() {
        if (chosen !== null) control.setTriggerText(chosenLabel(chosen, fixed, dynamicOptions(provider)));
        control.redraw();
      },
    };
    activeDropdowns.push(entry);
    // The list holds its window's controls: it leaves with the window, not
    // at the next element reload.
    formWindow.disposables?.add(() => {
      const at = activeDropdowns.indexOf(entry);
      if (at !== -1) activeDropdowns.splice(at, 1);
      control.close();
    });
  }
  control.redraw();
  return withDescription(input, holder, { emptyLine: true });
}

// The help text above a control; the drop-down keeps an empty line in its
// place so that cards in a row line up.
export function withDescription(input, control, { emptyLine = false } = {}) {
  const wrap = document.createDocumentFragment();
  const text = typeof input.description === 'string' ? input.description : '';
  if (text !== '' || emptyLine) wrap.appendChild(el('div', 'input-description', text || '\u00a0'));
  wrap.appendChild(control);
  return wrap;
}
