// The assistant's look at the open project: its elements and textures as
// the registries hold them.
import { AI_NO_PROJECT_ERROR, AI_TOOL_LIST_LIMIT } from './ai-constants.js';
import { aiElementTypeKey } from './ai-vocabulary.js';
import { elementRegistry, resourceRegistry } from '../editor/registries.js';
import { editorServices } from '../editor/context.js';

const text = (value) => (typeof value === 'string' ? value : '');

export async function aiToolListWorkspace(project) {
  if (!project?.modid) return { error: AI_NO_PROJECT_ERROR };
  // The model may ask before the project's resources have landed.
  if (resourceRegistry.textures.length === 0) {
    const { projects } = editorServices();
    await projects.runProjectLoader('resources', project);
    projects.requireProjectSession(project);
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
  return {
    modid: project.modid,
    generator: text(project.generator),
    elements,
    textures,
    truncated: elementRegistry.length > AI_TOOL_LIST_LIMIT || resourceRegistry.textures.length > AI_TOOL_LIST_LIMIT,
  };
}
