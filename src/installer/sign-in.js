// The set-up page's first step: the account signed in, the sign-in through
// the browser and its callback, and signing out.
//
// Names and e-mail addresses go in as text, never as markup.
import { INSTALLER_TIMINGS } from './texts.js';

const signedIn = (status) => Boolean(status && status.authenticated === true && status.user);
const PREVIEW_USER = { display_name: 'Velmora Creator', email: 'creator@example.com' };

// `setup`: the page's record ({$, invoke, listen, hasShell, goToStep,
// state}).
export function installSignInStep(setup) {
  const { $, invoke, listen, hasShell, state } = setup;
  const unauthed = $('auth-unauthed');
  const authed = $('auth-authed');
  const waiting = $('auth-waiting');
  const authError = $('auth-error');

  function renderUser(user) {
    state.user = user ?? null;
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
      state.authUnlisten = await listen('auth-callback', async (event) => {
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
  $('btn-step-1-next')?.addEventListener('click', () => setup.goToStep(2));

  return { checkInitialAuth };
}
