// Every tool the page carries out, one row each: its name, its handler, what
// the handler is called with, the progress line of the turn's step (none:
// "Running" and the name) and what it does to the project. A call of any
// other name answers that the tool does not exist. Adding a tool is adding
// a row.
import { aiToolListWorkspace } from './ai-workspace-tools.js';
import {
  aiToolEditTexturePalette, aiToolFindModModel, aiToolFindTextureSample, aiToolGenerateTexture, aiToolImportModModel,
  aiToolRecolorTexture, aiToolTexturePalette, aiToolViewTexturePalette,
} from './ai-texture-tools.js';
import {
  aiToolBatchCreate,
  aiToolBlueprintPlanner,
  aiToolCreateElement,
  aiToolCreativeTabManager,
  aiToolElementSchema,
  aiToolLootTableAuthor,
  aiToolSearchFieldValues,
  aiToolVanillaRegistryLookup,
} from './ai-element-tools.js';
import { aiToolDeleteElement, aiToolGetElement, aiToolUpdateElement } from './ai-element-edit-tools.js';
import {
  aiToolApplyCodeTemplate,
  aiToolCodeTemplateSchema,
  aiToolEditCodeTemplate,
  aiToolListCodeTemplates,
} from './ai-template-tools.js';
import { aiToolRemoveResource } from './ai-resource-tools.js';

// What a handler is called with, in this order: the call's arguments, the
// turn display, the turn's project session, and for the tools that hand
// back what a search showed, the conversation (its history list).
const ARGS = Object.freeze(['args']);
const PROJECT = Object.freeze(['project']);
const ARGS_PROJECT = Object.freeze(['args', 'project']);
const ARGS_TURN_PROJECT = Object.freeze(['args', 'turn', 'project']);
const ARGS_PROJECT_CONVERSATION = Object.freeze(['args', 'project', 'conversation']);
const ARGS_TURN_PROJECT_CONVERSATION = Object.freeze(['args', 'turn', 'project', 'conversation']);

// What a tool does to the project. One that changes it waits for the user's
// approval when the user asked to be asked. One that removes reviews first:
// its first call shows the model what would go and hands it a confirm_token,
// the call that carries the token removes it; that review is the model's,
// and the user who asked to be asked is asked at the confirming call.
export const READS = 'reads';
export const CHANGES = 'changes';
export const REMOVES = 'removes after review';

// A label that ends in the ellipsis stands alone: a texture's line never
// names the sample it is based on.
const tool = (name, handler, receives, label, effect) => Object.freeze({ name, handler, receives, label, effect });

export const AI_TOOL_TABLE = Object.freeze([
  tool('get_element_schema', aiToolElementSchema, ARGS, 'Reading the element schema', READS),
  tool('list_workspace', aiToolListWorkspace, PROJECT, 'Reading the project', READS),
  tool('search_field_values', aiToolSearchFieldValues, ARGS, 'Looking up values', READS),
  tool('create_mod_element', aiToolCreateElement, ARGS_TURN_PROJECT, 'Creating a mod element', CHANGES),
  tool('batch_create_elements', aiToolBatchCreate, ARGS_TURN_PROJECT, 'Creating several mod elements', CHANGES),
  tool('mod_blueprint_planner', aiToolBlueprintPlanner, ARGS_PROJECT, 'Planning the mod', READS),
  tool('vanilla_registry_lookup', aiToolVanillaRegistryLookup, ARGS, 'Looking up a vanilla name', READS),
  tool('creative_tab_manager', aiToolCreativeTabManager, ARGS_TURN_PROJECT, 'Arranging a creative tab', CHANGES),
  tool('loot_table_author', aiToolLootTableAuthor, ARGS_TURN_PROJECT, 'Writing a loot table', CHANGES),
  tool('get_mod_element', aiToolGetElement, ARGS_PROJECT, 'Reading a mod element', READS),
  tool('update_mod_element', aiToolUpdateElement, ARGS_TURN_PROJECT, 'Updating a mod element', CHANGES),
  tool('delete_mod_element', aiToolDeleteElement, ARGS_TURN_PROJECT, 'Deleting a mod element', REMOVES),
  tool('find_texture_sample', aiToolFindTextureSample, ARGS_PROJECT_CONVERSATION, 'Searching for sample designs…', READS),
  tool('texture_palette', aiToolTexturePalette, ARGS_PROJECT_CONVERSATION, 'Selecting colour palettes…', READS),
  tool('recolor_texture', aiToolRecolorTexture, ARGS_TURN_PROJECT_CONVERSATION, 'Colouring the texture…', CHANGES),
  tool('generate_texture', aiToolGenerateTexture, ARGS_TURN_PROJECT, 'Creating an original texture…', CHANGES),
  tool('view_texture_palette', aiToolViewTexturePalette, ARGS_PROJECT, "Reading the texture's colours", READS),
  tool('edit_texture_palette', aiToolEditTexturePalette, ARGS_TURN_PROJECT, 'Colouring the texture…', CHANGES),
  tool('list_code_templates', aiToolListCodeTemplates, ARGS, null, READS),
  tool('get_code_template_schema', aiToolCodeTemplateSchema, ARGS, null, READS),
  tool('apply_code_template', aiToolApplyCodeTemplate, ARGS_TURN_PROJECT, null, CHANGES),
  tool('edit_code_template', aiToolEditCodeTemplate, ARGS_TURN_PROJECT, 'Updating custom code', CHANGES),
  tool('remove_resource', aiToolRemoveResource, ARGS_TURN_PROJECT, 'Removing a resource', REMOVES),
  tool('find_mod_model', aiToolFindModModel, ARGS_PROJECT_CONVERSATION, 'Searching mod models', READS),
  tool('import_mod_model', aiToolImportModModel, ARGS_TURN_PROJECT_CONVERSATION, 'Importing a mod model…', CHANGES),
]);
