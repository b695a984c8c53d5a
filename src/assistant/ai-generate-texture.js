// An original texture drawn by the service: the checks of the model's
// arguments, of the back end's reply and of its rejection, and the tool run
// itself with the page's lookups, loading, reloads, records and console
// handed in, so that everything here runs without a page.
import { utf8Length } from '../base/ai-sizes.js';
import { isPlainObject } from '../base/json-text.js';

const OPERATION_ID = /^[A-Za-z0-9_-]{16,128}$/;
const DESCRIPTION_LIMIT = 600;
const MIN_CONFIDENCE = 0.58;
const MIN_SIDE = 4;
const MAX_SIDE = 128;

export const GENERATION_ERRORS = Object.freeze({
  texture_authentication_required: Object.freeze({ state: 'not_started', message: 'Authentication is required. No generation operation was started.' }),
  texture_request_invalid: Object.freeze({ state: 'not_started', message: 'The texture generation request could not start. No generation operation was started.' }),
  texture_generation_unavailable: Object.freeze({ state: 'not_started', message: 'Texture generation is temporarily unavailable. No generation operation was started.' }),
  texture_rate_limited: Object.freeze({ state: 'not_started', message: 'Texture generation is temporarily rate limited. No generation operation was started.' }),
  texture_operation_conflict: Object.freeze({ state: 'terminal', message: 'This operation_id cannot be used for these generation details and cannot be resumed.' }),
  texture_operation_pending: Object.freeze({ state: 'pending', message: 'The texture generation operation is pending. Resume with the same operation_id.' }),
  texture_operation_unknown: Object.freeze({ state: 'unknown', message: 'The generation outcome is uncertain. Do not create a replacement operation.' }),
  texture_operation_failed: Object.freeze({ state: 'terminal', message: 'The texture generation operation failed and cannot be resumed.' }),
  texture_conversion_failed: Object.freeze({ state: 'terminal', message: 'The generated image could not be converted and the operation cannot be resumed.' }),
});

const DIAGNOSTIC_FIELDS = Object.freeze([
  'source_width', 'source_height', 'requested_width', 'requested_height', 'background_dominance',
  'background_tolerance', 'background_agreement', 'background_corner_agreement', 'background_mean_error',
  'x_period', 'y_period', 'detected_width', 'detected_height', 'visible_cells', 'visible_width',
  'visible_height', 'occupancy', 'near_white_share', 'collapse_confidence',
]);

const DIAGNOSTIC_WORD = /^[a-z0-9_]{1,64}$/;
const NOT_IMPORTED = 'The texture was generated but could not be imported. Resume with the same operation_id.';

// A reply object, not a thrown Error that happens to be an object.
const isReplyObject = (value) => isPlainObject(value) && !(value instanceof Error);
const isIntIn = (value, low, high) => Number.isInteger(value) && value >= low && value <= high;

// Control characters become spaces, white space runs one space. The back
// end counts the limit in bytes of UTF-8, so the page counts both: a text
// of 600 characters that are not all ASCII would pass here and be refused
// there as an invalid request.
export function normaliseDescription(value) {
  if (typeof value !== 'string') return '';
  // eslint-disable-next-line no-control-regex
  return value.replace(/[\u0000-\u001f\u007f]+/g, ' ').replace(/\s+/g, ' ').trim();
}

export function descriptionError(description) {
  if (description === '') return 'description is required. Describe the single subject to draw.';
  if (description.length > DESCRIPTION_LIMIT || utf8Length(description) > DESCRIPTION_LIMIT) {
    return 'description is too long. It holds at most 600 bytes: a plain letter is one byte, while accented letters, symbols and emoji take two to four.';
  }
  return null;
}

// {width, height} (null when not requested) or {error}.
export function requestedSizeArgs(args) {
  const given = (key) => args?.[key] !== undefined && args?.[key] !== null;
  const w = given('requested_width');
  const h = given('requested_height');
  if (!w && !h) return { width: null, height: null };
  if (w !== h) return { error: 'requested_width and requested_height must be supplied together.' };
  const width = Number(args.requested_width);
  const height = Number(args.requested_height);
  if (!isIntIn(width, MIN_SIDE, MAX_SIDE) || !isIntIn(height, MIN_SIDE, MAX_SIDE)) {
    return { error: 'requested_width and requested_height must be integers from 4 to 128.' };
  }
  return { width, height };
}

const sizeTolerance = (requested) => Math.max(4, Math.floor(requested * 0.25));

// Whether the back end's reply describes an image the page may import.
export function acceptGeneratedReply(reply, operationId, requested = {}) {
  if (!isReplyObject(reply)) return false;
  const { path, width, height, confidence } = reply;
  if (typeof path !== 'string' || path === '') return false;
  if (reply.operation_id !== operationId) return false;
  if (!isIntIn(width, MIN_SIDE, MAX_SIDE) || !isIntIn(height, MIN_SIDE, MAX_SIDE)) return false;
  if (typeof confidence !== 'number' || !Number.isFinite(confidence) || confidence < MIN_CONFIDENCE || confidence > 1) return false;
  if (!isIntIn(reply.visible_pixels, 4, width * height)) return false;
  if (!isIntIn(reply.colors, 1, reply.visible_pixels)) return false;
  for (const [asked, got] of [[requested.width, width], [requested.height, height]]) {
    if (asked !== null && asked !== undefined && Math.abs(asked - got) > sizeTolerance(asked)) return false;
  }
  return true;
}

export function filterDiagnostic(value) {
  if (!isReplyObject(value)) return null;
  if (typeof value.stage !== 'string' || !DIAGNOSTIC_WORD.test(value.stage)) return null;
  if (typeof value.reason !== 'string' || !DIAGNOSTIC_WORD.test(value.reason)) return null;
  const kept = { stage: value.stage, reason: value.reason };
  for (const field of DIAGNOSTIC_FIELDS) {
    const number = value[field];
    if (typeof number === 'number' && Number.isFinite(number) && number >= 0) kept[field] = number;
  }
  return kept;
}

// {code, operation_state, error, diagnostic?} for the back end's rejection;
// only a known code with its own state keeps its code and diagnostic.
export function mapGenerationRejection(rejection) {
  if (isReplyObject(rejection) && Object.hasOwn(GENERATION_ERRORS, rejection.code)) {
    const known = GENERATION_ERRORS[rejection.code];
    if (rejection.operation_state === known.state) {
      const out = { code: rejection.code, operation_state: known.state, error: known.message };
      const diagnostic = filterDiagnostic(rejection.diagnostic);
      if (diagnostic) out.diagnostic = diagnostic;
      return out;
    }
  }
  const unknown = GENERATION_ERRORS.texture_operation_unknown;
  return { code: 'texture_operation_unknown', operation_state: unknown.state, error: unknown.message };
}

// deps: {invoke(cmd, args), requireSession(project), sessionArgs(project,
// extra), findProjectTexture(project, name), beginLoading(label) -> token,
// endLoading(token), refreshResources(project) -> warning text or '',
// writeRecord(project, name, record) -> warning text or '',
// consoleLine(text, kind), addChange(change), isStale(error),
// uncertainMutationError(error, domain), categoryArg, categoryError, nameArg}.
export async function runGenerateTextureTool(args, project, deps) {
  if (!project?.modid) return { error: 'No project is open in the editor.' };
  const category = deps.categoryArg(args.category);
  if (!category) return { error: deps.categoryError(args.category) };
  const named = deps.nameArg(args.name);
  if (named.error) return { error: named.error };
  const { name } = named;
  const description = normaliseDescription(args.description);
  const badDescription = descriptionError(description);
  if (badDescription) return { error: badDescription };
  const operationId = typeof args.operation_id === 'string' ? args.operation_id.trim() : '';
  if (!OPERATION_ID.test(operationId)) {
    return { error: 'operation_id must be an opaque 16 to 128 character id using letters, digits, underscores or hyphens.' };
  }
  const size = requestedSizeArgs(args);
  if (size.error) return { error: size.error };
  if (await deps.findProjectTexture(project, name)) return { error: `A texture named ${name} already exists in this project.` };
  deps.requireSession(project);

  const failure = (fields) => ({
    imported: false, category, name, method: 'original_generation', operation_id: operationId, ...fields,
  });
  const request = { category, name, description, operationId };
  if (size.width !== null) Object.assign(request, { requestedWidth: size.width, requestedHeight: size.height });

  const token = deps.beginLoading('Creating an original texture…');
  let reply;
  try {
    try {
      reply = await deps.invoke('texture_generate', request);
    } catch (rejection) {
      if (deps.isStale(rejection)) throw rejection;
      const mapped = mapGenerationRejection(rejection);
      if (mapped.diagnostic) deps.consoleLine(`Texture generation diagnostic ${JSON.stringify(mapped.diagnostic)}`, 'stderr');
      return failure(mapped);
    }
    deps.requireSession(project);
    if (!acceptGeneratedReply(reply, operationId, size)) {
      const code = 'texture_conversion_failed';
      return failure({ code, operation_state: GENERATION_ERRORS[code].state, error: GENERATION_ERRORS[code].message });
    }
    try {
      await deps.invoke('import_texture', deps.sessionArgs(project, { type: category, name, sourcePath: reply.path }));
    } catch (error) {
      if (deps.isStale(error)) throw error;
      return failure({ code: 'texture_operation_pending', operation_state: 'pending', error: NOT_IMPORTED, mutated_domain: 'resources' });
    }
    deps.requireSession(project);
  } finally {
    deps.endLoading(token);
  }

  const reloaded = await deps.refreshResources(project);
  const recorded = await deps.writeRecord(project, name, {
    method: 'original_generation',
    requested_width: size.width,
    requested_height: size.height,
    detected_width: reply.width,
    detected_height: reply.height,
  });
  const sizeText = `${reply.width}x${reply.height}`;
  deps.addChange({ label: '+1 Texture', details: [['Name', name], ['Category', category], ['Size', sizeText]] });
  deps.consoleLine(`✓ AI made texture "${name}" (${category}, ${sizeText})`, 'stdout');
  // A reload or record that failed after the import is a warning: the
  // texture is in the project, and generating it again would only meet it.
  return withResultWarnings({
    imported: true, category, name, width: reply.width, height: reply.height,
    method: 'original_generation', operation_id: operationId, mutated_domain: 'resources',
  }, [reloaded, recorded]);
}

// The result with its warnings joined into `warning`, when there are any.
export function withResultWarnings(result, warnings) {
  const warning = warnings.filter((text) => typeof text === 'string' && text !== '').join(' ');
  return warning === '' ? result : { ...result, warning };
}
