// Signing in: the sign-in callback the browser hands back, the session
// stored from an earlier run checked with the service (again and again
// while the service cannot be reached), the set-up check after it, and the
// gate's login button. Each function gets the area's record, `account`.
import { errorText, isSignedInStatus, loginFailureText, restoreRetryMs, serviceUnreachable } from './account-texts.js';
import {
  renderAuthenticatedUser,
  renderConnecting,
  renderSignedOut,
  renderUnreachable,
  setGateError,
  setGateFace,
  stopRestoreRetry,
} from './gate.js';

async function completeAuthCallback(account, callback) {
  const { state } = account;
  const { invoke, hasShell } = account.page;
  const { loginButton } = account.els;
  if (typeof callback !== 'string' || !callback || state.callbackInFlight || !hasShell()) return;
  state.callbackInFlight = true;
  if (loginButton) loginButton.disabled = true;
  try {
    const status = await invoke('auth_complete_callback', { callback });
    if (isSignedInStatus(status)) renderAuthenticatedUser(account, status.user);
    else renderSignedOut(account, 'The account connection was rejected');
  } catch (err) {
    renderSignedOut(account, errorText(err, 'The account connection was rejected'));
  } finally {
    state.callbackInFlight = false;
    if (loginButton) loginButton.disabled = false;
  }
}

export async function initializeAuth(account) {
  const { hasShell } = account.page;
  if (!hasShell()) {
    renderSignedOut(account, 'Authentication requires the Velmora AI desktop app.');
    return;
  }
  renderConnecting(account);
  // The page's head asks for the launch callback and the stored session
  // once its first face is drawn, most often before this script has run
  // (index.html); this takes the answers.
  const asked = window.__VELMORA_SIGN_IN__?.();
  try {
    if (!asked) throw new Error('the page cannot ask for the sign-in state');
    await asked.listening;
    asked.onCallback((event) => {
      completeAuthCallback(account, event?.payload);
    });
    const launchCallback = await asked.launchCallback;
    if (launchCallback) {
      await completeAuthCallback(account, launchCallback);
      return;
    }
  } catch (err) {
    renderSignedOut(account, errorText(err, 'Unable to restore your account session'));
    return;
  }
  if (!(await restoreSession(account, asked.restore))) return;
  await checkSetup(account);
}

// The stored session is checked with the service; while the service cannot
// be reached the check is repeated, further apart each time, and the user
// stays on the connecting face instead of being asked to sign in again.
// True once the restore has settled (signed in or not), false when it
// failed for good or goes on in the background. `asked`: the first
// check's answer, where it was asked for already.
async function restoreSession(account, asked = null) {
  const { state } = account;
  const { invoke } = account.page;
  const { authGate } = account.els;
  try {
    const status = await (asked ?? invoke('auth_restore'));
    // A callback completed meanwhile has already decided.
    if (state.signedIn) return true;
    if (isSignedInStatus(status)) renderAuthenticatedUser(account, status.user);
    // Not signed in: the gate, shown since the start, now asks for a sign-in.
    else setGateFace(account, 'sign-in');
    return true;
  } catch (err) {
    if (state.signedIn) return true;
    if (!serviceUnreachable(err)) {
      renderSignedOut(account, errorText(err, 'Unable to restore your account session'));
      return false;
    }
    const wait = restoreRetryMs(state.restoreAttempt);
    state.restoreAttempt += 1;
    renderUnreachable(account, wait);
    stopRestoreRetry(account);
    state.restoreTimer = setTimeout(async () => {
      state.restoreTimer = null;
      if (state.signedIn || authGate?.getAttribute('data-face') !== 'unreachable') return;
      setGateFace(account, 'connecting', 'Connecting to your account…', 'Checking your sign-in with the Velmora AI service.');
      if (await restoreSession(account)) await checkSetup(account);
    }, wait);
    return false;
  }
}

async function checkSetup(account) {
  const { invoke } = account.page;
  try {
    const setupDone = await invoke('is_setup_completed');
    // A set-up page missing from the assets is answered with this page:
    // never replace the page by itself, which would reload it for ever.
    const onSetupPage = /\/installer(\.html)?$/.test(window.location.pathname);
    if (setupDone === false && !window.location.search.includes('skip_setup=1') && !onSetupPage) {
      window.location.replace('installer.html');
    }
  } catch (err) {
    console.error('setup check failed', err);
  }
}

export function installLoginButton(account) {
  const { invoke } = account.page;
  const { loginButton } = account.els;
  loginButton?.addEventListener('click', async () => {
    loginButton.disabled = true;
    setGateError(account, '');
    try {
      await invoke('auth_start_login');
    } catch (err) {
      setGateError(account, loginFailureText(err));
    } finally {
      loginButton.disabled = false;
    }
  });
}
