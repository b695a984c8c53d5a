// How the contents of an element window (a form, or the code editor) tell
// their window whether the stored element has been read. The window keeps
// Save off until it has, and lays what the user changed over what was read:
// a save from a form that never saw the stored element would write defaults
// over it.
//
// The holder carries `data-form-state` and sends READ_STATE_EVENT (bubbling)
// with {state, stored}: `stored` is the element's fields as read, or null
// for a new element.

import { button, el } from './dom.js';
import { isPlainObject } from './json-text.js';
import { errorMessage } from './project-session.js';

export const READ_STATE = Object.freeze({ LOADING: 'loading', READY: 'ready', FAILED: 'failed' });
export const READ_STATE_EVENT = 'element-read-state';

export function announceReadState(holder, state, stored = null) {
  if (!holder) return;
  holder.dataset.formState = state;
  holder.dispatchEvent(new CustomEvent(READ_STATE_EVENT, { bubbles: true, detail: { state, stored } }));
}

// The stored fields of a `get_element` answer. An answer without a fields
// object is no reading of the element: saving the form it would give (its
// defaults) would replace what the engine holds.
export function storedFieldsOf(answer) {
  if (!isPlainObject(answer) || !isPlainObject(answer.fields)) {
    throw new Error('the engine answered without the element\'s stored fields');
  }
  return answer.fields;
}

// What a window shows in place of its contents after a failed read.
export function readFailureBox(error, retry) {
  const line = (className, text) => el('div', className, text);
  const box = line('form-load-failure');
  box.setAttribute('role', 'alert');
  box.append(
    line('form-load-failure-title', 'This element could not be read'),
    line('form-load-failure-error', errorMessage(error)),
    line('form-load-failure-note', 'Saving is off until it has been read, so the stored element stays as it is.'),
  );
  const again = button('btn btn-secondary form-load-retry', 'Try again');
  again.addEventListener('click', retry);
  box.append(again);
  return box;
}
