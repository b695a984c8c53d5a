// Project sessions: the page's token for the project that is open right now.
// Every asynchronous step on the open project captures the session that
// started it and drops its result once that session is no longer current, so
// a late reply for an earlier opening can never write into the view of a
// later one. Pure functions only: nothing here touches the page.

const text = (value) => (value === undefined || value === null ? '' : String(value));

// Identity is (mod id, folder) compared exactly: no case folding, no path
// normalisation, because two folders that differ only in case are two
// workspaces on a case-sensitive disk.
export function sameProjectIdentity(left, right) {
  if (!left || !right) return false;
  return text(left.modid) === text(right.modid) && text(left.folder) === text(right.folder);
}

// The arguments of a workspace command for a session: the mod id, and the
// folder only when the session has one.
export function sessionArgs(session, extra = {}) {
  const args = { modid: text(session?.modid) };
  if (session?.folder) args.folder = session.folder;
  return { ...args, ...extra };
}

export function resolveCreatedProject(projects, created, options = {}) {
  const list = Array.isArray(projects) ? projects : [];
  const modid = text(created?.modid);
  const folder = text(created?.folder);
  if (modid === '') return null;
  if (folder !== '') {
    const match = list.find((project) => sameProjectIdentity(project, { modid, folder }));
    if (match) return match;
  }
  if (!options?.allowUniqueModidFallback) return null;
  const sameModid = list.filter((project) => project && text(project.modid) === modid);
  return sameModid.length === 1 ? sameModid[0] : null;
}

const MAX_MODID_LENGTH = 32;
const MAX_NAME_LENGTH = 60;
const MAX_IDENTITY_INDEX = 9999;

export function uniqueProjectIdentity(projects, requested) {
  const baseModid = text(requested?.modid).trim() || 'ai_mod';
  const baseName = text(requested?.name).trim() || 'AI Mod';
  const list = Array.isArray(projects) ? projects : [];
  const takenModids = new Set(list.map((p) => text(p?.modid).toLowerCase()));
  const takenNames = new Set(list.map((p) => text(p?.name).toLowerCase()));
  for (let index = 1; index <= MAX_IDENTITY_INDEX; index += 1) {
    const idSuffix = index === 1 ? '' : `_${index}`;
    const nameSuffix = index === 1 ? '' : ` ${index}`;
    // Cut by code points so a name never ends in half a surrogate pair.
    const modid = Array.from(baseModid).slice(0, Math.max(1, MAX_MODID_LENGTH - idSuffix.length)).join('') + idSuffix;
    const name = Array.from(baseName).slice(0, Math.max(1, MAX_NAME_LENGTH - nameSuffix.length)).join('') + nameSuffix;
    if (!takenModids.has(modid.toLowerCase()) && !takenNames.has(name.toLowerCase())) return { modid, name };
  }
  throw new Error('No unique project identity is available.');
}

function targetList(targets) {
  if (!Array.isArray(targets)) return [];
  return Object.freeze(targets.map((entry) => text(entry)).filter((entry) => entry !== ''));
}

export function createProjectSessionCoordinator() {
  let counter = 0;
  let active = null;
  return Object.freeze({
    activate(project) {
      counter += 1;
      const source = project ?? {};
      active = Object.freeze({
        modid: text(source.modid),
        folder: text(source.folder),
        generator: text(source.generator),
        mod_elements_package: text(source.mod_elements_package),
        targets: targetList(source.targets),
        primaryGenerator: text(source.primary_generator) || text(source.generator),
        epoch: counter,
      });
      return active;
    },
    invalidate() {
      counter += 1;
      active = null;
    },
    current() {
      return active;
    },
    isCurrent(session) {
      return Boolean(session) && session === active && session.epoch === counter;
    },
    // The counter, for diagnostics and tests.
    epoch() {
      return counter;
    },
  });
}

// The open project of the page: the projects area activates and ends its
// sessions, every other area asks it whether the session it holds is current.
export const projectSessions = createProjectSessionCoordinator();

export const projectSessionCurrent = (session) => projectSessions.isCurrent(session);

export function requireProjectSession(session) {
  if (!projectSessionCurrent(session)) throw staleProjectError();
  return session;
}

// ----- errors shared by every Part that works on the open project -----

export const STALE_PROJECT_SESSION = 'STALE_PROJECT_SESSION';
export const STALE_PROJECT_LIST = 'STALE_PROJECT_LIST';

export function staleProjectError() {
  const error = new Error('Project session changed.');
  error.code = STALE_PROJECT_SESSION;
  return error;
}

export function staleProjectListError() {
  const error = new Error('Project list refresh was superseded.');
  error.code = STALE_PROJECT_LIST;
  return error;
}

export function errorMessage(error) {
  if (typeof error === 'string') return error;
  if (error && typeof error.message === 'string' && error.message !== '') return error.message;
  return String(error);
}

export function uncertainMutationError(error, domain) {
  const marked = error instanceof Error
    ? error
    : new Error(typeof error === 'string' ? error : String(error));
  marked.mutatedDomain = domain;
  return marked;
}

// An error object shows as its kind and message; a command rejection (text)
// shows as it came.
export function describeFailure(error) {
  if (error instanceof Error) return `${error.name}: ${error.message}`;
  return String(error);
}
