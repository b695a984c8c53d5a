// The sign-in gate, the account menu and the credits badge: the gate and
// the menu (account/gate.js), the balance (credits.js), signing in
// (sign-in.js) and out (sign-out.js). This module makes the area's one
// record and wires them.
import { initializeAuth, installLoginButton } from './sign-in.js';
import { installSignOut } from './sign-out.js';
import { renderSignedOut } from './gate.js';
import { refreshCredits } from './credits.js';

// `page`: {$, invoke, listen, hasShell, afterSignOut()}.
export function installAccount(page) {
  const { $ } = page;
  const els = {
    authGate: $('auth-gate'),
    authError: $('auth-gate-error'),
    loginButton: $('btn-auth-login'),
    accountControl: $('app-account'),
    accountButton: $('btn-account'),
    accountMenu: $('account-menu'),
    accountAvatar: $('account-avatar'),
    accountName: $('account-name'),
    accountEmail: $('account-email'),
    creditsBadge: $('header-credits'),
    creditsAmount: $('header-credits-amount'),
    creditsBadgeButton: $('btn-view-credits'),
    gateTitle: $('auth-gate-title'),
    gateCopy: $('auth-gate-copy'),
  };
  const account = {
    page,
    els,
    // The gate's own texts, which its call to sign in shows again.
    gateTexts: { title: els.gateTitle?.textContent ?? '', copy: els.gateCopy?.textContent ?? '' },
    creditsTitle: els.creditsBadgeButton?.getAttribute('title') ?? 'AI Credits',
    // Whether and who is signed in, the sign-in callback and the sign-out
    // under way, the newest balance read, and the stored session's next
    // check while the service cannot be reached.
    state: {
      signedIn: false,
      user: null,
      callbackInFlight: false,
      signoutInFlight: false,
      creditsSequence: 0,
      restoreTimer: null,
      restoreAttempt: 0,
    },
    // The areas that follow the signed-in state (the assistant, the one-shot
    // build) are told of every change.
    hooks: [],
  };

  installLoginButton(account);
  els.accountButton?.addEventListener('click', () => {
    els.accountMenu?.classList.toggle('hidden');
  });
  installSignOut(account);

  return {
    initializeAuth: () => initializeAuth(account),
    refreshCredits: () => refreshCredits(account),
    renderSignedOut: (message) => renderSignedOut(account, message),
    isSignedIn: () => account.state.signedIn,
    currentUser: () => account.state.user,
    onAuthChange(hook) {
      account.hooks.push(hook);
    },
  };
}
