// The set-up page's third step: the engine runtime (and a Java runtime when
// needed) installed with live progress, the optional desktop shortcut, a
// failure shown at the row it stopped at with a retry, and the summary.
import {
  DOWNLOAD_SIZE_BYTES,
  INSTALLER_TIMINGS,
  ROW_START,
  failedRowText,
  firstLine,
  megabytes,
  progressRows,
  shortcutSummary,
} from './texts.js';
import { errorMessage } from '../base/project-session.js';

// `setup`: the page's record ({$, invoke, listen, hasShell, goToStep,
// state}).
export function installInstallationStep(setup) {
  const { $, invoke, listen, hasShell, state } = setup;

  function setComponent(id, badgeText, status, subtext) {
    const row = $(id);
    if (!row) return;
    const badge = row.querySelector('.comp-badge');
    if (badge && badgeText !== undefined) {
      badge.textContent = badgeText;
      if (status !== undefined) {
        badge.classList.remove('status-pending', 'status-loading', 'status-success', 'status-failed');
        if (status) badge.classList.add(status);
      }
    }
    const sub = row.querySelector('.comp-sub');
    if (sub && subtext !== undefined) sub.textContent = subtext;
  }

  function updateOverallProgress(percent, message, downloaded, total) {
    const raw = Math.trunc(Number(percent));
    const value = Math.min(100, Math.max(0, Number.isFinite(raw) ? raw : 0));
    $('install-percent-val').textContent = `${value}%`;
    $('install-progress-fill').style.width = `${value}%`;
    if (message) $('install-status-msg').textContent = String(message);
    if (Number(downloaded) > 0 && Number(total) > 0) {
      $('install-metrics-down').textContent = `${megabytes(downloaded)} MB / ${megabytes(total)} MB`;
    }
  }

  function onInstallerProgress(event) {
    const payload = event?.payload ?? {};
    if (payload.component === 'minecraft') {
      updateOverallProgress(payload.percent, payload.message, payload.downloaded, payload.total);
    }
    for (const row of progressRows(payload)) setComponent(...row);
  }

  // The bar keeps how far a failed run got, drawn as stopped. The runtime's
  // rows finish in order, so the first that is not ready is the one that
  // failed.
  function showInstallFailure() {
    const failed = ['comp-minecraft', 'comp-java'].find((id) => !$(id)?.querySelector('.comp-badge.status-success'));
    if (failed) {
      const was = $(failed).querySelector('.comp-badge')?.textContent ?? '';
      setComponent(failed, 'Basarisiz', 'status-failed', failedRowText(failed, was));
    }
    $('install-status-msg').textContent = 'Kurulum tamamlanamadi';
    $('install-progress-fill')?.closest('.progress-track')?.classList.add('failed');
  }

  function clearInstallFailure() {
    for (const [id, start] of Object.entries(ROW_START)) {
      if ($(id)?.querySelector('.comp-badge.status-failed')) setComponent(id, ...start);
    }
    $('install-progress-fill')?.closest('.progress-track')?.classList.remove('failed');
  }

  async function finishInstallation(withShortcut, shortcut) {
    updateOverallProgress(100, 'Kurulum basariyla tamamlandi!', DOWNLOAD_SIZE_BYTES, DOWNLOAD_SIZE_BYTES);
    if (hasShell()) {
      try {
        await invoke('mark_setup_completed', { options: { installed_games: ['minecraft'], desktop_shortcut: withShortcut } });
      } catch (err) {
        console.error('[installer] mark_setup_completed failed:', err);
      }
    }
    setTimeout(() => {
      const user = state.user;
      if (user) {
        $('summary-account').textContent = `${user.email || user.display_name || 'Bagli'} ✓`;
      }
      $('summary-shortcut').textContent = shortcutSummary(shortcut);
      setup.goToStep(4);
    }, INSTALLER_TIMINGS.finishPauseMs);
  }

  // The run starts from the 5 % the connection step showed.
  async function simulateInstallation(withShortcut) {
    for (let percent = 10; percent <= 100; percent += 5) {
      await new Promise((resolve) => setTimeout(resolve, INSTALLER_TIMINGS.simulatedStepMs));
      updateOverallProgress(percent, `Minecraft backend indiriliyor... (%${percent})`,
        Math.round(DOWNLOAD_SIZE_BYTES * percent / 100), DOWNLOAD_SIZE_BYTES);
      if (percent >= 85) setComponent('comp-minecraft', 'Ayiklaniyor...');
    }
    await finishInstallation(withShortcut, {});
  }

  // The shortcut the user asked for; the set-up goes on without it, but the
  // row and the summary say that it failed and why.
  async function createShortcut(shortcut) {
    setComponent('comp-shortcut', 'Olusturuluyor...', 'status-loading');
    try {
      await invoke('create_desktop_shortcut');
      shortcut.created = true;
      setComponent('comp-shortcut', 'Olusturuldu ✓', 'status-success', 'Masaustunde hazir');
    } catch (err) {
      console.error('[installer] create_desktop_shortcut failed:', err);
      shortcut.failure = firstLine(err);
      setComponent('comp-shortcut', 'Olusturulamadi', 'status-failed', shortcut.failure);
    }
  }

  async function startInstallation() {
    if (state.installing) return;
    state.installing = true;
    $('install-error-box')?.classList.add('hidden');
    clearInstallFailure();
    const withShortcut = Boolean($('opt-shortcut')?.checked);
    $('comp-shortcut')?.classList.toggle('hidden', !withShortcut);
    updateOverallProgress(5, 'Sunucuya baglaniliyor...', 0, DOWNLOAD_SIZE_BYTES);
    try {
      if (!hasShell()) {
        await simulateInstallation(withShortcut);
        return;
      }
      if (state.progressUnlisten) {
        const previous = state.progressUnlisten;
        state.progressUnlisten = null;
        // Dropped: the old listener is let go either way; the new one below is what shows the progress.
        await Promise.resolve(previous()).catch(() => {});
      }
      state.progressUnlisten = await listen('installer-progress', onInstallerProgress);
      setComponent('comp-minecraft', 'Indiriliyor...', 'status-loading');
      await invoke('install_minecraft_runtime');
      setComponent('comp-minecraft', 'Hazir ✓', 'status-success', 'Arsiv kuruldu');
      setComponent('comp-java', 'Hazir ✓', 'status-success', 'Java 25 uyumlu');
      const shortcut = {};
      if (withShortcut) await createShortcut(shortcut);
      await finishInstallation(withShortcut, shortcut);
    } catch (err) {
      state.installing = false;
      showInstallFailure();
      $('install-error-msg').textContent = `Kurulum sirasinda hata: ${errorMessage(err)}`;
      $('install-error-box')?.classList.remove('hidden');
    }
  }

  $('btn-retry-install')?.addEventListener('click', () => {
    state.installing = false;
    startInstallation();
  });

  return { startInstallation };
}
