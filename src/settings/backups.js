// Cloud backups in the settings: back the open project up to the service,
// list what the service holds, restore one over the open project or delete
// it. Packing, transfer and restore are the back end's; this module only
// asks for them and says how it went in the row's status line.
//
// The two formats are pure so that a case table can pin them down; the rest
// touches the page only once `installCloudBackups` runs.

const MIB = 1048576;

export function formatBackupBytes(bytes) {
  const raw = Number(bytes);
  // Infinity is "a number" too, but printing "Infinity MB" helps nobody.
  const value = Number.isFinite(raw) ? raw : 0;
  if (value >= MIB) return `${(value / MIB).toFixed(2)} MB`;
  return `${Math.max(1, Math.floor(value / 1024 + 0.5))} KB`;
}

export function formatBackupDate(unixSeconds) {
  const date = new Date(Number(unixSeconds ?? 0) * 1000);
  if (Number.isNaN(date.getTime())) return '';
  return date.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

export function backupDoneMessage(result) {
  const n = Number(result?.sounds_transcoded ?? 0) || 0;
  const files = result?.files ?? '?';
  const head = `Backed up ${files} files (${formatBackupBytes(result?.size_bytes)})`;
  return n === 0 ? `${head}.` : `${head}, ${n} big sound${n === 1 ? '' : 's'} shrunk for storage.`;
}

const rejectionText = (err, fallback) => (typeof err === 'string' ? err : fallback);

// The back end packs only a workspace with a project file and at least one
// element definition. The folder check before it has already found the
// project file, so for a project the app lists this answer means no element
// has been made yet: say that, rather than doubt the folder the app made.
const NOT_A_WORKSPACE = 'this folder does not look like a mod workspace';
export function backupFailureText(err) {
  if (err === NOT_A_WORKSPACE) return 'A project needs at least one element before it can be backed up. Add an element, then back it up.';
  return rejectionText(err, 'Backup failed.');
}

function actionButton(label, action, projectId) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'btn btn-secondary';
  button.textContent = label;
  button.dataset.action = action;
  button.dataset.projectId = projectId;
  return button;
}

// One backup of the list, with its Restore and Delete buttons.
function backupRow(backup) {
  const projectId = String(backup?.project_id ?? '');
  const item = document.createElement('div');
  item.className = 'cloud-backup-item';
  const info = document.createElement('div');
  info.className = 'cloud-backup-info';
  const name = document.createElement('div');
  name.className = 'cloud-backup-name';
  name.textContent = String(backup?.modid || projectId);
  const meta = document.createElement('div');
  meta.className = 'cloud-backup-meta';
  meta.textContent = `${formatBackupBytes(backup?.size_bytes)} · ${formatBackupDate(backup?.updated_at)}`;
  info.append(name, meta);
  item.append(info, actionButton('Restore', 'restore', projectId), actionButton('Delete', 'delete', projectId));
  return item;
}

// `page`: {$, invoke, hasShell, currentSession()}.
export function installCloudBackups(page) {
  const { $, invoke, hasShell } = page;
  const status = $('cloud-backup-status');
  const list = $('cloud-backup-list');
  const backupButton = $('btn-cloud-backup-now');
  const emptyLine = $('cloud-backup-empty');

  // A failure reads as one; any later message, or none, clears that look.
  function setCloudStatus(text, { failed = false } = {}) {
    if (!status) return;
    status.textContent = text;
    status.classList.toggle('is-error', failed && text !== '');
  }
  const showFailure = (text) => setCloudStatus(text, { failed: true });
  // An action that starts takes the line: the message of an earlier one
  // would read as this one's.
  function clearForAction() {
    setCloudStatus('');
    dropKeepMark();
  }
  const setKeepMark = () => { if (status) status.dataset.keepMessage = 'true'; };
  const dropKeepMark = () => { if (status) delete status.dataset.keepMessage; };

  function renderCloudBackups(backups) {
    if (!list) return;
    const items = (Array.isArray(backups) ? backups : []).map(backupRow);
    list.replaceChildren(...items);
    emptyLine?.classList.toggle('hidden', items.length !== 0);
  }

  // Refreshes overlap (each opening of the settings starts one, a backup or
  // a delete awaits its own): only the newest may write, or an older list
  // would bring back a backup deleted since, or spend the keep mark a newer
  // message needs.
  const state = { refreshes: 0 };
  async function refreshCloudBackups() {
    if (!list || !hasShell()) return;
    const refresh = ++state.refreshes;
    let reply;
    let failure;
    try {
      reply = await invoke('cloud_backup_list');
    } catch (err) {
      failure = { err };
    }
    if (refresh !== state.refreshes) return;
    if (failure) {
      list.replaceChildren();
      // Whether the service holds any is not known.
      emptyLine?.classList.add('hidden');
      showFailure(rejectionText(failure.err, 'Cloud backups are unavailable.'));
    } else {
      renderCloudBackups(reply?.backups);
      if (status?.dataset.keepMessage !== 'true') setCloudStatus('');
    }
    dropKeepMark();
  }

  async function backUpNow() {
    const session = page.currentSession();
    if (!session || !session.folder) {
      setCloudStatus('Open a project first, then back it up.');
      return;
    }
    if (!hasShell() || !backupButton) return;
    clearForAction();
    backupButton.disabled = true;
    backupButton.textContent = 'Backing up…';
    try {
      const result = await invoke('cloud_backup_create', { folder: session.folder });
      setCloudStatus(backupDoneMessage(result));
      setKeepMark();
      await refreshCloudBackups();
    } catch (err) {
      showFailure(backupFailureText(err));
      setKeepMark();
    } finally {
      backupButton.disabled = false;
      backupButton.textContent = 'Back up now';
    }
  }

  async function deleteBackup(button, projectId) {
    if (!window.confirm('Delete this cloud backup? This cannot be undone.')) return;
    clearForAction();
    button.disabled = true;
    try {
      await invoke('cloud_backup_delete', { projectId });
      await refreshCloudBackups();
    } catch (err) {
      showFailure(rejectionText(err, 'Delete failed.'));
    } finally {
      button.disabled = false;
    }
  }

  async function restoreBackup(button, projectId) {
    const session = page.currentSession();
    if (!session || !session.folder) {
      setCloudStatus('Open the project first, then restore over it.');
      return;
    }
    if (!window.confirm('Restore this backup over the open project? Local elements and art will be replaced.')) return;
    clearForAction();
    button.disabled = true;
    button.textContent = 'Restoring…';
    try {
      const result = await invoke('cloud_backup_restore', { folder: session.folder, projectId });
      setCloudStatus(`Restored ${result?.files_restored ?? '?'} files. Reopen the project to pick up every change.`);
    } catch (err) {
      showFailure(rejectionText(err, 'Restore failed.'));
    } finally {
      setKeepMark();
      button.disabled = false;
      button.textContent = 'Restore';
    }
  }

  list?.addEventListener('click', (event) => {
    const button = event.target instanceof Element ? event.target.closest('button[data-action]') : null;
    if (!button || !list.contains(button) || button.disabled || !hasShell()) return;
    const projectId = button.dataset.projectId ?? '';
    if (button.dataset.action === 'delete') deleteBackup(button, projectId);
    else if (button.dataset.action === 'restore') restoreBackup(button, projectId);
  });
  backupButton?.addEventListener('click', backUpNow);
  // Each opening of the settings shows the service's list as it is now.
  $('btn-open-settings')?.addEventListener('click', () => { refreshCloudBackups(); });

  return { refreshCloudBackups, renderCloudBackups, setCloudStatus };
}
