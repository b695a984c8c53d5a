// Signing out, from the account menu or the settings: both buttons show
// the sign-out under way, and the page is signed out whatever the service
// said.
import { buildSpinner } from '../base/loading.js';
import { renderSignedOut } from './gate.js';

// `account`: the area's record.
export function installSignOut(account) {
  const { page, state } = account;
  const { $, invoke, hasShell } = page;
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
    if (state.signoutInFlight) return;
    state.signoutInFlight = true;
    setSignoutBusy(true);
    try {
      if (hasShell()) await invoke('auth_logout');
    } catch {
      // Signed out locally whatever the service said.
    } finally {
      renderSignedOut(account, '');
      page.afterSignOut?.();
      setSignoutBusy(false);
      state.signoutInFlight = false;
    }
  }

  for (const button of signoutButtons) button.addEventListener('click', handleSignout);
}
