// The assistant's vocabulary: every limit, pattern, label and element type
// the conversation loop and the tools share. Pure data, no page access.
//
// Sizes that the back end checks are counted the way it counts them, in
// bytes of UTF-8, never in UTF-16 code units: a text that is short in
// characters can still be refused there.

// ----- the conversation -----

export const AI_MAX_TOOL_ROUNDS = 40;
// A build runs without asking between rounds, so a model that never stops
// calling tools would spend the user's credits without end: after this many
// rounds the build pauses, and the user resumes it.
export const AI_BUILD_MAX_ROUNDS = 200;
export const AI_MAX_HISTORY_MESSAGES = 16;
export const AI_MAX_HISTORY_BYTES = 48 * 1024;
export const AI_TEXT_MERGE_LIMIT = 6000;
export const AI_USER_MESSAGE_LIMIT = 8000;
export const AI_REQUEST_MODE_BUILD = 'homepage_full_mod';
// The reply styles the back end accepts; any other stored value (an older
// version's, or one edited by hand) reads as the default.
const AI_REPLY_STYLES = Object.freeze(['brief', 'normal', 'detailed']);
const AI_DEFAULT_REPLY_STYLE = 'normal';
export const aiReplyStyle = (value) => (AI_REPLY_STYLES.includes(value) ? value : AI_DEFAULT_REPLY_STYLE);

// What the back end refuses in one chat request.
export const AI_REQUEST_MAX_MESSAGES = 40;
export const AI_REQUEST_MAX_PARTS = 32;
export const AI_REQUEST_MAX_PART_TEXT_BYTES = 8000;
export const AI_REQUEST_MAX_TEXT_BYTES = 48000;
export const AI_REQUEST_MAX_BODY_BYTES = 131072;
// Room left in the body for the project and settings objects and for the
// back end writing numbers or escapes a little longer than the page does.
export const AI_REQUEST_BODY_RESERVE_BYTES = 4096;

// The build's own compaction keeps the prompt and the newest rounds.
export const AI_BUILD_MAX_MESSAGES = 31;
export const AI_BUILD_MAX_BYTES = 48 * 1024;

export const AI_TYPEWRITER_MIN_MS = 10;
export const AI_TYPEWRITER_MAX_MS = 40;
export const AI_TYPEWRITER_DRAIN_MS = 260;

export const AI_CHAT_MIN_WIDTH = 220;
export const AI_CHAT_MAX_WIDTH = 600;

// ----- tool results -----

// The service refuses a tool result over 24 KB outright, which would end the
// turn; every result is kept under this with room for the JSON around it.
export const AI_MAX_TOOL_RESULT_BYTES = 22 * 1024;
export const AI_MAX_SCHEMA_BYTES = 22 * 1024;

export const AI_TOOL_LIST_LIMIT = 150;
export const AI_MAX_FIELDS = 120;
export const AI_MAX_DESCRIPTION_CHARS = 240;
export const AI_MAX_VALUE_CHARS = 300;
// What one text field of a form takes from the assistant, in UTF-16 code
// units as the page counts a string's length.
export const AI_MAX_TEXT_FIELD_CHARS = 2000;
export const AI_DELETE_REVIEW_MS = 120000;
export const AI_MAX_DELETE_REVIEWS = 8;
export const AI_SEARCH_LIMIT = 25;
export const AI_BATCH_MAX = 20;
export const AI_MAX_SUGGESTIONS = 6;
export const AI_MAX_INLINE_OPTIONS = 24;
export const AI_OPTION_SAMPLES = 4;
export const AI_BBOX_MIN = -16;
export const AI_BBOX_MAX = 32;
export const AI_MAX_BOXES = 8;

// ----- names and element types -----

export const AI_ELEMENT_NAME = /^[A-Za-z][A-Za-z0-9_]{0,63}$/;

export const AI_SETTABLE_FIELD_TYPES = Object.freeze([
  'checkbox', 'integer', 'decimal', 'dropdown', 'color', 'texture', 'block_texture', 'textbox',
  'textarea', 'item_selector', 'sound', 'custom_element_selector', 'bounding_box', 'recipe',
]);

export const AI_VALUE_KINDS = Object.freeze({
  item_selector: 'item',
  sound: 'sound',
  custom_element_selector: 'custom_element',
});

export const AI_VALUE_TYPE_HELP = Object.freeze({
  item_selector: 'one item or block name, for example oak_log. A name starting CUSTOM: is an item this project itself defines, like CUSTOM:QuelliteIngot, and is used exactly as it comes. Empty string clears it. Find names with search_field_values kind item, whose results say whether a name is a block or an item.',
  sound: 'one sound name, for example block.anvil.break. Empty string clears it. Find names with search_field_values kind sound.',
  custom_element_selector: 'the name of a procedure or code element that already exists in this project, one of custom_elements below. Empty string clears it.',
  bounding_box: 'an array of collision boxes in sixteenths of a block, for example [{"mx":0,"my":0,"mz":0,"Mx":16,"My":8,"Mz":16,"subtract":false}], which is a slab resting on the ground. mx my mz is the low corner and Mx My Mz the high one, 0 to 16 spans the whole block, and Y counts upward from the bottom face of the block, so my 0 sits on the floor and raising my is what lifts a box into the air. subtract true carves that box out of the ones before it. At most 8 boxes.',
  recipe: 'an object like {"type":"crafting","grid":[["oak_log",null,null],[null,null,null],[null,null,null]],"output":"oak_planks"}. type is crafting, smelting, blasting, smoking, campfire, brewing, stonecutting or smithing. crafting takes grid as up to 3 rows of 3 plus output and an optional shapeless, smelting blasting smoking and campfire take input and output, brewing takes potion1 potion2 potion3 ingredient and output, stonecutting takes input and output, smithing takes item1 item2 and result. null is an empty slot.',
  block_list: 'an object {"mode":"whitelist","blocks":["oak_log","CUSTOM:MyBlock"]}. mode is all, whitelist or blacklist. blocks is a list of block or item names exactly as search_field_values kind item returns them, and stays empty when mode is all.',
});

// ----- tools -----

export const AI_UNKNOWN_TOOL_ERROR = 'That tool does not exist.';
export const AI_NO_PROJECT_ERROR = 'No project is open in the editor.';
export const AI_APPROVAL_REFUSED_ERROR = 'The user chose not to apply this change, so nothing was changed. Do not call this tool again for the same change; ask the user how to proceed instead.';
