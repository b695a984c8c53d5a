// The settings view: the stored application settings, read at start and
// written a moment after each change, and the appearance they give the page.
import { aiReplyStyle } from '../assistant/ai-constants.js';
import { clearFormCaches } from '../forms/index.js';
import { SETTINGS_DEFAULTS, cleanPackagePrefix, hexToRgb, mixHex, scaleValue } from './settings-values.js';

const textOf = (value) => (typeof value === 'string' ? value : '');

// `page`: {$, invoke, hasShell, openModal, closeModal, currentUser()}.
export function installSettings(page) {
  const { $, invoke, hasShell, openModal, closeModal } = page;
  const appSettings = { ...SETTINGS_DEFAULTS };
  let settingsSaveTimer = null;
  const SETTINGS_SAVE_DELAY_MS = 250;

  const settingsModal = $('settings-modal');
  const settingApply = $('setting-ai-apply');
  const settingReplies = $('setting-ai-replies');
  const settingScale = $('setting-ui-scale');
  const settingAnimations = $('setting-card-animations');
  const settingPrefix = $('setting-package-prefix');
  const settingAuthor = $('setting-default-author');
  const settingGenerator = $('setting-default-generator');
  const accentPicker = $('settings-accent-picker');
  const accentCustom = $('setting-accent-custom');
  const accountDetail = $('settings-account-detail');

  // What went wrong with the stored settings, said at the top of the view:
  // a read that failed (and holds every save back, so that the defaults the
  // page runs with never replace what is stored), or a save that failed.
  let readFailure = null;
  let saveFailure = null;
  const settingsNotice = document.createElement('div');
  settingsNotice.className = 'settings-notice';
  settingsNotice.id = 'settings-notice';
  settingsNotice.setAttribute('role', 'alert');
  settingsNotice.hidden = true;
  settingsModal?.querySelector('.modal-body')?.prepend(settingsNotice);
  const failureText = (err) => (typeof err === 'string' && err !== '' ? err : err?.message || 'no reason given');

  function showSettingsNotice() {
    settingsNotice.replaceChildren();
    if (readFailure !== null) {
      const text = document.createElement('p');
      text.textContent = `Your saved settings could not be read: ${readFailure}. They are left as they are, and nothing you change here is saved until you start from the defaults.`;
      const startOver = document.createElement('button');
      startOver.type = 'button';
      startOver.className = 'btn btn-secondary';
      startOver.id = 'btn-settings-start-defaults';
      startOver.textContent = 'Start from defaults';
      startOver.addEventListener('click', startFromDefaults);
      settingsNotice.append(text, startOver);
    } else if (saveFailure !== null) {
      const text = document.createElement('p');
      text.textContent = `Your last change could not be saved: ${saveFailure}. It applies until the app is closed.`;
      settingsNotice.append(text);
    }
    settingsNotice.hidden = settingsNotice.childElementCount === 0;
  }

  // The user gives up on the stored file: what the view shows now (the
  // defaults and any change made since) becomes the stored settings.
  function startFromDefaults() {
    readFailure = null;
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
        readFailure = failureText(err);
        showSettingsNotice();
      }
    }
    applySettingsToUi();
    applyAppearanceSettings();
  }

  function applySettingsToUi() {
    if (settingApply) settingApply.value = appSettings.aiApplyMode === 'ask' ? 'ask' : 'auto';
    if (settingReplies) {
      settingReplies.value = aiReplyStyle(appSettings.aiReplyStyle);
    }
    if (settingScale) settingScale.value = String(scaleValue(appSettings.uiScale));
    if (settingAnimations) settingAnimations.checked = appSettings.cardAnimations !== false;
    if (settingPrefix) settingPrefix.value = textOf(appSettings.packagePrefix);
    if (settingAuthor) settingAuthor.value = textOf(appSettings.defaultAuthor);
    if (settingGenerator) settingGenerator.value = textOf(appSettings.defaultGenerator);
    if (accentPicker) {
      for (const swatch of accentPicker.querySelectorAll('.settings-accent-swatch')) {
        swatch.classList.toggle('selected', (swatch.dataset.color ?? '') === appSettings.accentColor);
      }
    }
    if (accentCustom) {
      const accent = appSettings.accentColor;
      accentCustom.value = typeof accent === 'string' && /^#[0-9a-fA-F]{6}$/.test(accent) ? accent : '#9cb080';
    }
    if (accountDetail) {
      const user = page.currentUser();
      accountDetail.textContent = user
        ? textOf(user.email) || textOf(user.display_name) || 'Signed in'
        : 'Not signed in';
    }
  }

  const ACCENT_PROPERTIES = ['--accent', '--accent-bright', '--accent-dim', '--accent-glow'];

  function applyAppearanceSettings() {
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

  function persistAppSettings() {
    if (!hasShell() || readFailure !== null) return;
    clearTimeout(settingsSaveTimer);
    settingsSaveTimer = setTimeout(async () => {
      settingsSaveTimer = null;
      try {
        await invoke('set_settings', { settings: { ...appSettings } });
        saveFailure = null;
      } catch (err) {
        console.error('Failed to save settings:', err);
        saveFailure = failureText(err);
      }
      showSettingsNotice();
    }, SETTINGS_SAVE_DELAY_MS);
  }

  function updateSetting(key, value) {
    appSettings[key] = value;
    persistAppSettings();
    applyAppearanceSettings();
  }

  settingApply?.addEventListener('change', () => {
    updateSetting('aiApplyMode', settingApply.value === 'ask' ? 'ask' : 'auto');
  });
  settingReplies?.addEventListener('change', () => {
    updateSetting('aiReplyStyle', aiReplyStyle(settingReplies.value));
  });
  settingScale?.addEventListener('change', () => {
    updateSetting('uiScale', scaleValue(settingScale.value));
  });
  settingAnimations?.addEventListener('change', () => {
    updateSetting('cardAnimations', settingAnimations.checked);
  });
  settingPrefix?.addEventListener('change', () => {
    updateSetting('packagePrefix', settingPrefix.value.trim());
  });
  settingAuthor?.addEventListener('change', () => {
    updateSetting('defaultAuthor', settingAuthor.value.trim());
  });
  settingGenerator?.addEventListener('change', () => {
    updateSetting('defaultGenerator', settingGenerator.value || '');
  });
  accentPicker?.addEventListener('click', (event) => {
    const swatch = event.target instanceof Element ? event.target.closest('.settings-accent-swatch') : null;
    if (!swatch || !accentPicker.contains(swatch)) return;
    updateSetting('accentColor', swatch.dataset.color || '');
    applySettingsToUi();
  });
  accentCustom?.addEventListener('input', () => {
    updateSetting('accentColor', accentCustom.value);
    applySettingsToUi();
  });

  async function loadSettingsGenerators() {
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

  function openSettingsModal() {
    applySettingsToUi();
    loadSettingsGenerators();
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
