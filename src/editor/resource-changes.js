// The resources view's imports (a file chosen through the shell's open
// dialog) and deletes. Each runs for the open project's session only, under
// the view's loader, and draws the view again from the lists read afresh;
// a failure is said in the view's status line. Each function takes the
// view's record (see installResources).
import { refreshAllDropdowns } from '../base/registries.js';
import { sameProjectIdentity, sessionArgs } from '../base/project-session.js';
import { baseNameWithout, fileNameOf } from './resource-lists.js';
import { redrawAfterChange, reportFailure, showStatus } from './resource-drawing.js';

// The session of the open project when it is the one named, else null.
function isOpenProject(view, modid, folder) {
  const { projectSessions, projectSessionCurrent } = view.projects;
  const session = projectSessions.current();
  if (!session || !projectSessionCurrent(session)) return null;
  return sameProjectIdentity(session, { modid, folder }) ? session : null;
}

async function chooseFile(filterName, extensions) {
  const dialog = window.__VELMORA__?.dialog;
  if (!dialog?.open) return '';
  const chosen = await dialog.open({ multiple: false, filters: [{ name: filterName, extensions }] });
  if (typeof chosen === 'string') return chosen;
  return typeof chosen?.path === 'string' ? chosen.path : '';
}

// One row an import kind. `fields` gives the command's arguments for the
// chosen file, or null when the user cancelled or the session ended while
// asked; `refreshes`: the drop-downs that list these resources are drawn
// again after the import.
const IMPORTS = Object.freeze({
  texture: {
    filter: ['PNG Image', ['png']], loading: 'Importing texture…', command: 'import_texture',
    failure: 'Failed to import texture', refreshes: true,
    fields: (path, _session, _current, category) => ({ type: category || 'block', name: baseNameWithout(path, '.png'), sourcePath: path }),
  },
  sound: {
    filter: ['OGG Audio', ['ogg']], loading: 'Importing sound…', command: 'import_sound',
    failure: 'Failed to import sound', refreshes: false,
    fields(path, session, current) {
      const base = baseNameWithout(path, '.ogg');
      const eventName = window.prompt('Sound event name (e.g., block.mymod.click):', `block.${session.modid}.${base}`);
      if (!eventName || !current(session)) return null;
      const category = window.prompt(
        'Sound category (neutral, ambient, block, weather, hostile, music, player, record, voice):', 'neutral') || 'neutral';
      if (!current(session)) return null;
      return { name: eventName, category, sourcePath: path };
    },
  },
  model: {
    filter: ['3D Models', ['json', 'obj', 'java', 'geo.json']], loading: 'Importing model…', command: 'import_model',
    failure: 'Failed to import model', refreshes: true,
    fields: (path) => ({ name: fileNameOf(path), sourcePath: path }),
  },
});

// Imports one file of `kind` into the project `modid` in `folder`;
// `category` is a texture's.
export async function importResource(view, kind, modid, folder = '', category = 'block') {
  const row = IMPORTS[kind];
  const session = isOpenProject(view, modid, folder);
  if (!session) return;
  const { projectSessionCurrent, requireProjectSession } = view.projects;
  showStatus(view, '');
  try {
    const path = await chooseFile(...row.filter);
    if (!path || !projectSessionCurrent(session)) return;
    const fields = row.fields(path, session, projectSessionCurrent, category);
    if (!fields) return;
    await view.page.withLoading(view.nodes.wrap, row.loading, async () => {
      requireProjectSession(session);
      const answer = await view.page.invoke(row.command, sessionArgs(session, fields));
      requireProjectSession(session);
      if (!answer) return;
      if ((await redrawAfterChange(view, session)) && row.refreshes) refreshAllDropdowns('block_models');
    });
  } catch (err) {
    reportFailure(view, err, row.failure, session);
  }
}

// `resource`: {name} and a texture's {type}.
export async function deleteResource(view, modid, kind, resource, folder = '') {
  const session = isOpenProject(view, modid, folder);
  if (!session) return;
  const { requireProjectSession } = view.projects;
  showStatus(view, '');
  try {
    await view.page.withLoading(view.nodes.wrap, `Deleting ${kind}…`, async () => {
      requireProjectSession(session);
      if (kind === 'texture') {
        await view.page.invoke('delete_texture', sessionArgs(session, { type: resource.type || 'block', name: resource.name }));
      } else if (kind === 'sound') {
        await view.page.invoke('delete_sound', sessionArgs(session, { name: resource.name }));
      } else {
        await view.page.invoke('delete_model', sessionArgs(session, { name: resource.name }));
      }
      requireProjectSession(session);
      await redrawAfterChange(view, session);
    });
  } catch (err) {
    reportFailure(view, err, `Failed to delete ${kind}`, session);
  }
}
