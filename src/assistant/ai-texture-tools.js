// The assistant's texture and model tools: sample search and palettes,
// recolouring a sample into a new texture, an original texture from the
// service, a project texture's palettes and their recolouring in place, and
// the outside mods' models with their textures. The back end does the pixel
// work and the service calls; these order the calls, import the results and
// keep the record of where each texture came from.
import { findProjectTexture, resourceRegistry } from '../base/registries.js';
import { STALE_PROJECT_SESSION, projectSessions } from '../base/project-session.js';
import { beginLoading, endLoading } from '../base/loading.js';
import { AI_NO_PROJECT_ERROR } from '../base/ai-constants.js';
import { runGenerateTextureTool, withResultWarnings } from './ai-generate-texture.js';
import { redrawAiResources, refreshAiModelDropdowns, reloadAiResources } from './ai-resources.js';
import {
  consoleLine, errorMessageOf, invoke, uncertainMutationError, requireSession, sessionArgs, upperFirst,
} from './ai-tool-support.js';
import {
  AI_TEXTURE_NAME, aiBoundedResults, aiEditedRecord, aiLicenceSourceOf, aiModelNamesOf, aiModelSourceArg,
  aiModelTextureName, aiModelTexturePathsOf, aiModelTexturePlace, aiNewTextureNameArg, aiQueryArg, aiSamplePathsOf, aiSearchLimitArg,
  aiTextureCategoryArg, aiTextureCategoryError, aiTextureSourceArg,
} from './ai-texture-vocabulary.js';
import { isPlainObject } from '../base/json-text.js';

const RECORDS_FILE_ERROR = '[assistant] the texture records could not be saved:';
const COLOURS_REQUIRED = 'colors is required. Give each palette to recolour an entry with its id and a new base colour, and leave the rest out.';
const NO_IMAGE = 'no image came back';

const isStale = (error) => error?.code === STALE_PROJECT_SESSION;
const textOf = (value) => (typeof value === 'string' ? value.trim() : '');
const reason = (error) => {
  const text = errorMessageOf(error);
  return text ? upperFirst(text) : 'The AI request failed.';
};
const withStale = (error) => {
  if (isStale(error)) throw error;
};

// ----- what the searches gave the model in this conversation -----

// The sample paths and model names the searches returned, per conversation
// (its history list; the project session when a call comes without one):
// the model may only hand back what it was shown, never a path of its own.
// A model search shows its models' texture paths too, and those are what
// the model reads palettes of to choose a model's colours.
const shown = new WeakMap();
function shownFor(conversation, project) {
  const key = conversation && typeof conversation === 'object' ? conversation : project;
  if (!key || typeof key !== 'object') return { samples: new Set(), models: new Set() };
  let entry = shown.get(key);
  if (!entry) {
    entry = { samples: new Set(), models: new Set() };
    shown.set(key, entry);
  }
  return entry;
}
const SAMPLE_UNSEEN = 'That sample_path was not returned by find_texture_sample or find_mod_model. Call find_texture_sample first and pass back one of the paths it returned, exactly as it came.';
const MODEL_UNSEEN = 'That model_name was not returned by find_mod_model. Call find_mod_model first and pass back one of the model names it returned, exactly as it came.';

// ----- lookups -----

const sameName = (a, b) => String(a).toLowerCase() === String(b).toLowerCase();

// A list that cannot be read finds nothing; a project that closed meanwhile
// ends the tool.
async function aiFindProjectTexture(project, name) {
  requireSession(project);
  try {
    return await findProjectTexture(name, {
      listTextures: () => invoke('list_textures', sessionArgs(project)),
      stillWanted: () => Boolean(requireSession(project)),
    });
  } catch (error) {
    withStale(error);
    console.warn('[assistant] the project textures could not be listed:', error);
    return null;
  }
}

async function findProjectModel(project, fileName) {
  requireSession(project);
  const known = resourceRegistry.models.find((m) => sameName(m?.label, fileName));
  if (known) return known;
  try {
    const reply = await invoke('list_models', sessionArgs(project));
    requireSession(project);
    const models = Array.isArray(reply?.models) ? reply.models : [];
    return models.find((m) => sameName(m?.name, fileName)) ?? null;
  } catch (error) {
    withStale(error);
    console.warn('[assistant] the project models could not be listed:', error);
    return null;
  }
}

// ----- records and licences -----

const folderOf = (project) => (project?.folder ? project.folder : '');
const currentProject = () => projectSessions.current();

// A file that cannot be read as records reads as none.
async function loadAiTextureRecords(project = currentProject()) {
  if (!folderOf(project)) return {};
  return (await readAiTextureRecords(project)).records ?? {};
}

async function saveAiTextureRecords(records, project = currentProject()) {
  if (!folderOf(project)) return;
  try {
    requireSession(project);
    await invoke('save_ai_texture_records', { folder: project.folder, records: JSON.stringify(records) });
    requireSession(project);
  } catch (error) {
    withStale(error);
    console.warn(RECORDS_FILE_ERROR, error);
  }
}

// The records as they stand: {records}, or {unreadable} with the reason
// when the file holds something that cannot be read as records, which a
// write would otherwise replace with the new entries alone.
async function readAiTextureRecords(project) {
  let text;
  try {
    requireSession(project);
    text = await invoke('load_ai_texture_records', { folder: project.folder });
    requireSession(project);
  } catch (error) {
    withStale(error);
    return { unreadable: errorMessageOf(error) || 'it could not be read' };
  }
  if (typeof text !== 'string' || text.trim() === '') return { records: {} };
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return { unreadable: 'it is not valid JSON' };
  }
  return isPlainObject(value) ? { records: value } : { unreadable: 'it does not hold a JSON object' };
}

// Changes the records; gives a warning for the tool's result when they
// could not be written, or ''.
async function writeRecords(project, change) {
  if (!folderOf(project)) return '';
  const read = await readAiTextureRecords(project);
  if (read.unreadable !== undefined) {
    console.warn(`[assistant] ai-texture-records.json was left as it is, since it cannot be read (${read.unreadable}).`);
    return `The texture's record was not written: ai-texture-records.json cannot be read (${read.unreadable}), so it was left as it is.`;
  }
  change(read.records);
  await saveAiTextureRecords(read.records, project);
  return '';
}

async function recordModAssetUse(project, path) {
  const source = aiLicenceSourceOf(path);
  if (!source || !folderOf(project)) return;
  try {
    requireSession(project);
    await invoke('record_mod_license', { folder: project.folder, source });
    requireSession(project);
  } catch (error) {
    withStale(error);
    console.warn('[assistant] the licence could not be staged:', error);
  }
}

// ----- loading and reloads -----

const gridHost = () => document.querySelector('.resources-grid-wrap') ?? document.getElementById('editor-main');

function beginOverlay(label) {
  const host = gridHost();
  return { host, token: beginLoading(host, label) };
}
function endOverlay(overlay) {
  endLoading(overlay.host, overlay.token);
}

async function refreshResources(project, { models = true } = {}) {
  await reloadAiResources(project);
  requireSession(project);
  redrawAiResources();
  if (models) refreshAiModelDropdowns();
}

// After a change that is in the workspace: a reload that fails does not undo
// it, so it is a warning for the result ('' when the reload went well). The
// turn reloads the resources once more when it ends.
async function refreshAfterChange(project, options) {
  try {
    await refreshResources(project, options);
    return '';
  } catch (error) {
    withStale(error);
    console.warn('[assistant] the resources could not be reloaded:', error);
    return `The change is in the project, but the resource list could not be reloaded (${reason(error)}). Do not make it again.`;
  }
}

// ----- the tools -----

export async function aiToolFindTextureSample(args, project, conversation) {
  const category = aiTextureCategoryArg(args.category);
  if (!category) return { error: aiTextureCategoryError(args.category) };
  const source = aiTextureSourceArg(args.source);
  if (source.error) return { error: source.error };
  const query = aiQueryArg(args.query);
  const limit = aiSearchLimitArg(args.limit);
  const request = { category, source: source.source };
  if (query !== '') request.query = query;
  if (limit !== undefined) request.limit = limit;
  let reply;
  try {
    reply = await invoke('texture_search', request);
  } catch (error) {
    withStale(error);
    return { error: `The texture library could not be searched (${reason(error)}).` };
  }
  const results = Array.isArray(reply?.results) ? reply.results : [];
  const head = { source: source.source, category, query };
  if (results.length === 0) {
    return { ...head, results: [], note: 'nothing matched. search for the texture the new one should resemble, not for the name you are inventing: emerald for a ruby, iron sword for a bronze sword' };
  }
  const out = aiBoundedResults(head, results);
  const seen = shownFor(conversation, project);
  for (const entry of out.results) for (const path of aiSamplePathsOf(entry)) seen.samples.add(path);
  return out;
}

export async function aiToolTexturePalette(args, project, conversation) {
  const samplePath = textOf(args.sample_path);
  if (samplePath === '') return { error: 'sample_path is required. Call find_texture_sample first and pass back one of the paths it returned.' };
  if (!shownFor(conversation, project).samples.has(samplePath)) return { error: SAMPLE_UNSEEN };
  let reply;
  try {
    reply = await invoke('texture_palette', { samplePath });
  } catch (error) {
    withStale(error);
    return { error: `The sample's palettes could not be read (${reason(error)}).` };
  }
  if (!Array.isArray(reply?.groups)) return { error: "The sample's palettes came back unreadable." };
  return reply;
}

export async function aiToolRecolorTexture(args, turn, project, conversation) {
  if (!project?.modid) return { error: AI_NO_PROJECT_ERROR };
  const category = aiTextureCategoryArg(args.category);
  if (!category) return { error: aiTextureCategoryError(args.category) };
  const named = aiNewTextureNameArg(args.name);
  if (named.error) return { error: named.error };
  const { name } = named;
  if (await aiFindProjectTexture(project, name)) return { error: `A texture named ${name} already exists in this project.` };
  requireSession(project);
  const samplePath = textOf(args.sample_path);
  if (samplePath === '') return { error: 'sample_path is required. Call find_texture_sample first and pass back one of the paths it returned.' };
  if (!shownFor(conversation, project).samples.has(samplePath)) return { error: SAMPLE_UNSEEN };
  const token = textOf(args.palette_token);
  if (token === '') return { error: 'palette_token is required. Call texture_palette on this sample first and pass back the palette_token it returned.' };
  const colors = Array.isArray(args.colors) ? args.colors : [];
  if (colors.length === 0) return { error: COLOURS_REQUIRED };

  const overlay = beginOverlay('Recolouring texture…');
  let made = null;
  try {
    const reply = await invoke('texture_recolor', { samplePath, token, colors });
    if (typeof reply?.path !== 'string') throw new Error(NO_IMAGE);
    made = reply;
    requireSession(project);
    try {
      await invoke('import_texture', sessionArgs(project, { type: category, name, sourcePath: reply.path }));
    } catch (error) {
      throw isStale(error) ? error : uncertainMutationError(error, 'resources');
    }
    requireSession(project);
  } catch (error) {
    withStale(error);
    if (!made) return { error: `The texture could not be recoloured (${reason(error)}).` };
    const failed = { error: `The texture was made but could not be imported (${reason(error)}).` };
    if (error?.mutatedDomain === 'resources') failed.mutated_domain = 'resources';
    return failed;
  } finally {
    endOverlay(overlay);
  }

  const reloaded = await refreshAfterChange(project);
  const recorded = await writeRecords(project, (records) => { records[name] = { sample_path: samplePath, applied: made.applied }; });
  await recordModAssetUse(project, samplePath);
  const size = `${made.width}x${made.height}`;
  turn?.addChange?.({ label: '+1 Texture', details: [['Name', name], ['Category', category], ['Size', size]] });
  consoleLine(`✓ AI made texture "${name}" (${category}, ${size})`);
  return withResultWarnings({
    imported: true, name, category, sample_path: samplePath, width: made.width, height: made.height,
    colors: made.colors, applied: made.applied, mutated_domain: 'resources',
  }, [reloaded, recorded]);
}

export function aiToolGenerateTexture(args, turn, project) {
  return runGenerateTextureTool(args, project, {
    invoke,
    requireSession,
    sessionArgs,
    findProjectTexture: aiFindProjectTexture,
    beginLoading: (label) => beginOverlay(label),
    endLoading: (overlay) => endOverlay(overlay),
    refreshResources: (p) => refreshAfterChange(p),
    writeRecord: (p, name, record) => writeRecords(p, (records) => { records[name] = record; }),
    consoleLine,
    addChange: (change) => turn?.addChange?.(change),
    isStale,
    uncertainMutationError,
    categoryArg: aiTextureCategoryArg,
    categoryError: aiTextureCategoryError,
    nameArg: aiNewTextureNameArg,
  });
}

async function projectTextureOf(args, project) {
  if (!project?.modid) return { error: AI_NO_PROJECT_ERROR };
  const name = textOf(args.name);
  if (name === '') return { error: 'name is required. Give the name of a texture in this project.' };
  const texture = await aiFindProjectTexture(project, name);
  requireSession(project);
  if (!texture) {
    return { error: `This project has no texture named ${name}. list_workspace reports the textures it holds, and search_field_values with kind texture finds one by name.` };
  }
  return { texture };
}

async function readTextureData(project, texture) {
  const reply = await invoke('read_resource_file', sessionArgs(project, { path: texture.path }));
  if (typeof reply?.data !== 'string') throw new Error(NO_IMAGE);
  return reply.data;
}

export async function aiToolViewTexturePalette(args, project) {
  const found = await projectTextureOf(args, project);
  if (found.error) return found;
  const { texture } = found;
  let data;
  try {
    data = await readTextureData(project, texture);
    requireSession(project);
  } catch (error) {
    withStale(error);
    return { error: `The texture could not be read (${reason(error)}).` };
  }
  let reply;
  try {
    reply = await invoke('texture_palette_png', { pngBase64: data, path: texture.path });
    requireSession(project);
  } catch (error) {
    withStale(error);
    return { error: `The texture's palettes could not be read (${reason(error)}).` };
  }
  if (!Array.isArray(reply?.groups)) return { error: "The texture's palettes came back unreadable." };
  const result = { name: texture.name, category: texture.type, ...reply };
  const record = (await loadAiTextureRecords(project))[texture.name];
  if (isPlainObject(record)) {
    if (typeof record.sample_path === 'string' && record.sample_path !== '') result.base_sample = record.sample_path;
    if (Array.isArray(record.applied) && record.applied.length > 0) result.overlaid = record.applied;
  }
  return result;
}

// A name for the recoloured copy while the original still stands: one that
// neither the page's list nor the engine's holds, since the copy is deleted
// again afterwards and must never be a texture of the user's.
async function stagedNameFor(project, name) {
  let listed = [];
  try {
    const reply = await invoke('list_textures', sessionArgs(project));
    requireSession(project);
    listed = Array.isArray(reply?.textures) ? reply.textures : [];
  } catch (error) {
    withStale(error);
    throw uncertainMutationError(new Error(`the project's textures could not be listed (${reason(error)}), so no side copy was made`), 'resources');
  }
  const taken = (candidate) => [...resourceRegistry.textures, ...listed].some((t) => sameName(t?.name, candidate));
  for (let n = 0; ; n += 1) {
    const candidate = `${name.slice(0, 40)}_recolour${n === 0 ? '' : n}`;
    if (!taken(candidate)) return candidate;
  }
}

export async function aiToolEditTexturePalette(args, turn, project) {
  const found = await projectTextureOf(args, project);
  if (found.error) return found;
  const { texture } = found;
  const token = textOf(args.palette_token);
  if (token === '') return { error: 'palette_token is required. Call view_texture_palette on this texture first and pass back the palette_token it returned.' };
  const colors = Array.isArray(args.colors) ? args.colors : [];
  if (colors.length === 0) return { error: COLOURS_REQUIRED };
  const base = { modid: project.modid, type: texture.type };
  const importArgs = (name, sourcePath) => sessionArgs(project, { ...base, name, sourcePath });

  const overlay = beginOverlay('Recolouring texture…');
  let recoloured;
  let data;
  // Every import takes its staged file away, so each try recolours afresh.
  const recolour = async () => {
    const reply = await invoke('texture_recolor_png', { pngBase64: data, path: texture.path, token, colors });
    if (typeof reply?.path !== 'string') throw new Error(NO_IMAGE);
    return reply;
  };
  try {
    data = await readTextureData(project, texture);
    recoloured = await recolour();
  } catch (error) {
    endOverlay(overlay);
    withStale(error);
    return { error: `The texture could not be recoloured (${reason(error)}).` };
  }

  let imported;
  try {
    requireSession(project);
    try {
      imported = await invoke('import_texture', importArgs(texture.name, recoloured.path));
      requireSession(project);
    } catch (error) {
      withStale(error);
      // The texture stands where it was: the new colours go in beside it
      // first, and it is replaced only once they are in the workspace, so a
      // failed import never costs the user the texture they had.
      const staged = await stagedNameFor(project, texture.name);
      requireSession(project);
      try {
        await invoke('import_texture', importArgs(staged, (await recolour()).path));
      } catch (stagedError) {
        withStale(stagedError);
        throw uncertainMutationError(stagedError, 'resources');
      }
      requireSession(project);
      try {
        await invoke('delete_texture', sessionArgs(project, { ...base, name: texture.name }));
        requireSession(project);
        imported = await invoke('import_texture', importArgs(texture.name, (await recolour()).path));
        requireSession(project);
      } catch (replaceError) {
        withStale(replaceError);
        throw uncertainMutationError(new Error(`${errorMessageOf(replaceError)}; the recoloured texture is kept as ${staged}`), 'resources');
      }
      try {
        await invoke('delete_texture', sessionArgs(project, { ...base, name: staged }));
        requireSession(project);
      } catch (cleanupError) {
        withStale(cleanupError);
        console.warn('[assistant] the staged copy could not be removed:', cleanupError);
      }
    }
  } catch (error) {
    withStale(error);
    throw error;
  } finally {
    endOverlay(overlay);
  }

  if (typeof imported?.path === 'string') texture.path = imported.path;
  const reloaded = await refreshAfterChange(project, { models: false });
  const recorded = await writeRecords(project, (records) => { records[texture.name] = aiEditedRecord(records[texture.name], recoloured.applied); });
  turn?.addChange?.({ label: 'Texture Colours', details: [['Name', texture.name], ['Category', texture.type]] });
  consoleLine(`✓ AI recoloured texture "${texture.name}" (${texture.type})`);
  return withResultWarnings({
    updated: true, name: texture.name, category: texture.type, width: recoloured.width, height: recoloured.height,
    colors: recoloured.colors, applied: recoloured.applied, mutated_domain: 'resources',
  }, [reloaded, recorded]);
}

export async function aiToolFindModModel(args, project, conversation) {
  const source = aiModelSourceArg(args.source);
  if (source.error) return { error: source.error };
  const query = aiQueryArg(args.query);
  const limit = aiSearchLimitArg(args.limit);
  const request = { source: source.source };
  if (query !== '') request.query = query;
  if (limit !== undefined) request.limit = limit;
  let reply;
  try {
    reply = await invoke('mod_model_search', request);
  } catch (error) {
    withStale(error);
    return { error: `The mod models could not be searched (${reason(error)}).` };
  }
  const results = Array.isArray(reply?.results) ? reply.results : [];
  const head = { source: source.source, query };
  if (results.length === 0) {
    return { ...head, results: [], note: 'nothing matched. search the plain name of the shape you want, for example dagger, greatsword or blobfish.' };
  }
  const out = aiBoundedResults(head, results);
  const seen = shownFor(conversation, project);
  for (const entry of out.results) {
    for (const name of aiModelNamesOf(entry)) seen.models.add(`${source.source}\n${name}`);
    for (const path of aiModelTexturePathsOf(entry)) seen.samples.add(path);
  }
  return out;
}

const utf8Base64 = (text) => {
  let binary = '';
  for (const byte of new TextEncoder().encode(text)) binary += String.fromCharCode(byte);
  return btoa(binary);
};

// The textures a model's pairs place, in order, with the names they take:
// the first placed takes the model's name, each later one "{name}_{key}".
function modelTexturePlan(pairs, name) {
  const plan = [];
  for (const pair of pairs) {
    const place = aiModelTexturePlace(pair?.texture_path);
    if (!place) continue;
    const textureName = plan.length === 0 ? name : aiModelTextureName(name, pair.key, plan.length);
    plan.push({ name: textureName, category: place.category, samplePath: pair.texture_path, key: pair.key });
  }
  return plan;
}

// Takes back the textures a failed import had placed; gives the names that
// are still there.
async function removePlacedTextures(project, placed) {
  const left = [];
  for (const texture of placed.slice().reverse()) {
    try {
      requireSession(project);
      await invoke('delete_texture', sessionArgs(project, { type: texture.category, name: texture.name }));
    } catch (error) {
      withStale(error);
      // One whose import failed was most likely never placed.
      if (texture.uncertain) continue;
      console.warn(`[assistant] the model texture ${texture.name} could not be removed again:`, error);
      left.unshift(texture.name);
    }
  }
  requireSession(project);
  return left;
}

export async function aiToolImportModModel(args, turn, project, conversation) {
  if (!project?.modid) return { error: AI_NO_PROJECT_ERROR };
  const source = aiModelSourceArg(args.source);
  if (source.error) return { error: source.error };
  const modelName = textOf(args.model_name);
  if (modelName === '') return { error: 'model_name is required. Call find_mod_model first and pass back one of the model names it returned.' };
  if (!shownFor(conversation, project).models.has(`${source.source}\n${modelName}`)) return { error: MODEL_UNSEEN };
  const named = aiNewTextureNameArg(args.name);
  if (named.error) return { error: named.error };
  const { name } = named;
  if (await aiFindProjectTexture(project, name)) return { error: `A texture named ${name} already exists in this project.` };
  const file = `${name}.json`;
  if (await findProjectModel(project, file)) return { error: `A model named ${file} already exists in this project.` };
  requireSession(project);

  let sample;
  try {
    sample = await invoke('mod_model_sample', { source: source.source, modelName });
  } catch (error) {
    withStale(error);
    return { error: `That model could not be read (${reason(error)}).` };
  }
  requireSession(project);
  const pairs = Array.isArray(sample?.textures) ? sample.textures : [];
  if (pairs.length === 0 || typeof sample?.model_json !== 'string') {
    return { error: 'That model came back without a usable texture, so it cannot be imported.' };
  }
  let model;
  try {
    model = JSON.parse(sample.model_json);
  } catch {
    return { error: 'That model came back unreadable, so it cannot be imported.' };
  }
  if (!isPlainObject(model)) return { error: 'That model came back unreadable, so it cannot be imported.' };
  const colors = Array.isArray(args.colors) ? args.colors : [];

  // Every name is checked before anything is placed: a name found taken
  // half way would leave the textures before it behind.
  const plan = modelTexturePlan(pairs, name);
  if (plan.length === 0) return { error: "The model could not be imported (None of the model's textures could be placed)." };
  const planned = new Set();
  for (const texture of plan) {
    if (!AI_TEXTURE_NAME.test(texture.name)) {
      return { error: `The model's texture ${String(texture.key ?? '')} would be named ${texture.name}, which is not a valid texture name. Choose a shorter name.` };
    }
    if (planned.has(texture.name)) {
      return { error: `Two of the model's textures would both be named ${texture.name}, so it cannot be imported under the name ${name}.` };
    }
    planned.add(texture.name);
    if (texture.name !== name && await aiFindProjectTexture(project, texture.name)) {
      return { error: `A texture named ${texture.name} already exists in this project. The model's textures are named ${name} and ${name}_{key}; choose another name.` };
    }
  }
  requireSession(project);

  const overlay = beginOverlay('Importing model…');
  const placed = [];
  const references = new Map();
  try {
    for (const texture of plan) {
      const { samplePath } = texture;
      let staged;
      if (placed.length === 0 && colors.length > 0) {
        let palette;
        try {
          palette = await invoke('texture_palette', { samplePath });
        } catch (error) {
          withStale(error);
          throw new Error(`the texture's palettes could not be read (${reason(error)})`);
        }
        staged = await invoke('texture_recolor', { samplePath, token: palette?.palette_token, colors });
      } else {
        staged = await invoke('texture_stage_sample', { samplePath });
      }
      if (typeof staged?.path !== 'string') throw new Error(NO_IMAGE);
      requireSession(project);
      try {
        await invoke('import_texture', sessionArgs(project, { type: texture.category, name: texture.name, sourcePath: staged.path }));
      } catch (error) {
        if (isStale(error)) throw error;
        // It may be in the workspace all the same: it is taken back too.
        placed.push({ ...texture, uncertain: true });
        throw uncertainMutationError(error, 'resources');
      }
      requireSession(project);
      placed.push(texture);
      if (texture.key !== undefined && texture.key !== null) references.set(String(texture.key), `${project.modid}:${texture.category}/${texture.name}`);
    }
    if (isPlainObject(model.textures)) {
      for (const key of Object.keys(model.textures)) if (references.has(key)) model.textures[key] = references.get(key);
    }
    requireSession(project);
    try {
      await invoke('import_model', sessionArgs(project, { name: file, dataBase64: utf8Base64(JSON.stringify(model)) }));
    } catch (error) {
      throw isStale(error) ? error : uncertainMutationError(error, 'resources');
    }
    requireSession(project);
  } catch (error) {
    withStale(error);
    const failed = { error: `The model could not be imported (${reason(error)}).` };
    if (placed.length > 0) {
      const left = await removePlacedTextures(project, placed);
      failed.error += left.length === 0
        ? ' The textures it had placed were removed again.'
        : ` These of its textures could not be removed again: ${left.join(', ')}.`;
    }
    if (placed.length > 0 || error?.mutatedDomain === 'resources') failed.mutated_domain = 'resources';
    return failed;
  } finally {
    endOverlay(overlay);
  }

  // The model and each texture placed carry the licence of the source they
  // came from; a model may use textures of another source than its own.
  const licences = new Set([`${source.source}/`, ...placed.map((t) => t.samplePath)].map(aiLicenceSourceOf).filter(Boolean));
  for (const licence of licences) await recordModAssetUse(project, `${licence}/`);
  const recorded = await writeRecords(project, (records) => {
    for (const texture of placed) records[texture.name] = { sample_path: texture.samplePath, model: file };
  });
  const reloaded = await refreshAfterChange(project);
  turn?.addChange?.({ label: '+1 Model', details: [['Name', file], ['Textures', String(placed.length)]] });
  consoleLine(`✓ AI imported model "${file}" with ${placed.length} texture(s)`);
  return withResultWarnings({
    imported: true, model: file, name, textures: placed.map((t) => ({ name: t.name, category: t.category })),
    recolored: colors.length > 0, mutated_domain: 'resources',
  }, [reloaded, recorded]);
}
