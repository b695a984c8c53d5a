// First-run set-up page: sign in, choose the games, install the engine
// runtime (and a Java runtime when needed) with live progress, an optional
// desktop shortcut, then the summary. Texts the script sets are Turkish
// written without Turkish letters, as the back end's progress texts are.
//
// Names, e-mail addresses and failure texts go in as text, never as markup.
import { errorMessage } from './project-session.js';
import { SETUP_PAGE_FONTS, loadWebFonts } from './web-font.js';

const DOWNLOAD_SIZE_BYTES = 54811676;
// Pauses of the page, in one record so a test page can shorten them.
const INSTALLER_TIMINGS = { stepExitMs: 400, finishPauseMs: 700, simulatedStepMs: 150, simulatedLoginMs: 600 };
const STEP_TRACK = ['0%', '33.3%', '66.6%', '100%'];

export function megabytes(bytes) {
  return (Number(bytes) / 1048576).toFixed(1);
}

window.addEventListener('contextmenu', (event) => event.preventDefault());

document.addEventListener('DOMContentLoaded', () => {
  loadWebFonts(SETUP_PAGE_FONTS);
  const $ = (id) => document.getElementById(id);
  const hasShell = () => Boolean(window.__VELMORA__?.core?.invoke);
  const invoke = (cmd, args) => {
    const shell = window.__VELMORA__;
    if (!shell?.core?.invoke) return Promise.reject(new Error('the desktop page interface is not available'));
    return args === undefined ? shell.core.invoke(cmd) : shell.core.invoke(cmd, args);
  };
  const listen = (name, handler) => window.__VELMORA__.event.listen(name, handler);

  let currentStep = 1;
  let currentUser = null;
  let authUnlisten = null;
  let progressUnlisten = null;
  let isInstalling = false;

  // ----- window buttons -----

  async function windowOp(op) {
    try {
      const win = await window.__VELMORA__.window.getCurrent();
      await win[op]();
    } catch (err) {
      console.error(`[installer] window ${op} failed:`, err);
    }
  }
  $('btn-win-minimize')?.addEventListener('click', () => windowOp('minimize'));
  $('btn-win-close')?.addEventListener('click', () => windowOp('close'));

  // ----- steps -----

  function goToStep(n) {
    if (!Number.isInteger(n) || n < 1 || n > 4 || n === currentStep) return;
    const leaving = $(`step-${currentStep}`);
    if (leaving) {
      leaving.classList.remove('active');
      leaving.classList.add('exit-left');
      setTimeout(() => leaving.classList.remove('exit-left'), INSTALLER_TIMINGS.stepExitMs);
    }
    $(`step-${n}`)?.classList.add('active');
    currentStep = n;
    for (let i = 1; i <= 4; i += 1) {
      const node = $(`node-${i}`);
      node?.classList.toggle('active', i === n);
      node?.classList.toggle('completed', i < n);
    }
    const track = $('stepper-progress');
    if (track) track.style.width = STEP_TRACK[n - 1];
  }

  // ----- step 1: sign-in -----

  const unauthed = $('auth-unauthed');
  const authed = $('auth-authed');
  const waiting = $('auth-waiting');
  const authError = $('auth-error');

  function renderUser(user) {
    currentUser = user ?? null;
    waiting?.classList.add('hidden');
    if (!user) {
      authed?.classList.add('hidden');
      unauthed?.classList.remove('hidden');
      return;
    }
    unauthed?.classList.add('hidden');
    authed?.classList.remove('hidden');
    const name = user.display_name || user.email || 'Kullanici';
    $('user-name').textContent = name;
    $('user-email').textContent = user.email || '';
    const avatar = $('user-avatar');
    avatar.replaceChildren();
    if (user.image_url) {
      const img = document.createElement('img');
      img.alt = '';
      img.referrerPolicy = 'no-referrer';
      img.src = String(user.image_url);
      avatar.append(img);
    } else {
      avatar.textContent = String(name).charAt(0).toUpperCase();
    }
  }

  function showAuthError(text) {
    if (!authError) return;
    authError.textContent = text;
    authError.classList.remove('hidden');
  }

  const signedIn = (status) => Boolean(status && status.authenticated === true && status.user);
  const PREVIEW_USER = { display_name: 'Velmora Creator', email: 'creator@example.com' };

  async function checkInitialAuth() {
    if (!hasShell()) {
      renderUser(PREVIEW_USER);
      return;
    }
    try {
      const status = await invoke('auth_restore');
      renderUser(signedIn(status) ? status.user : null);
    } catch (err) {
      console.error('[installer] auth_restore failed:', err);
      renderUser(null);
    }
    try {
      authUnlisten = await listen('auth-callback', async (event) => {
        waiting?.classList.remove('hidden');
        try {
          const status = await invoke('auth_complete_callback', { callback: event?.payload });
          if (signedIn(status)) renderUser(status.user);
        } catch (err) {
          showAuthError(typeof err === 'string' ? err : 'Giris dogrulanamadi');
        } finally {
          waiting?.classList.add('hidden');
        }
      });
    } catch (err) {
      console.error('[installer] listening for the sign-in callback failed:', err);
    }
  }

  $('btn-login')?.addEventListener('click', async () => {
    authError?.classList.add('hidden');
    waiting?.classList.remove('hidden');
    if (!hasShell()) {
      setTimeout(() => renderUser(PREVIEW_USER), INSTALLER_TIMINGS.simulatedLoginMs);
      return;
    }
    try {
      await invoke('auth_start_login');
    } catch (err) {
      waiting?.classList.add('hidden');
      showAuthError(typeof err === 'string' ? err : 'Giris penceresi acilamadi');
    }
  });

  $('btn-logout')?.addEventListener('click', async () => {
    try {
      await invoke('auth_logout');
    } catch (err) {
      console.error('[installer] auth_logout failed:', err);
    }
    renderUser(null);
  });
  $('btn-step-1-next')?.addEventListener('click', () => goToStep(2));

  // ----- step 2: games -----

  const minecraftCheck = $('game-check-minecraft');
  const startButton = $('btn-step-2-next');
  function syncGameSelection() {
    const on = Boolean(minecraftCheck?.checked);
    const card = $('card-minecraft');
    card?.classList.toggle('selected', on);
    const mark = card?.querySelector('.game-mark');
    if (mark) mark.textContent = on ? '✓' : '○';
    $('game-warning')?.classList.toggle('hidden', on);
    if (startButton) startButton.disabled = !on;
  }
  minecraftCheck?.addEventListener('change', syncGameSelection);
  $('btn-step-2-back')?.addEventListener('click', () => goToStep(1));
  startButton?.addEventListener('click', () => {
    goToStep(3);
    startInstallation();
  });

  // ----- step 3: installation -----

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
      const percent = Number(payload.percent);
      if (percent >= 100) setComponent('comp-minecraft', 'Hazir ✓', 'status-success', 'Dosyalar hazirlandi');
      else if (percent >= 85) setComponent('comp-minecraft', 'Ayiklaniyor...');
    } else if (payload.component === 'java') {
      setComponent('comp-java', 'Hazirlaniyor...', 'status-loading', String(payload.message ?? ''));
    } else if (payload.component === 'all') {
      setComponent('comp-java', 'Hazir ✓', 'status-success', 'Java 25 uyumlu');
    }
  }

  // A failed run stops at the component it was working on: that row says
  // what failed instead of still reading as busy, and the bar keeps how far
  // it got, drawn as stopped. The runtime's rows finish in order, so the
  // first that is not ready is the one that failed.
  const FAILED_STEP = { 'Ayiklaniyor...': 'Ayiklanamadi', 'Hazirlaniyor...': 'Kurulamadi' };
  function showInstallFailure() {
    const failed = ['comp-minecraft', 'comp-java'].find((id) => !$(id)?.querySelector('.comp-badge.status-success'));
    if (failed) {
      const was = $(failed).querySelector('.comp-badge')?.textContent ?? '';
      setComponent(failed, 'Basarisiz', 'status-failed', FAILED_STEP[was] ?? (failed === 'comp-java' ? 'Kurulamadi' : 'Indirilemedi'));
    }
    $('install-status-msg').textContent = 'Kurulum tamamlanamadi';
    $('install-progress-fill')?.closest('.progress-track')?.classList.add('failed');
  }

  // Before another try, the rows a failure marked read as they did at first.
  const ROW_START = {
    'comp-minecraft': ['Indiriliyor...', 'status-loading', 'Hazirlaniyor...'],
    'comp-java': ['Bekleniyor', 'status-pending', 'Uyumluluk kontrol ediliyor...'],
  };
  function clearInstallFailure() {
    for (const [id, start] of Object.entries(ROW_START)) {
      if ($(id)?.querySelector('.comp-badge.status-failed')) setComponent(id, ...start);
    }
    $('install-progress-fill')?.closest('.progress-track')?.classList.remove('failed');
  }

  // The back end's text as it stands, on one line: a row or the summary has
  // room for its first line only.
  const firstLine = (err) => errorMessage(err).split(/\r?\n/)[0].trim();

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
      if (currentUser) {
        $('summary-account').textContent = `${currentUser.email || currentUser.display_name || 'Bagli'} ✓`;
      }
      let summary = 'Atlandi';
      if (shortcut.created) summary = 'Olusturuldu ✓';
      else if (shortcut.failure) summary = `Olusturulamadi: ${shortcut.failure}`;
      $('summary-shortcut').textContent = summary;
      goToStep(4);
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

  async function startInstallation() {
    if (isInstalling) return;
    isInstalling = true;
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
      if (progressUnlisten) {
        const previous = progressUnlisten;
        progressUnlisten = null;
        // Dropped: the old listener is let go either way; the new one below is what shows the progress.
        await Promise.resolve(previous()).catch(() => {});
      }
      progressUnlisten = await listen('installer-progress', onInstallerProgress);
      setComponent('comp-minecraft', 'Indiriliyor...', 'status-loading');
      await invoke('install_minecraft_runtime');
      setComponent('comp-minecraft', 'Hazir ✓', 'status-success', 'Arsiv kuruldu');
      setComponent('comp-java', 'Hazir ✓', 'status-success', 'Java 25 uyumlu');
      const shortcut = {};
      if (withShortcut) {
        setComponent('comp-shortcut', 'Olusturuluyor...', 'status-loading');
        try {
          await invoke('create_desktop_shortcut');
          shortcut.created = true;
          setComponent('comp-shortcut', 'Olusturuldu ✓', 'status-success', 'Masaustunde hazir');
        } catch (err) {
          console.error('[installer] create_desktop_shortcut failed:', err);
          // The set-up goes on without it, but the user asked for it: the
          // row and the summary say that it failed and why.
          shortcut.failure = firstLine(err);
          setComponent('comp-shortcut', 'Olusturulamadi', 'status-failed', shortcut.failure);
        }
      }
      await finishInstallation(withShortcut, shortcut);
    } catch (err) {
      isInstalling = false;
      showInstallFailure();
      $('install-error-msg').textContent = `Kurulum sirasinda hata: ${errorMessage(err)}`;
      $('install-error-box')?.classList.remove('hidden');
    }
  }

  $('btn-retry-install')?.addEventListener('click', () => {
    isInstalling = false;
    startInstallation();
  });

  // ----- step 4 -----

  $('btn-launch-app')?.addEventListener('click', () => {
    window.location.href = 'index.html';
  });
  const folderError = $('open-folder-error');
  $('btn-open-folder')?.addEventListener('click', async () => {
    folderError?.classList.add('hidden');
    try {
      await invoke('open_appdata_folder');
    } catch (err) {
      console.error('[installer] open_appdata_folder failed:', err);
      if (folderError) {
        folderError.textContent = `Kurulum klasoru acilamadi: ${firstLine(err)}`;
        folderError.classList.remove('hidden');
      }
    }
  });

  window.addEventListener('beforeunload', () => {
    // Dropped: the page is unloading: its listeners go with it.
    for (const remove of [authUnlisten, progressUnlisten]) if (remove) Promise.resolve(remove()).catch(() => {});
  });

  syncGameSelection();
  checkInitialAuth();
});
