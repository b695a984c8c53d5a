// The assistant removes a texture, sound or model in two calls joined by a
// review token: the first names what it found, the second removes it.
import { resourceRegistry } from '../base/registries.js';
import { AI_TOOL_LIST_LIMIT } from '../base/ai-constants.js';
import { aiResourceRemoveReviews } from './ai-review-tokens.js';
import { redrawAiResources, refreshAiModelDropdowns, reloadAiResources } from './ai-resources.js';
import { consoleLine, invoke, noProject, uncertainMutationError, requireSession, sessionArgs, textArg } from './ai-tool-support.js';

function aiFindResources(name, kind, textureType) {
  const wanted = textArg(name).toLowerCase();
  if (wanted === '') return [];
  const matches = [];
  if (!kind || kind === 'texture') {
    for (const texture of resourceRegistry.textures) {
      if (String(texture.name).toLowerCase() === wanted && (!textureType || texture.type === textureType)) {
        matches.push({ kind: 'texture', name: texture.name, textureType: texture.type ?? '' });
      }
    }
  }
  if (!kind || kind === 'sound') {
    for (const sound of resourceRegistry.sounds) {
      const soundName = typeof sound === 'string' ? sound : sound?.name;
      if (String(soundName ?? '').toLowerCase() === wanted) matches.push({ kind: 'sound', name: soundName });
    }
  }
  if (!kind || kind === 'model') {
    for (const model of resourceRegistry.models) {
      const listed = model.label || model.value;
      if (String(listed).toLowerCase() === wanted || String(model.value).toLowerCase() === wanted) matches.push({ kind: 'model', name: listed });
    }
  }
  return matches;
}

const describeMatch = (match) => (match.kind === 'texture' ? `texture ${match.name} (${match.textureType})` : `${match.kind} ${match.name}`);

function existingResources() {
  return {
    textures: resourceRegistry.textures.slice(0, AI_TOOL_LIST_LIMIT).map((t) => `${t.name} (${t.type})`),
    sounds: resourceRegistry.sounds.slice(0, AI_TOOL_LIST_LIMIT).map((s) => (typeof s === 'string' ? s : s?.name)),
    models: resourceRegistry.models.slice(0, AI_TOOL_LIST_LIMIT).map((m) => m.label || m.value),
  };
}

export async function aiToolRemoveResource(args, turn, project) {
  const missingProject = noProject(project);
  if (missingProject) return missingProject;
  if (resourceRegistry.textures.length === 0 && resourceRegistry.sounds.length === 0 && resourceRegistry.models.length === 0) {
    await reloadAiResources(project);
    requireSession(project);
  }
  const kindArg = textArg(args.resource_kind).toLowerCase();
  const kind = ['texture', 'sound', 'model'].includes(kindArg) ? kindArg : '';
  const textureType = textArg(args.texture_type).toLowerCase();
  const name = textArg(args.name);
  if (name === '') return { error: 'A resource name is required.' };
  const matches = aiFindResources(name, kind, textureType);
  if (matches.length === 0) {
    return {
      error: `No resource named ${name} exists in this project${kind ? ` as a ${kind}` : ''}.`,
      existing_resources: existingResources(),
    };
  }
  if (matches.length > 1) {
    const withTexture = matches.some((match) => match.kind === 'texture');
    return {
      error: `More than one resource is named ${name}. Say which one with resource_kind (texture, sound or model)${withTexture ? ' and texture_type for a texture' : ''}.`,
      candidates: matches.map(describeMatch),
    };
  }
  const [match] = matches;
  const subject = { name: match.name, kind: match.kind, textureType: match.textureType ?? '' };
  const base = { name: match.name, resource_kind: match.kind };
  if (match.kind === 'texture') base.texture_type = match.textureType;
  const token = textArg(args.confirm_token);
  if (token === '') {
    const confirm = aiResourceRemoveReviews.issue(project, subject);
    const shown = match.kind === 'texture' ? `${match.name} (${match.textureType})` : match.name;
    return {
      removed: false,
      confirmation_required: true,
      ...base,
      confirm_token: confirm,
      instructions: `Nothing has been removed. Check that the ${match.kind} ${shown} is the resource the user asked you to remove. If it is, call remove_resource again with the same name and this confirm_token. If it is not, do not call it again: tell the user which resource you found instead.`,
    };
  }
  const refusal = aiResourceRemoveReviews.spend(token, project, subject);
  if (refusal !== '') return { removed: false, error: refusal };
  requireSession(project);
  try {
    if (match.kind === 'texture') await invoke('delete_texture', sessionArgs(project, { type: match.textureType || 'block', name: match.name }));
    else if (match.kind === 'sound') await invoke('delete_sound', sessionArgs(project, { name: match.name }));
    else await invoke('delete_model', sessionArgs(project, { name: match.name }));
  } catch (error) {
    throw uncertainMutationError(error, 'resources');
  }
  requireSession(project);
  await reloadAiResources(project);
  requireSession(project);
  redrawAiResources();
  refreshAiModelDropdowns();
  const kindText = match.kind === 'texture' ? `texture (${match.textureType})` : match.kind;
  turn.addChange({ label: '-1 Resource', details: [['Name', match.name], ['Kind', kindText], ['Project', project.modid]] });
  consoleLine(`✓ AI removed ${match.kind} "${match.name}"`);
  return { removed: true, ...base, mutated_domain: 'resources' };
}
