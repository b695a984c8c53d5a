// Loading indicators: an overlay shown after a short delay, an inline loader,
// and a counted spinner for image slots.

const LOADING_SHOW_DELAY_MS = 140;
const DEFAULT_LOADING_LABEL = 'Loading…';
const loadingState = new WeakMap();
const loadingHosts = new Set();
const slotLoadDepth = new WeakMap();
let nextLoadingId = 1;

export function buildSpinner(sizeClass) {
  const spinner = document.createElement('span');
  spinner.className = 'vm-spinner';
  if (sizeClass) spinner.classList.add(sizeClass);
  spinner.setAttribute('role', 'status');
  spinner.setAttribute('aria-label', 'Loading');
  return spinner;
}

export function buildInlineLoader(label, sizeClass) {
  const loader = document.createElement('div');
  loader.className = 'vm-loading-inline';
  loader.appendChild(buildSpinner(sizeClass));
  if (label) {
    const text = document.createElement('span');
    text.className = 'vm-loading-label';
    text.textContent = label;
    loader.appendChild(text);
  }
  return loader;
}

function latestLoadingLabel(state) {
  let label = '';
  for (const entry of state.entries.values()) label = entry.label;
  return label || DEFAULT_LOADING_LABEL;
}

function mountLoadingOverlay(host, state) {
  const overlay = document.createElement('div');
  overlay.className = 'vm-loading-overlay';
  overlay.appendChild(buildSpinner('vm-spinner-lg'));
  const label = document.createElement('div');
  label.className = 'vm-loading-label';
  label.textContent = latestLoadingLabel(state);
  overlay.appendChild(label);
  host.appendChild(overlay);
  state.overlay = overlay;
}

function removeOverlayChildren(host) {
  for (const child of Array.from(host.children)) {
    if (child.classList.contains('vm-loading-overlay')) child.remove();
  }
}

export function beginLoading(host, label) {
  if (!host) return null;
  let state = loadingState.get(host);
  if (!state) {
    state = { entries: new Map(), timer: null, overlay: null };
    loadingState.set(host, state);
    loadingHosts.add(host);
  }
  const token = Object.freeze({ state, id: nextLoadingId++ });
  state.entries.set(token.id, { label: label || DEFAULT_LOADING_LABEL });
  if (state.overlay) {
    const labelEl = state.overlay.querySelector('.vm-loading-label');
    if (labelEl) labelEl.textContent = latestLoadingLabel(state);
  } else if (!state.timer) {
    state.timer = setTimeout(() => {
      state.timer = null;
      if (loadingState.get(host) === state && state.entries.size > 0) mountLoadingOverlay(host, state);
    }, LOADING_SHOW_DELAY_MS);
  }
  return token;
}

export function endLoading(host, token) {
  if (!host || !token) return;
  const state = loadingState.get(host);
  if (!state || state !== token.state || !state.entries.has(token.id)) return;
  state.entries.delete(token.id);
  if (state.entries.size > 0) {
    const labelEl = state.overlay?.querySelector('.vm-loading-label');
    if (labelEl) labelEl.textContent = latestLoadingLabel(state);
    return;
  }
  loadingState.delete(host);
  loadingHosts.delete(host);
  if (state.timer) clearTimeout(state.timer);
  state.timer = null;
  removeOverlayChildren(host);
}

export async function withLoading(host, label, operation) {
  if (!host) return operation();
  const token = beginLoading(host, label);
  try {
    // Start the operation after the current step, never inside this call.
    await Promise.resolve();
    return await operation();
  } finally {
    endLoading(host, token);
  }
}

export function clearLoadingOverlays() {
  for (const host of loadingHosts) {
    const state = loadingState.get(host);
    if (state?.timer) clearTimeout(state.timer);
    removeOverlayChildren(host);
    loadingState.delete(host);
  }
  loadingHosts.clear();
}

export function beginSlotLoading(slot) {
  if (!slot) return null;
  slotLoadDepth.set(slot, (slotLoadDepth.get(slot) || 0) + 1);
  const position = getComputedStyle(slot).position;
  if (!position || position === 'static') slot.classList.add('vm-slot-host');
  const hasSpinner = Array.from(slot.children).some((c) => c.classList.contains('vm-slot-spinner'));
  if (!hasSpinner) {
    const holder = document.createElement('span');
    holder.className = 'vm-slot-spinner';
    holder.appendChild(buildSpinner('vm-spinner-xs'));
    slot.appendChild(holder);
  }
  return slot;
}

export function endSlotLoading(slot) {
  if (!slot) return;
  const depth = (slotLoadDepth.get(slot) || 0) - 1;
  if (depth > 0) {
    slotLoadDepth.set(slot, depth);
    return;
  }
  slotLoadDepth.delete(slot);
  for (const child of Array.from(slot.children)) {
    if (child.classList.contains('vm-slot-spinner')) child.remove();
  }
  slot.classList.remove('vm-slot-host');
}
