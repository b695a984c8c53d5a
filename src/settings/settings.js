// The settings view: the stored application settings, read at start and
// written a moment after each change, and the appearance they give the page.
import { aiReplyStyle } from '../base/ai-constants.js';
import { clearFormCaches } from '../forms/index.js';
import { SETTINGS_DEFAULTS, cleanPackagePrefix, hexToRgb, mixHex, scaleValue } from './settings-values.js';

const textOf = (value) => (typeof value === 'string' ? value : '');

const showText = (control, value) => { control.value = textOf(value); };

function showAccentSwatch(picker, value) {
  for (const swatch of picker.querySelectorAll('.settings-accent-swatch')) {
    swatch.classList.toggle('selected', (swatch.dataset.color ?? '') === value);
  }
}

// A click beside the swatches changes nothing.
function readAccentSwatch(picker, event) {
  const swatch = event.target instanceof Element ? event.target.closest('.settings-accent-swatch') : null;
  if (!swatch || !picker.contains(swatch)) return undefined;
  return swatch.dataset.color || '';
}

// One row a control of the view: the setting it shows, the control's id, the
// event that reports a change, how the control shows the stored value and how
// the value to store is read from the control (undefined: no change). Adding
// a setting to the view is adding a row.
const setting = (key, id, event, show, read) => Object.freeze({ key, id, event, show, read });

const SETTING_CONTROLS = Object.freeze([
  setting('aiApplyMode', 'setting-ai-apply', 'change',
    (control, value) => { control.value = value === 'ask' ? 'ask' : 'auto'; }, (control) => (control.value === 'ask' ? 'ask' : 'auto')),
  setting('aiReplyStyle', 'setting-ai-replies', 'change',
    (control, value) => { control.value = aiReplyStyle(value); }, (control) => aiReplyStyle(control.value)),
  setting('uiScale', 'setting-ui-scale', 'change',
    (control, value) => { control.value = String(scaleValue(value)); }, (control) => scaleValue(control.value)),
  setting('cardAnimations', 'setting-card-animations', 'change',
    (control, value) => { control.checked = value !== false; }, (control) => control.checked),
  setting('packagePrefix', 'setting-package-prefix', 'change', showText, (control) => control.value.trim()),
  setting('defaultAuthor', 'setting-default-author', 'change', showText, (control) => control.value.trim()),
  setting('defaultGenerator', 'setting-default-generator', 'change', showText, (control) => control.value || ''),
  setting('accentColor', 'settings-accent-picker', 'click', showAccentSwatch, readAccentSwatch),
  setting('accentColor', 'setting-accent-custom', 'input',
    (control, value) => { control.value = typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : '#9cb080'; },
    (control) => control.value),
]);

// A setting that two controls show is drawn again on both after either changes.
const SHOWN_TWICE = new Set(SETTING_CONTROLS.map((row) => row.key).filter((key, i, keys) => keys.indexOf(key) !== i));

const ACCENT_PROPERTIES = ['--accent', '--accent-bright', '--accent-dim', '--accent-glow'];

// The appearance the settings give the page: the accent, the scale, the
// cards' animations.
function applyAppearance(appSettings) {
  const root = document.documentElement;
  const accent = typeof appSettings.accentColor === 'string' ? appSettings.accentColor.trim().toLowerCase() : '';
  if (/^#[0-9a-f]{6}$/.test(accent)) {
    const { r, g, b } = hexToRgb(accent);
    root.style.setProperty('--accent', accent);
    root.style.setProperty('--accent-bright', mixHex(accent, 'white', 0.22));
    root.style.setProperty('--accent-dim', mixHex(accent, 'black', 0.32));
    root.style.setProperty('--accent-glow', `rgba(${r}, ${g}, ${b}, 0.25)`);
  } else {
    for (const property of ACCENT_PROPERTIES) root.style.removeProperty(property);
  }

  const scale = scaleValue(appSettings.uiScale);
  document.body.style.zoom = scale === 100 ? '' : String(scale / 100);

  document.body.classList.toggle('no-card-animations', appSettings.cardAnimations === false);
}

// The choice of default generator, filled from the engine's list once.
async function loadSettingsGenerators({ invoke, hasShell }, settingGenerator, appSettings) {
  if (!settingGenerator || !hasShell() || settingGenerator.options.length > 1) return;
  try {
    const reply = await invoke('list_generators');
    const generators = Array.isArray(reply?.generators) ? reply.generators : [];
    // A fill from an earlier opening may have landed while this one waited.
    if (settingGenerator.options.length > 1) return;
    for (const generator of generators) {
      const id = textOf(generator?.id);
      const label = textOf(generator?.description) || textOf(generator?.name) || id;
      settingGenerator.appendChild(new Option(label, id));
    }
  } catch (err) {
    console.error('Failed to load generators for settings:', err);
  }
  if (appSettings.defaultGenerator) settingGenerator.value = textOf(appSettings.defaultGenerator);
}

// `page`: {$, invoke, hasShell, openModal, closeModal, currentUser()}.
export function installSettings(page) {
  const { $, invoke, hasShell, openModal, closeModal } = page;
  const appSettings = { ...SETTINGS_DEFAULTS };
  const SETTINGS_SAVE_DELAY_MS = 250;

  const settingsModal = $('settings-modal');
  const controls = SETTING_CONTROLS.map((row) => ({ row, control: $(row.id) })).filter((entry) => entry.control);
  const settingGenerator = $('setting-default-generator');
  const accountDetail = $('settings-account-detail');

  // What went wrong with the stored settings, said at the top of the view:
  // a read that failed (and holds every save back, so that the defaults the
  // page runs with never replace what is stored), or a save that failed;
  // with the timer of the save that waits for the change to settle, in one
  // record.
  const state = { readFailure: null, saveFailure: null, saveTimer: null };
  const settingsNotice = document.createElement('div');
  settingsNotice.className = 'settings-notice';
  settingsNotice.id = 'settings-notice';
  settingsNotice.setAttribute('role', 'alert');
  settingsNotice.hidden = true;
  settingsModal?.querySelector('.modal-body')?.prepend(settingsNotice);
  // The heading's promise that changes are saved holds only while a save
  // can replace the stored file.
  const settingsSubtitle = settingsModal?.querySelector('.modal-subtitle');
  const SAVED_SUBTITLE = settingsSubtitle?.textContent ?? '';
  const failureText = (err) => (typeof err === 'string' && err !== '' ? err : err?.message || 'no reason given');

  function showSettingsNotice() {
    settingsNotice.replaceChildren();
    if (state.readFailure !== null) {
      const text = document.createElement('p');
      text.textContent = `Your saved settings could not be read: ${state.readFailure}. They are left as they are, and nothing you change here is saved until you start from the defaults.`;
      const startOver = document.createElement('button');
      startOver.type = 'button';
      startOver.className = 'btn btn-secondary';
      startOver.id = 'btn-settings-start-defaults';
      startOver.textContent = 'Start from defaults';
      startOver.addEventListener('click', startFromDefaults);
      settingsNotice.append(text, startOver);
    } else if (state.saveFailure !== null) {
      const text = document.createElement('p');
      text.textContent = `Your last change could not be saved: ${state.saveFailure}. It applies until the app is closed.`;
      settingsNotice.append(text);
    }
    settingsNotice.hidden = settingsNotice.childElementCount === 0;
    if (settingsSubtitle) {
      settingsSubtitle.textContent = state.readFailure !== null
        ? 'Changes are not saved until you start from the defaults'
        : SAVED_SUBTITLE;
    }
  }

  // The user gives up on the stored file: what the view shows now (the
  // defaults and any change made since) becomes the stored settings.
  function startFromDefaults() {
    state.readFailure = null;
    showSettingsNotice();
    persistAppSettings();
  }

  function packagePrefixValue() {
    return cleanPackagePrefix(appSettings.packagePrefix);
  }

  async function loadAppSettings() {
    if (hasShell()) {
      try {
        const stored = await invoke('get_settings');
        if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
          for (const key of Object.keys(SETTINGS_DEFAULTS)) {
            if (stored[key] !== undefined) appSettings[key] = stored[key];
          }
        }
      } catch (err) {
        console.error('Failed to load settings:', err);
        state.readFailure = failureText(err);
        showSettingsNotice();
      }
    }
    applySettingsToUi();
    applyAppearance(appSettings);
  }

  function applySettingsToUi() {
    for (const { row, control } of controls) row.show(control, appSettings[row.key]);
    if (accountDetail) {
      const user = page.currentUser();
      accountDetail.textContent = user
        ? textOf(user.email) || textOf(user.display_name) || 'Signed in'
        : 'Not signed in';
    }
  }

  function persistAppSettings() {
    if (!hasShell() || state.readFailure !== null) return;
    clearTimeout(state.saveTimer);
    state.saveTimer = setTimeout(async () => {
      state.saveTimer = null;
      try {
        await invoke('set_settings', { settings: { ...appSettings } });
        state.saveFailure = null;
      } catch (err) {
        console.error('Failed to save settings:', err);
        state.saveFailure = failureText(err);
      }
      showSettingsNotice();
    }, SETTINGS_SAVE_DELAY_MS);
  }

  function updateSetting(key, value) {
    appSettings[key] = value;
    persistAppSettings();
    applyAppearance(appSettings);
  }

  for (const { row, control } of controls) {
    control.addEventListener(row.event, (event) => {
      const value = row.read(control, event);
      if (value === undefined) return;
      updateSetting(row.key, value);
      if (SHOWN_TWICE.has(row.key)) applySettingsToUi();
    });
  }

  function openSettingsModal() {
    applySettingsToUi();
    loadSettingsGenerators(page, settingGenerator, appSettings);
    openModal(settingsModal);
  }

  function closeSettingsModal() {
    closeModal(settingsModal);
  }

  $('btn-open-settings')?.addEventListener('click', openSettingsModal);
  $('btn-close-settings')?.addEventListener('click', closeSettingsModal);
  settingsModal?.addEventListener('mousedown', (event) => {
    if (event.target === settingsModal) closeSettingsModal();
  });

  const clearCacheButton = $('btn-settings-clear-cache');
  clearCacheButton?.addEventListener('click', () => {
    clearFormCaches();
    clearCacheButton.textContent = 'Cleared';
    clearCacheButton.disabled = true;
    setTimeout(() => {
      clearCacheButton.textContent = 'Clear caches';
      clearCacheButton.disabled = false;
    }, 1600);
  });

  $('btn-open-installer')?.addEventListener('click', () => {
    window.location.href = 'installer.html';
  });

  return { settings: () => appSettings, packagePrefixValue, loadAppSettings, applySettingsToUi };
}
