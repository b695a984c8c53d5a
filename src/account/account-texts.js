// What the account area reads from the back end's answers and says about
// them: no DOM, tested by case tables.

// A command's refusal is shown as it came; anything else as `fallback`.
export const errorText = (err, fallback) => (typeof err === 'string' ? err : fallback);

export const isSignedInStatus = (status) => Boolean(status && status.authenticated === true && status.user);

const textOf = (value) => (typeof value === 'string' ? value : '');

// How the account menu shows `user`: its label, its second line, and the
// picture or, without one, the label's first letter.
export function accountFace(user) {
  const displayName = textOf(user.display_name);
  const email = textOf(user.email);
  const label = displayName || email || 'Account';
  return { label, email: email || label, imageUrl: textOf(user.image_url), initial: (Array.from(label)[0] || '').toUpperCase() };
}

// The stored session is checked with the service; while the service cannot
// be reached the check is repeated, further apart each time.
const RESTORE_RETRY_MS = [3000, 6000, 12000, 30000];
export const restoreRetryMs = (attempt) => RESTORE_RETRY_MS[Math.min(attempt, RESTORE_RETRY_MS.length - 1)];

export const serviceUnreachable = (err) => typeof err === 'string' && /temporarily unavailable/i.test(err);

// The browser that would not start is the user's to look into; say so in
// words, with the system's reason.
export function loginFailureText(err) {
  const text = errorText(err, 'Unable to open login');
  const browser = /^open browser: ([\s\S]*)$/.exec(text);
  return browser
    ? `Your browser could not be opened for the sign-in: ${browser[1].trim() || 'no reason given'}. Press Open login to try again.`
    : text;
}
