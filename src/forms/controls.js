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

// A number field between − and + buttons, which the arrow keys press too.
// `step(direction)` runs for a press, `settle()` for a typed change.
export function stepperGroup(groupClass, fieldClass, { step, settle }) {
  const group = el('div', `stepper-group ${groupClass}`);
  const down = el('button', 'stepper-btn stepper-down', '−');
  const up = el('button', 'stepper-btn stepper-up', '+');
  for (const [control, label] of [[down, 'Decrease'], [up, 'Increase']]) {
    control.type = 'button';
    control.tabIndex = -1;
    control.setAttribute('aria-label', label);
  }
  const field = el('input', fieldClass);
  field.type = 'text';
  field.inputMode = 'decimal';
  field.autocomplete = 'off';
  field.spellcheck = false;
  down.addEventListener('click', () => step(-1));
  up.addEventListener('click', () => step(1));
  field.addEventListener('keydown', (event) => {
    if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      step(event.key === 'ArrowUp' ? 1 : -1);
    }
  });
  field.addEventListener('change', settle);
  group.append(down, field, up);
  return { group, field };
}

function stepper(input, kind, { start, stepped, changed }) {
  const write = (text) => {
    field.value = text;
    field.classList.remove('is-invalid');
  };
  const settle = () => write(changed(field.value));
  const { group, field } = stepperGroup(`stepper-group--${kind}`, `${kind}-input`, {
    step: (direction) => write(stepped(field.value, direction)),
    settle,
  });
  field.dataset.fieldId = input.id;
  field.value = start;
  if (kind === 'integer') field.addEventListener('blur', settle);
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
