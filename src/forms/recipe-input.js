// The recipe input: a type list, the shapeless toggle for crafting, and the
// slots of the chosen type's layout. Its value is the RecipeValue as JSON
// text, written after every change; saving turns it into the engine's
// recipe fields (recipe-fields.js).

import { el } from './context.js';
import { createListControl, listRow, withDescription } from './dropdown.js';
import { fillItemSlot, loadSharedItemsList, openSharedItemSelector } from './item-picker.js';
import { RECIPE_TYPES, recipeTypeOf } from '../base/recipe-fields.js';

function parseStart(raw) {
  if (typeof raw === 'string') {
    try {
      return JSON.parse(raw);
    } catch {
      return null;
    }
  }
  return raw && typeof raw === 'object' ? raw : null;
}

const arrow = () => el('span', 'recipe-arrow', '→');

// The slots `made` for a recipe of type `typeKey`, laid out in `layout` as
// the game shows that kind of recipe.
function arrangeSlots(layout, typeKey, made) {
  if (typeKey === 'crafting') {
    const grid = el('div', 'recipe-grid');
    grid.append(...made.slice(0, 9));
    layout.append(grid, arrow(), made[9]);
  } else if (typeKey === 'brewing') {
    const potions = el('div', 'recipe-potions');
    potions.append(made[0], made[1], made[2]);
    layout.append(potions, made[3], arrow(), made[4]);
  } else if (typeKey === 'stonecutting') {
    layout.append(made[0], arrow(), made[1]);
  } else if (typeKey === 'smithing') {
    layout.append(made[0], el('span', 'recipe-plus', '+'), made[1], arrow(), made[2]);
  } else {
    const column = el('div', 'recipe-furnace');
    column.append(made[0], made[1]);
    layout.append(column, arrow(), made[2]);
  }
}

// The stored slots that a recipe of `type` shows again, by position: an
// item by its stored text (and label, when one was stored); a locked slot,
// one past the layout or an empty one shows nothing.
export function storedSlotEntries(saved, type) {
  const restored = new Map();
  saved.forEach((slot, position) => {
    if (position >= type.slots.length || slot === null || slot === undefined) return;
    if (type.slots[position].locked) return;
    const value = typeof slot === 'object' ? slot.value : slot;
    if (value === undefined || value === null || String(value) === '') return;
    restored.set(position, { value: String(value), label: typeof slot === 'object' && slot.label ? slot.label : String(value) });
  });
  return restored;
}

export function renderRecipeInput(input) {
  const start = parseStart(input.default);
  let type = recipeTypeOf(start?.type ?? 'crafting');
  let slots = [];
  const container = el('div', 'recipe-content');
  container.dataset.fieldId = input.id;

  const typeRow = el('div', 'recipe-row');
  typeRow.appendChild(el('span', 'recipe-row-caption', 'Recipe Type'));
  const typeList = createListControl({
    draw(options) {
      for (const entry of RECIPE_TYPES) {
        const row = listRow(entry.label, { chosen: entry.key === type.key });
        row.addEventListener('click', (event) => {
          event.stopPropagation();
          chooseType(entry);
        });
        options.appendChild(row);
      }
    },
  });
  typeList.holder.classList.add('recipe-type-select');
  typeRow.appendChild(typeList.holder);

  const shapelessRow = el('label', 'toggle-row recipe-shapeless');
  const toggle = el('span', 'switch');
  const shapeless = el('input');
  shapeless.type = 'checkbox';
  shapeless.checked = Boolean(start?.shapeless);
  toggle.append(shapeless, el('span', 'switch-track'));
  shapelessRow.append(toggle, el('span', 'toggle-label', 'Is crafting shapeless?'));
  shapeless.addEventListener('change', writeValue);

  const layout = el('div', 'recipe-layout');
  container.append(typeRow, shapelessRow, layout);

  function writeValue() {
    const value = {
      type: type.key,
      shapeless: shapeless.checked,
      slots: slots.map((slot) => (slot.entry ? { value: slot.entry.value, label: slot.entry.label ?? slot.entry.value } : null)),
    };
    container.dataset.fieldValue = JSON.stringify(value);
  }

  function drawSlot(position) {
    const slot = slots[position];
    const slotType = type.slots[position];
    const shown = slotType.mirrors !== undefined ? slots[slotType.mirrors].entry : slot.entry;
    if (shown) {
      fillItemSlot(slot.element, shown, { iconClass: 'recipe-slot-icon', labelClass: 'recipe-slot-label' });
      // The value lives in the container; a slot is no field of its own.
      delete slot.element.dataset.fieldValue;
    } else {
      slot.element.classList.remove('has-item');
      const content = [el('span', 'recipe-slot-plus', '+')];
      if (slotType.caption) content.push(el('span', 'recipe-slot-caption', slotType.caption));
      slot.element.replaceChildren(...content);
    }
  }

  function setSlot(position, entry) {
    slots[position].entry = entry;
    drawSlot(position);
    type.slots.forEach((slotType, other) => { if (slotType.mirrors === position) drawSlot(other); });
    writeValue();
  }

  function makeSlot(position) {
    const slotType = type.slots[position];
    const element = el('div', 'recipe-slot');
    element.dataset.slot = String(position);
    if (slotType.locked) {
      element.classList.add('is-locked');
      element.title = slotType.mirrors !== undefined ? 'Brewed from the first potion' : 'Not part of the recipe';
    } else {
      element.tabIndex = 0;
      element.addEventListener('click', () => openSharedItemSelector((entry) => setSlot(position, entry)));
      element.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' || event.key === ' ') {
          event.preventDefault();
          openSharedItemSelector((entry) => setSlot(position, entry));
        }
      });
    }
    element.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      if (!slotType.locked) setSlot(position, null);
    });
    const wrap = el('div', 'recipe-slot-wrap');
    wrap.appendChild(element);
    slots[position] = { element, entry: null };
    drawSlot(position);
    return wrap;
  }

  function drawLayout() {
    slots = [];
    layout.replaceChildren();
    layout.dataset.recipeType = type.key;
    shapelessRow.hidden = type.key !== 'crafting';
    arrangeSlots(layout, type.key, type.slots.map((_, position) => makeSlot(position)));
    typeList.setTriggerText(type.label);
    writeValue();
  }

  let typeChanged = false;
  function chooseType(entry) {
    typeChanged = true;
    type = entry;
    typeList.close();
    typeList.redraw();
    drawLayout();
  }

  drawLayout();
  typeList.redraw();

  // Stored slots are put back at once, by their stored text, so the recipe
  // holds its stored value from the moment it is drawn (a save before the
  // item list arrives sends it back); the list only brings labels and icons
  // to the slots the user has not changed since.
  if (start && Array.isArray(start.slots)) {
    const restored = storedSlotEntries(start.slots, type);
    for (const [position, entry] of restored) setSlot(position, entry);
    if (restored.size > 0) {
      // A failed list is dropped: the restored slots keep showing the stored entries set above.
      loadSharedItemsList().then((items) => {
        if (typeChanged) return;
        for (const [position, entry] of restored) {
          if (slots[position]?.entry !== entry) continue;
          const match = items.find((item) => item.value === entry.value);
          if (match) setSlot(position, match);
        }
      }).catch(() => {});
    }
  }
  return withDescription(input, container);
}
