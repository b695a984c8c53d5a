// The sign-in gate and the account menu: the gate's faces, the signed-in
// user shown in the menu, and the gate back at sign-out. Each function gets
// the area's record, `account` ({page, els, gateTexts, creditsTitle, state,
// hooks}, made by installAccount).
import { accountFace } from './account-texts.js';
import { refreshCredits, showBalance } from './credits.js';

function setSessionAuthenticated(account, authenticated) {
  account.state.signedIn = Boolean(authenticated);
  for (const hook of account.hooks) hook(account.state.signedIn);
}

export function setGateError(account, message) {
  const { authError } = account.els;
  if (!authError) return;
  authError.textContent = message || '';
  authError.classList.toggle('hidden', !message);
}

// The gate's three faces: the call to sign in, a stored session still
// being checked with the service, and a service that cannot be reached.
// Only the first asks for a sign-in: the other two are a signed-in user
// waiting for the service, whom a login button would only mislead.
export function setGateFace(account, face, title = account.gateTexts.title, copy = account.gateTexts.copy) {
  const { gateTitle, gateCopy, authGate, loginButton } = account.els;
  if (gateTitle) gateTitle.textContent = title;
  if (gateCopy) gateCopy.textContent = copy;
  authGate?.setAttribute('data-face', face);
  authGate?.setAttribute('aria-busy', face === 'sign-in' ? 'false' : 'true');
  loginButton?.classList.toggle('hidden', face !== 'sign-in');
}

export function stopRestoreRetry(account) {
  clearTimeout(account.state.restoreTimer);
  account.state.restoreTimer = null;
}

export function renderAuthenticatedUser(account, user) {
  const { authGate, accountControl, creditsBadge, accountName, accountEmail, accountAvatar } = account.els;
  if (!authGate || !accountControl || !user) return;
  stopRestoreRetry(account);
  account.state.user = user;
  setSessionAuthenticated(account, true);

  authGate.classList.add('hidden');
  accountControl.classList.remove('hidden');
  creditsBadge?.classList.remove('hidden');

  const face = accountFace(user);
  if (accountName) accountName.textContent = face.label;
  if (accountEmail) accountEmail.textContent = face.email;

  if (accountAvatar) {
    accountAvatar.replaceChildren();
    if (face.imageUrl) {
      const img = document.createElement('img');
      img.alt = '';
      // Set before src: the account picture is fetched from an outside
      // host, which has no business learning where the page lives.
      img.referrerPolicy = 'no-referrer';
      img.src = face.imageUrl;
      accountAvatar.appendChild(img);
    } else {
      accountAvatar.textContent = face.initial;
    }
  }

  setGateError(account, '');
  // Another account's balance, or none yet: not this account's.
  showBalance(account, null, 'reading the balance…');
  refreshCredits(account);
}

function showGate(account, message) {
  const { authGate, accountControl, accountMenu, creditsBadge } = account.els;
  account.state.user = null;
  setSessionAuthenticated(account, false);
  authGate?.classList.remove('hidden');
  accountControl?.classList.add('hidden');
  accountMenu?.classList.add('hidden');
  creditsBadge?.classList.add('hidden');
  setGateError(account, message);
}

export function renderConnecting(account) {
  showGate(account, '');
  setGateFace(account, 'connecting', 'Connecting to your account…', 'Checking your sign-in with the Velmora AI service.');
}

export function renderUnreachable(account, retryMs) {
  showGate(account, '');
  const seconds = Math.round(retryMs / 1000);
  setGateFace(account, 'unreachable', 'Cannot reach Velmora AI',
    `The sign-in service cannot be reached right now. Your sign-in is kept; trying again in ${seconds} s.`);
}

export function renderSignedOut(account, message = '') {
  stopRestoreRetry(account);
  setGateFace(account, 'sign-in');
  showGate(account, message);
}
