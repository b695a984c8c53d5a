// The plain controls: check box, text box, text area and the two steppers.
// Each carries its field on a form control with `data-field-id`, so the save
// step reads it straight from the control.

import { NO_WINDOW, el } from './context.js';
import { withDescription } from './dropdown.js';
import {
  decimalChanged,
  decimalStart,
  decimalStepped,
  integerChanged,
  integerStart,
  integerStepped,
  numberBounds,
} from './values.js';

export function renderCheckboxInput(input) {
  const wrap = el('div', 'checkbox-control');
  const row = el('label', 'toggle-row');
  const toggle = el('span', 'switch');
  const box = el('input');
  box.type = 'checkbox';
  box.dataset.fieldId = input.id;
  box.checked = Boolean(input.default);
  toggle.append(box, el('span', 'switch-track'));
  row.append(toggle, el('span', 'toggle-label', input.label ?? input.id));
  wrap.appendChild(row);
  if (typeof input.description === 'string' && input.description !== '') {
    wrap.appendChild(el('div', 'input-description', input.description));
  }
  return wrap;
}

function textField(input, tag) {
  const field = el(tag, 'text-input');
  if (tag === 'input') field.type = 'text';
  field.dataset.fieldId = input.id;
  field.placeholder = typeof input.placeholder === 'string' ? input.placeholder : '';
  field.autocomplete = 'off';
  field.spellcheck = false;
  if (input.default) field.value = String(input.default);
  return field;
}

export function renderTextboxInput(input, formWindow = NO_WINDOW) {
  const field = textField(input, 'input');
  if (input.required === true) {
    field.dataset.required = 'true';
    // Checked once the card is on the page, so an empty required field shows
    // as unfilled from the start.
    queueMicrotask(() => formWindow.checkRequired(field));
    field.addEventListener('input', () => formWindow.checkRequired(field));
  }
  return withDescription(input, field);
}

export function renderTextareaInput(input) {
  const field = textField(input, 'textarea');
  field.rows = 4;
  // Text the engine reads as JSON: the window checks it before saving.
  if (input.format === 'json') field.dataset.fieldFormat = 'json';
  return withDescription(input, field);
}

function stepper(input, kind, { start, stepped, changed }) {
  const group = el('div', `stepper-group stepper-group--${kind}`);
  const down = el('button', 'stepper-btn stepper-down', '−');
  const up = el('button', 'stepper-btn stepper-up', '+');
  down.type = 'button';
  up.type = 'button';
  down.tabIndex = -1;
  up.tabIndex = -1;
  down.setAttribute('aria-label', 'Decrease');
  up.setAttribute('aria-label', 'Increase');
  const field = el('input', `${kind}-input`);
  field.type = 'text';
  field.inputMode = 'decimal';
  field.autocomplete = 'off';
  field.spellcheck = false;
  field.dataset.fieldId = input.id;
  field.value = start;
  const bump = (direction) => {
    field.value = stepped(field.value, direction);
    field.classList.remove('is-invalid');
  };
  down.addEventListener('click', () => bump(-1));
  up.addEventListener('click', () => bump(1));
  field.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      bump(event.key === 'ArrowUp' ? 1 : -1);
    }
  });
  const settle = () => {
    field.value = changed(field.value);
    field.classList.remove('is-invalid');
  };
  field.addEventListener('change', settle);
  if (kind === 'integer') field.addEventListener('blur', settle);
  group.append(down, field, up);
  return withDescription(input, group);
}

export function renderDecimalInput(input) {
  const bounds = numberBounds(input);
  return stepper(input, 'decimal', {
    start: decimalStart(input.default, bounds),
    stepped: (text, direction) => decimalStepped(text, direction, bounds),
    changed: (text) => decimalChanged(text, bounds),
  });
}

export function renderIntegerInput(input) {
  const bounds = numberBounds(input, { whole: true });
  return stepper(input, 'integer', {
    start: integerStart(input.default, bounds),
    stepped: (text, direction) => integerStepped(text, direction, bounds),
    changed: (text) => integerChanged(text, bounds),
  });
}
