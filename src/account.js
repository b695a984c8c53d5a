// The sign-in gate, the account menu and the credits badge.
import { buildSpinner } from './loading.js';

// A command's refusal is shown as it came; anything else as `fallback`.
const errorText = (err, fallback) => (typeof err === 'string' ? err : fallback);

// `page`: {$, invoke, listen, hasShell, afterSignOut()}.
export function installAccount(page) {
  const { $, invoke, listen, hasShell } = page;
  const authGate = $('auth-gate');
  const authError = $('auth-gate-error');
  const loginButton = $('btn-auth-login');
  const accountControl = $('app-account');
  const accountButton = $('btn-account');
  const accountMenu = $('account-menu');
  const accountAvatar = $('account-avatar');
  const accountName = $('account-name');
  const accountEmail = $('account-email');
  const creditsBadge = $('header-credits');
  const creditsAmount = $('header-credits-amount');
  const creditsBadgeButton = $('btn-view-credits');

  const gateTitle = $('auth-gate-title');
  const gateCopy = $('auth-gate-copy');
  const gateTexts = { title: gateTitle?.textContent ?? '', copy: gateCopy?.textContent ?? '' };

  let sessionAuthenticated = false;
  let currentAuthUser = null;
  let authCallbackInFlight = false;
  let signoutInFlight = false;
  // The areas that follow the signed-in state (the assistant, the one-shot
  // build) are told of every change.
  const authHooks = [];

  const isSignedInStatus = (status) => Boolean(status && status.authenticated === true && status.user);
  const textOf = (value) => (typeof value === 'string' ? value : '');

  function setSessionAuthenticated(authenticated) {
    sessionAuthenticated = Boolean(authenticated);
    for (const hook of authHooks) hook(sessionAuthenticated);
  }

  function setGateError(message) {
    if (!authError) return;
    authError.textContent = message || '';
    authError.classList.toggle('hidden', !message);
  }

  // The gate's three faces: the call to sign in, a stored session still
  // being checked with the service, and a service that cannot be reached.
  // Only the first asks for a sign-in: the other two are a signed-in user
  // waiting for the service, whom a login button would only mislead.
  function setGateFace(face, title = gateTexts.title, copy = gateTexts.copy) {
    if (gateTitle) gateTitle.textContent = title;
    if (gateCopy) gateCopy.textContent = copy;
    authGate?.setAttribute('data-face', face);
    authGate?.setAttribute('aria-busy', face === 'sign-in' ? 'false' : 'true');
    loginButton?.classList.toggle('hidden', face !== 'sign-in');
  }

  function renderAuthenticatedUser(user) {
    if (!authGate || !accountControl || !user) return;
    stopRestoreRetry();
    currentAuthUser = user;
    setSessionAuthenticated(true);

    authGate.classList.add('hidden');
    accountControl.classList.remove('hidden');
    creditsBadge?.classList.remove('hidden');

    const displayName = textOf(user.display_name);
    const email = textOf(user.email);
    const label = displayName || email || 'Account';
    if (accountName) accountName.textContent = label;
    if (accountEmail) accountEmail.textContent = email || label;

    if (accountAvatar) {
      accountAvatar.replaceChildren();
      const imageUrl = textOf(user.image_url);
      if (imageUrl) {
        const img = document.createElement('img');
        img.alt = '';
        // Set before src: the account picture is fetched from an outside
        // host, which has no business learning where the page lives.
        img.referrerPolicy = 'no-referrer';
        img.src = imageUrl;
        accountAvatar.appendChild(img);
      } else {
        accountAvatar.textContent = (Array.from(label)[0] || '').toUpperCase();
      }
    }

    setGateError('');
    // Another account's balance, or none yet: not this account's.
    showBalance(null, 'reading the balance…');
    refreshCredits();
  }

  function showGate(message) {
    currentAuthUser = null;
    setSessionAuthenticated(false);
    authGate?.classList.remove('hidden');
    accountControl?.classList.add('hidden');
    accountMenu?.classList.add('hidden');
    creditsBadge?.classList.add('hidden');
    setGateError(message);
  }

  function renderConnecting() {
    showGate('');
    setGateFace('connecting', 'Connecting to your account…', 'Checking your sign-in with the Velmora AI service.');
  }

  function renderUnreachable(retryMs) {
    showGate('');
    const seconds = Math.round(retryMs / 1000);
    setGateFace('unreachable', 'Cannot reach Velmora AI',
      `The sign-in service cannot be reached right now. Your sign-in is kept; trying again in ${seconds} s.`);
  }

  function renderSignedOut(message = '') {
    stopRestoreRetry();
    setGateFace('sign-in');
    currentAuthUser = null;
    setSessionAuthenticated(false);
    authGate?.classList.remove('hidden');
    accountControl?.classList.add('hidden');
    accountMenu?.classList.add('hidden');
    creditsBadge?.classList.add('hidden');
    setGateError(message);
  }

  // Every sign-in and every assistant turn asks for the balance; an older
  // answer landing after a newer one would show a balance already spent.
  let creditsSequence = 0;
  const creditsTitle = creditsBadgeButton?.getAttribute('title') ?? 'AI Credits';

  // A balance the page has not read, or could not read, is shown as not
  // known: a "0" there reads as an empty account.
  function showBalance(balance, unknownReason = '') {
    if (!creditsAmount) return;
    const known = typeof balance === 'number' && Number.isFinite(balance);
    creditsAmount.textContent = known ? new Intl.NumberFormat().format(balance) : '–';
    creditsBadge?.classList.toggle('is-unknown', !known);
    creditsBadgeButton?.setAttribute('title', known ? creditsTitle : `${creditsTitle}: ${unknownReason}`);
  }

  async function refreshCredits() {
    if (!hasShell() || !sessionAuthenticated) return;
    const sequence = ++creditsSequence;
    try {
      const info = await invoke('auth_get_credits');
      if (sequence !== creditsSequence) return;
      const balance = info?.balance;
      if (typeof balance === 'number' && Number.isFinite(balance)) showBalance(balance);
      else showBalance(null, 'the balance is not known');
    } catch (err) {
      if (sequence !== creditsSequence) return;
      showBalance(null, `the balance could not be read (${errorText(err, 'no answer')})`);
    }
  }

  async function completeAuthCallback(callback) {
    if (typeof callback !== 'string' || !callback || authCallbackInFlight || !hasShell()) return;
    authCallbackInFlight = true;
    if (loginButton) loginButton.disabled = true;
    try {
      const status = await invoke('auth_complete_callback', { callback });
      if (isSignedInStatus(status)) renderAuthenticatedUser(status.user);
      else renderSignedOut('The account connection was rejected');
    } catch (err) {
      renderSignedOut(errorText(err, 'The account connection was rejected'));
    } finally {
      authCallbackInFlight = false;
      if (loginButton) loginButton.disabled = false;
    }
  }

  async function initializeAuth() {
    if (!hasShell()) {
      renderSignedOut('Authentication requires the Velmora AI desktop app.');
      return;
    }
    renderConnecting();
    try {
      await listen('auth-callback', (event) => {
        completeAuthCallback(event?.payload);
      });
      const launchCallback = await invoke('auth_initial_callback');
      if (launchCallback) {
        await completeAuthCallback(launchCallback);
        return;
      }
    } catch (err) {
      renderSignedOut(errorText(err, 'Unable to restore your account session'));
      return;
    }
    if (!(await restoreSession())) return;
    await checkSetup();
  }

  // The stored session is checked with the service; while the service cannot
  // be reached the check is repeated, further apart each time, and the user
  // stays on the connecting face instead of being asked to sign in again.
  const RESTORE_RETRY_MS = [3000, 6000, 12000, 30000];
  let restoreRetryTimer = null;
  let restoreAttempt = 0;
  function stopRestoreRetry() {
    clearTimeout(restoreRetryTimer);
    restoreRetryTimer = null;
  }

  const serviceUnreachable = (err) => typeof err === 'string' && /temporarily unavailable/i.test(err);

  // True once the restore has settled (signed in or not), false when it
  // failed for good or goes on in the background.
  async function restoreSession() {
    try {
      const status = await invoke('auth_restore');
      // A callback completed meanwhile has already decided.
      if (sessionAuthenticated) return true;
      if (isSignedInStatus(status)) renderAuthenticatedUser(status.user);
      // Not signed in: the gate, shown since the start, now asks for a sign-in.
      else setGateFace('sign-in');
      return true;
    } catch (err) {
      if (sessionAuthenticated) return true;
      if (!serviceUnreachable(err)) {
        renderSignedOut(errorText(err, 'Unable to restore your account session'));
        return false;
      }
      const wait = RESTORE_RETRY_MS[Math.min(restoreAttempt, RESTORE_RETRY_MS.length - 1)];
      restoreAttempt += 1;
      renderUnreachable(wait);
      stopRestoreRetry();
      restoreRetryTimer = setTimeout(async () => {
        restoreRetryTimer = null;
        if (sessionAuthenticated || authGate?.getAttribute('data-face') !== 'unreachable') return;
        setGateFace('connecting', 'Connecting to your account…', 'Checking your sign-in with the Velmora AI service.');
        if (await restoreSession()) await checkSetup();
      }, wait);
      return false;
    }
  }

  async function checkSetup() {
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

  loginButton?.addEventListener('click', async () => {
    loginButton.disabled = true;
    setGateError('');
    try {
      await invoke('auth_start_login');
    } catch (err) {
      // The browser that would not start is the user's to look into; say so
      // in words, with the system's reason.
      const text = errorText(err, 'Unable to open login');
      const browser = /^open browser: ([\s\S]*)$/.exec(text);
      setGateError(browser
        ? `Your browser could not be opened for the sign-in: ${browser[1].trim() || 'no reason given'}. Press Open login to try again.`
        : text);
    } finally {
      loginButton.disabled = false;
    }
  });

  accountButton?.addEventListener('click', () => {
    accountMenu?.classList.toggle('hidden');
  });

  const signoutButtons = [$('btn-account-logout'), $('btn-settings-signout')].filter(Boolean);
  const keptButtonLabels = new WeakMap();

  function setSignoutBusy(busy) {
    for (const button of signoutButtons) {
      if (busy) {
        if (!keptButtonLabels.has(button)) keptButtonLabels.set(button, button.textContent);
        button.disabled = true;
        button.classList.add('is-loading');
        button.setAttribute('aria-busy', 'true');
        const spinner = buildSpinner('vm-spinner-sm');
        spinner.removeAttribute('role');
        spinner.removeAttribute('aria-label');
        spinner.setAttribute('aria-hidden', 'true');
        button.replaceChildren(spinner, document.createTextNode('Signing out…'));
      } else {
        button.disabled = false;
        button.classList.remove('is-loading');
        button.removeAttribute('aria-busy');
        if (keptButtonLabels.has(button)) {
          button.textContent = keptButtonLabels.get(button);
          keptButtonLabels.delete(button);
        }
      }
    }
  }

  async function handleSignout() {
    if (signoutInFlight) return;
    signoutInFlight = true;
    setSignoutBusy(true);
    try {
      if (hasShell()) await invoke('auth_logout');
    } catch {
      // Signed out locally whatever the service said.
    } finally {
      renderSignedOut('');
      page.afterSignOut?.();
      setSignoutBusy(false);
      signoutInFlight = false;
    }
  }

  for (const button of signoutButtons) button.addEventListener('click', handleSignout);

  return {
    initializeAuth,
    refreshCredits,
    renderSignedOut,
    isSignedIn: () => sessionAuthenticated,
    currentUser: () => currentAuthUser,
    onAuthChange(hook) {
      authHooks.push(hook);
    },
  };
}
