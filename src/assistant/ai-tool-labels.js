// What a tool call is called on the turn's step list and in the approval
// dialog. Pure.
import { AI_TOOL_LABELS } from './ai-constants.js';

const textArg = (args, key) => (typeof args?.[key] === 'string' ? args[key] : undefined);

export function aiToolLabel(call) {
  const name = typeof call?.name === 'string' ? call.name : '';
  const base = Object.hasOwn(AI_TOOL_LABELS, name) ? AI_TOOL_LABELS[name] : `Running ${name}`;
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
