// The assistant's look at the open project: its elements and textures as
// the registries hold them, within one tool result's size.
import { AI_MAX_TOOL_RESULT_BYTES, AI_NO_PROJECT_ERROR, AI_TOOL_LIST_LIMIT } from '../base/ai-constants.js';
import { aiElementTypeKey } from './ai-vocabulary.js';
import { jsonByteLength } from '../base/ai-sizes.js';
import { elementRegistry, resourceRegistry } from '../base/registries.js';
import { requireProjectSession } from '../base/project-session.js';
import { reloadAiResources } from './ai-resources.js';

const text = (value) => (typeof value === 'string' ? value : '');
// Long names can make even 150 entries too large for one result: entries come
// off the end of the longer list until it fits under the tool-result cap, and
// the result says how many of each list were left out, so the model knows to
// search for the rest.
export function fitWorkspaceListing(listing, limit = AI_MAX_TOOL_RESULT_BYTES) {
  const result = { ...listing, elements: [...listing.elements], textures: [...listing.textures] };
  const totals = { elements: listing.elements_total ?? listing.elements.length, textures: listing.textures_total ?? listing.textures.length };
  while (jsonByteLength(result) > limit && (result.elements.length > 0 || result.textures.length > 0)) {
    const key = result.elements.length >= result.textures.length ? 'elements' : 'textures';
    result[key].splice(Math.max(0, result[key].length - Math.ceil(result[key].length / 8)));
  }
  const leftElements = totals.elements - result.elements.length;
  const leftTextures = totals.textures - result.textures.length;
  result.truncated = leftElements > 0 || leftTextures > 0;
  delete result.elements_total;
  delete result.textures_total;
  if (result.truncated) {
    result.elements_left_out = leftElements;
    result.textures_left_out = leftTextures;
  }
  return result;
}

export async function aiToolListWorkspace(project) {
  if (!project?.modid) return { error: AI_NO_PROJECT_ERROR };
  // The model may ask before the project's resources have landed.
  if (resourceRegistry.textures.length === 0) {
    await reloadAiResources(project);
    requireProjectSession(project);
  }
  const elements = elementRegistry.slice(0, AI_TOOL_LIST_LIMIT).map((element) => ({
    name: element.name,
    type: aiElementTypeKey(element.type, element.subtype) || element.type,
    registry_name: text(element.registry_name),
  }));
  const textures = resourceRegistry.textures.slice(0, AI_TOOL_LIST_LIMIT).map((texture) => ({
    name: texture.name,
    type: texture.type,
  }));
  return fitWorkspaceListing({
    modid: project.modid,
    generator: text(project.generator),
    elements,
    textures,
    elements_total: elementRegistry.length,
    textures_total: resourceRegistry.textures.length,
  });
}
