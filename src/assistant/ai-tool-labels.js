// What a tool call is called on the turn's step list and in the approval
// dialog. Pure.
import { AI_TOOL_TABLE } from './ai-tools.js';

const LABELS = new Map(AI_TOOL_TABLE.filter((row) => row.label !== null).map((row) => [row.name, row.label]));

const textArg = (args, key) => (typeof args?.[key] === 'string' ? args[key] : undefined);

export function aiToolLabel(call) {
  const name = typeof call?.name === 'string' ? call.name : '';
  const base = LABELS.get(name) ?? `Running ${name}`;
  if (base.endsWith('…')) return base;
  const args = call?.args && typeof call.args === 'object' ? call.args : {};
  const elementName = textArg(args, 'name');
  const type = textArg(args, 'element_type');
  const query = textArg(args, 'query')?.trim();
  const kind = textArg(args, 'kind');
  if (elementName !== undefined && type !== undefined) return `${base}: ${elementName} (${type})`;
  if (elementName !== undefined) return `${base}: ${elementName}`;
  if (type !== undefined) return `${base}: ${type}`;
  if (kind !== undefined && query !== undefined) return `${base}: ${query} (${kind})`;
  if (kind !== undefined) return `${base}: ${kind}`;
  if (query !== undefined) return `${base}: ${query}`;
  return base;
}

// JSON laid out over lines, as a person reads it.
const readableJson = (value) => JSON.stringify(value, null, 2);

function summaryValue(value) {
  if (typeof value === 'string') {
    // Structured arguments often come as their JSON text.
    const trimmed = value.trim();
    if (/^[[{]/.test(trimmed)) {
      try {
        return readableJson(JSON.parse(trimmed));
      } catch { /* not JSON: shown as written */ }
    }
    return value;
  }
  try {
    const json = readableJson(value);
    if (json !== undefined) return json;
  } catch { /* falls back to the plain form */ }
  return String(value);
}

// Every argument that has a value, whole, in the order of the arguments:
// the user approves exactly what will run.
export function aiApprovalSummary(args) {
  if (!args || typeof args !== 'object') return '';
  const lines = [];
  for (const [key, value] of Object.entries(args)) {
    if (value === undefined || value === null || value === '') continue;
    lines.push(`${key}: ${summaryValue(value)}`);
  }
  return lines.join('\n');
}

// ----- a failed step, in words for the user -----

// A tool's error is written for the model: what went wrong, then what to do
// next. The step the user reads keeps what went wrong; the texture service's
// outcomes, which speak of operations and ids, have words of their own.
const STEP_TEXT_BY_CODE = Object.freeze({
  texture_authentication_required: 'Texture generation needs you to be signed in, so no texture was made.',
  texture_request_invalid: 'The texture service did not accept the request, so no texture was made.',
  texture_generation_unavailable: 'Texture generation is unavailable right now, so no texture was made.',
  texture_rate_limited: 'Too many textures were asked for at once, so no texture was made.',
  texture_operation_conflict: 'The texture could not be made.',
  texture_operation_unknown: 'The texture service did not say whether the texture was made.',
  texture_operation_failed: 'The texture service could not make this texture.',
  texture_conversion_failed: 'The texture that came back could not be used.',
});

// Sentences that tell the model what to do next.
const INSTRUCTION = /^(do not|don't|call|resume|ask|tell|check|review|read|give|pass|use|try|retry|send|describe|fix|shorten|choose|pick|confirm|open|keep|omit|include)\b/i;

export function aiStepFailureText(result, refusedText) {
  const code = result?.code;
  if (typeof code === 'string' && Object.hasOwn(STEP_TEXT_BY_CODE, code)) return STEP_TEXT_BY_CODE[code];
  const error = typeof result?.error === 'string' ? result.error.trim() : '';
  if (refusedText !== undefined && error === refusedText) return 'Skipped: you chose not to apply this change, so nothing was changed.';
  const kept = [];
  for (const sentence of error.split(/(?<=[.!?])\s+/)) {
    if (INSTRUCTION.test(sentence)) break;
    kept.push(sentence);
  }
  const text = kept.join(' ').trim();
  if (text === '') return 'This step did not work.';
  return text.charAt(0).toUpperCase() + text.slice(1);
}
