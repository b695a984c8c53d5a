// The credits badge: the signed-in account's balance, read at every sign-in
// and after every assistant turn.
import { errorText } from './account-texts.js';

// A balance the page has not read, or could not read, is shown as not
// known: a "0" there reads as an empty account.
export function showBalance(account, balance, unknownReason = '') {
  const { creditsAmount, creditsBadge, creditsBadgeButton } = account.els;
  const { creditsTitle } = account;
  if (!creditsAmount) return;
  const known = typeof balance === 'number' && Number.isFinite(balance);
  creditsAmount.textContent = known ? new Intl.NumberFormat().format(balance) : '–';
  creditsBadge?.classList.toggle('is-unknown', !known);
  creditsBadgeButton?.setAttribute('title', known ? creditsTitle : `${creditsTitle}: ${unknownReason}`);
}

// An older answer landing after a newer one would show a balance already
// spent: only the newest read is shown.
export async function refreshCredits(account) {
  const { state } = account;
  const { hasShell, invoke } = account.page;
  if (!hasShell() || !state.signedIn) return;
  const sequence = ++state.creditsSequence;
  try {
    const info = await invoke('auth_get_credits');
    if (sequence !== state.creditsSequence) return;
    const balance = info?.balance;
    if (typeof balance === 'number' && Number.isFinite(balance)) showBalance(account, balance);
    else showBalance(account, null, 'the balance is not known');
  } catch (err) {
    if (sequence !== state.creditsSequence) return;
    showBalance(account, null, `the balance could not be read (${errorText(err, 'no answer')})`);
  }
}
