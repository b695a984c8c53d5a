// Reads the element form table (scripts/element-forms.txt) into the schema
// objects that src/element-configs/ holds. Kept apart from the command-line
// writer so the data tests can use the same label rules.

export const INPUT_TYPES = Object.freeze([
  'checkbox', 'integer', 'dropdown', 'custom_element_selector', 'decimal', 'textbox', 'texture',
  'item_selector', 'sound', 'color', 'textarea', 'block_texture', 'bounding_box', 'recipe',
]);

// "hasGravity" -> "Has Gravity", "trees_per_chunk" -> "Trees Per Chunk", "hasAI" -> "Has AI".
export function labelFromId(id) {
  return id
    .replace(/([a-z0-9])([A-Z])/g, '$1 $2')
    .split(/[\s_-]+/)
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1))
    .join(' ');
}

// "LILY_PADS" -> "Lily Pads", "birch_forest" -> "Birch Forest".
export function labelFromValue(value) {
  return value
    .split('_')
    .filter(Boolean)
    .map((w) => w[0].toUpperCase() + w.slice(1).toLowerCase())
    .join(' ');
}

class TableError extends Error {
  constructor(line, message) {
    super(`element-forms.txt:${line}: ${message}`);
  }
}

// Words, quoted texts and the punctuation of option lists.
function tokenize(text, line) {
  const tokens = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (/\s/.test(c)) { i += 1; continue; }
    if (c === '[' || c === ']' || c === ',') { tokens.push({ kind: c }); i += 1; continue; }
    if (c === '"') {
      let j = i + 1;
      let s = '';
      while (j < text.length && text[j] !== '"') {
        if (text[j] === '\\' && j + 1 < text.length) j += 1;
        s += text[j];
        j += 1;
      }
      if (j >= text.length) throw new TableError(line, 'unterminated quote');
      tokens.push({ kind: 'text', value: s });
      i = j + 1;
      continue;
    }
    let j = i;
    // A word may carry a quoted tail ("=\"Normal\"") or an option list ("faces[").
    while (j < text.length && !/[\s[\],"]/.test(text[j])) j += 1;
    if (j === i) throw new TableError(line, `unexpected ${JSON.stringify(c)}`);
    tokens.push({ kind: 'word', value: text.slice(i, j) });
    i = j;
  }
  return tokens;
}

// An option list starting just after "[": [{value, label}], and the index after "]".
function readOptions(tokens, start, line) {
  const options = [];
  let i = start;
  let item = [];
  const flush = () => {
    if (item.length === 0) throw new TableError(line, 'empty option');
    if (item.length > 2) throw new TableError(line, `option of ${item.length} parts`);
    const [a, b] = item;
    if (item.length === 2) {
      if (b.kind !== 'text') throw new TableError(line, 'option label must be quoted');
      options.push({ value: a.value, label: b.value });
    } else if (a.kind === 'text') {
      options.push({ value: a.value, label: a.value });
    } else {
      options.push({ value: a.value, label: labelFromValue(a.value) });
    }
    item = [];
  };
  for (; i < tokens.length; i += 1) {
    const t = tokens[i];
    if (t.kind === ']') { flush(); return [options, i + 1]; }
    if (t.kind === ',') { flush(); continue; }
    if (t.kind === '[') throw new TableError(line, 'nested list');
    item.push(t);
  }
  throw new TableError(line, 'unterminated option list');
}

function parseNumber(text, line) {
  const n = Number(text);
  if (text === '' || !Number.isFinite(n)) throw new TableError(line, `not a number: ${text}`);
  return n;
}

function parseInput(text, line, lists, section) {
  let definition = text;
  let description;
  let placeholder;
  const d = definition.indexOf(' :: ');
  if (d >= 0) {
    description = definition.slice(d + 4).trim();
    definition = definition.slice(0, d);
    const p = description.indexOf(' ~ ');
    if (p >= 0) {
      placeholder = description.slice(p + 3).trim();
      description = description.slice(0, p).trim();
    }
  }
  const tokens = tokenize(definition, line);
  if (tokens.length < 2 || tokens[0].kind !== 'word' || tokens[1].kind !== 'word') {
    throw new TableError(line, 'an input starts with its id and type');
  }
  const id = tokens[0].value;
  const typeMatch = /^([a-z_]+)(?:\(([a-z]+)\))?$/.exec(tokens[1].value);
  if (!typeMatch || !INPUT_TYPES.includes(typeMatch[1])) throw new TableError(line, `unknown type ${tokens[1].value}`);
  const type = typeMatch[1];
  const input = { id, type, label: labelFromId(id), section };
  const extra = {};
  if (typeMatch[2]) extra.textureType = typeMatch[2];
  let hasDefault = false;
  let defaultValue;
  let noDefault = false;
  let on = false;
  let options;
  let i = 2;
  if (tokens[i] && tokens[i].kind === 'text') { input.label = tokens[i].value; i += 1; }
  while (i < tokens.length) {
    const t = tokens[i];
    if (t.kind === '[') {
      if (options) throw new TableError(line, 'two option lists');
      [options, i] = readOptions(tokens, i + 1, line);
      continue;
    }
    if (t.kind !== 'word') throw new TableError(line, `unexpected ${t.kind} ${JSON.stringify(t.value ?? '')}`);
    const w = t.value;
    i += 1;
    let m;
    if (w === '=') {
      const v = tokens[i];
      if (!v || v.kind !== 'text') throw new TableError(line, '"=" needs a quoted value after it');
      hasDefault = true; defaultValue = v.value; i += 1;
    } else if (w.startsWith('=')) {
      hasDefault = true; defaultValue = w.slice(1);
      if (defaultValue === '' ) throw new TableError(line, 'empty default word');
    } else if ((m = /^(-?[\d.]+)\.\.(-?[\d.]+)$/.exec(w))) {
      extra.min = parseNumber(m[1], line);
      extra.max = parseNumber(m[2], line);
    } else if (w === 'on') on = true;
    else if (w === 'required') extra.required = true;
    else if (w === 'searchable') extra.searchable = true;
    else if (w === 'nodefault') noDefault = true;
    else if (w === 'assistant-off') extra.prompt_default = false;
    else if (w === 'json') extra.format = 'json';
    else if ((m = /^dyn:([a-z_]+)$/.exec(w))) extra.dynamic = m[1];
    else if ((m = /^when:(.+)$/.exec(w))) {
      extra.required_when = {};
      for (const pair of m[1].split('&')) {
        const eq = pair.indexOf('=');
        if (eq <= 0) throw new TableError(line, `bad condition ${pair}`);
        try {
          extra.required_when[pair.slice(0, eq)] = JSON.parse(pair.slice(eq + 1));
        } catch {
          throw new TableError(line, `condition ${pair} needs a JSON value (true, false or a number)`);
        }
      }
    } else if (w === 'faces') {
      if (!tokens[i] || tokens[i].kind !== '[') throw new TableError(line, 'faces needs a list');
      let faces;
      [faces, i] = readOptions(tokens, i + 1, line);
      extra.faces = faces.map((f) => ({ id: f.value, label: f.label }));
    } else if (w.startsWith('@')) {
      if (options) throw new TableError(line, 'two option lists');
      options = lists.get(w.slice(1));
      if (!options) throw new TableError(line, `no list ${w}`);
    } else {
      throw new TableError(line, `unknown word ${w}`);
    }
  }

  if (description !== undefined) input.description = description;
  else if (type !== 'block_texture') throw new TableError(line, `${id} has no help text`);

  switch (type) {
    case 'checkbox':
      if (hasDefault) throw new TableError(line, 'a checkbox takes "on", not a default');
      input.default = on;
      break;
    case 'integer':
    case 'decimal':
      if (extra.min === undefined) throw new TableError(line, `${id} needs min..max`);
      if (!hasDefault) throw new TableError(line, `${id} needs a default`);
      input.default = parseNumber(defaultValue, line);
      break;
    case 'textbox':
    case 'textarea':
      input.default = hasDefault ? defaultValue : '';
      if (placeholder === undefined) throw new TableError(line, `${id} needs a placeholder`);
      break;
    case 'dropdown':
      if (!options) throw new TableError(line, `${id} needs options`);
      if (hasDefault) input.default = defaultValue;
      else if (!noDefault) throw new TableError(line, `${id} needs a default or "nodefault"`);
      break;
    case 'color':
      if (!hasDefault || !/^#[0-9a-f]{6}$/.test(defaultValue)) throw new TableError(line, `${id} needs a #rrggbb default`);
      input.default = defaultValue;
      break;
    default:
      if (hasDefault) {
        if (defaultValue !== '') throw new TableError(line, `${id} may only start empty`);
        input.default = '';
      }
  }
  if (on && type !== 'checkbox') throw new TableError(line, '"on" is for checkboxes');
  if (options && type !== 'dropdown') throw new TableError(line, 'options are for dropdowns');
  if (placeholder !== undefined && type !== 'textbox' && type !== 'textarea') throw new TableError(line, 'placeholders are for text inputs');
  if ((extra.min !== undefined) !== (type === 'integer' || type === 'decimal')) throw new TableError(line, 'bounds are for numbers');
  if (extra.format !== undefined && type !== 'textarea') throw new TableError(line, '"json" is for text areas');

  if (extra.min !== undefined) { input.min = extra.min; input.max = extra.max; }
  if (placeholder !== undefined) input.placeholder = placeholder;
  if (options) input.options = options.map((o) => ({ ...o }));
  for (const key of ['textureType', 'searchable', 'dynamic', 'required', 'required_when', 'prompt_default', 'faces', 'format']) {
    if (extra[key] !== undefined) input[key] = extra[key];
  }
  return input;
}

// Text of the table -> [{file, crlf, config: {elementName, sections, inputs}}].
export function parseFormTable(text) {
  const lists = new Map();
  const forms = [];
  let form = null;
  let section = null;
  // Join continuation lines (those that begin with white space) onto their entry.
  const entries = [];
  text.split(/\r?\n/).forEach((raw, index) => {
    const line = index + 1;
    if (/^\s*(#(?!#)|$)/.test(raw)) return;
    if (/^\s/.test(raw)) {
      if (entries.length === 0) throw new TableError(line, 'continuation without an entry');
      entries[entries.length - 1].text += ` ${raw.trim()}`;
      return;
    }
    entries.push({ line, text: raw.trim() });
  });

  for (const { line, text: entry } of entries) {
    let m;
    if ((m = /^list ([A-Za-z]+):\s*\[(.*)$/.exec(entry))) {
      const [options] = readOptions(tokenize(m[2], line), 0, line);
      lists.set(m[1], options);
    } else if ((m = /^= ([a-z-]+) "([^"]+)"( crlf)?$/.exec(entry))) {
      form = { file: `${m[1]}.json`, crlf: Boolean(m[3]), config: { elementName: m[2], sections: [], inputs: [] } };
      forms.push(form);
      section = null;
    } else if ((m = /^## (.+)$/.exec(entry))) {
      if (!form) throw new TableError(line, 'section outside a form');
      section = m[1].trim();
      if (form.config.sections.includes(section)) throw new TableError(line, `section ${section} twice`);
      form.config.sections.push(section);
    } else {
      if (!section) throw new TableError(line, 'input outside a section');
      const input = parseInput(entry, line, lists, section);
      if (form.config.inputs.some((x) => x.id === input.id)) throw new TableError(line, `id ${input.id} twice`);
      form.config.inputs.push(input);
    }
  }
  return forms;
}

// The file's text as it is shipped: two-space JSON, with CR LF where the table asks for it.
export function formFileText(form) {
  const text = `${JSON.stringify(form.config, null, 2)}\n`;
  return form.crlf ? text.replace(/\n/g, '\r\n') : text;
}
