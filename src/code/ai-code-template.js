// Code templates: a template declares its inputs and carries one Java body per
// generator; rendering fills the body's tokens from the input values and the
// project. Pure functions only: nothing here touches the page, so the same
// rendering serves the assistant's tools and the catalogue checks in node.

const AI_CODE_TEMPLATE_ID = /^[a-z0-9_]+$/;

// A Java identifier part as a class name or mod id may use it. The mod id and
// the element name are spliced into the body unescaped (a package segment, a
// class name, the parts of persistent-data keys), so anything else would
// either not compile or carry text of someone else's choosing into the code.
const JAVA_NAME = /^[A-Za-z_$][A-Za-z0-9_$]*$/;
const MOD_ID = /^[a-z_][a-z0-9_]*$/;

const TOKEN = /\{\{([A-Z0-9_]+)\}\}/g;

const text = (value) => (value === undefined || value === null ? '' : String(value));

export function isValidCodeTemplateId(id) {
  return AI_CODE_TEMPLATE_ID.test(text(id).trim());
}

export function snakeCase(name) {
  return text(name)
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .replace(/[\s-]+/g, '_')
    .toLowerCase()
    .replace(/[^a-z0-9_]/g, '');
}

// JSON's string escaping is also valid Java: \" \\ \n \r \t \b \f and \uXXXX
// for the other control characters.
function javaString(value) {
  return JSON.stringify(text(value));
}

export function itemResourceLocation(value, ctx) {
  const raw = text(value).trim();
  if (raw === '') return '';
  if (raw.startsWith('CUSTOM:')) {
    const elementName = raw.slice('CUSTOM:'.length);
    const resolved = typeof ctx?.resolveCustom === 'function' ? text(ctx.resolveCustom(elementName)) : '';
    return `${text(ctx?.modid)}:${resolved !== '' ? resolved : snakeCase(elementName)}`;
  }
  const bare = (raw.startsWith('minecraft:') ? raw.slice('minecraft:'.length) : raw)
    .trim()
    .replace(/[\s-]+/g, '_')
    .toLowerCase();
  return `minecraft:${bare}`;
}

export function soundResource(value, ctx) {
  const raw = text(value).trim();
  if (raw === '') return '';
  if (raw.startsWith('CUSTOM:')) return `${text(ctx?.modid)}:${raw.slice('CUSTOM:'.length)}`;
  return raw.startsWith('minecraft:') ? raw.slice('minecraft:'.length) : raw;
}

export function blockFilterExpression(filter, ctx) {
  const mode = ['all', 'whitelist', 'blacklist'].includes(filter?.mode) ? filter.mode : 'all';
  if (mode === 'all') return 'true';
  const names = (Array.isArray(filter.blocks) ? filter.blocks : [])
    .map((entry) => itemResourceLocation(entry, ctx))
    .filter((entry) => entry !== '');
  const test = `java.util.Set.of(${names.map(javaString).join(', ')}).contains(blockKey.toString())`;
  return mode === 'whitelist' ? test : `!(${test})`;
}

// A decimal goes where a body needs a double literal (and, with an "F" the
// body writes after the token, a float one): always with a point and never in
// exponent form, since "6" would make integer arithmetic and "1e-7F" is not
// what a reader of the generated code expects.
export function decimalLiteral(value) {
  const number = typeof value === 'number' ? value : Number(text(value).trim() === '' ? NaN : value);
  if (!Number.isFinite(number)) return '0.0';
  let written = String(number);
  if (/e/i.test(written)) {
    // toFixed covers the range of magnitudes a shortest form would put in
    // exponent notation; trim the zeros it pads with.
    written = Math.abs(number) >= 1 ? BigInt(Math.round(number)).toString() : number.toFixed(20);
  }
  if (!written.includes('.')) written += '.0';
  written = written.replace(/(\.\d*?[1-9])0+$/, '$1').replace(/\.0+$/, '.0');
  return written === '-0.0' ? '0.0' : written;
}

function integerLiteral(value) {
  const match = /^\s*([+-]?\d+)/.exec(text(value));
  if (!match) return '0';
  const parsed = BigInt(match[1]);
  return parsed.toString();
}

export function renderFieldToken(input, value, ctx) {
  switch (input?.type) {
    case 'item_selector':
      return javaString(itemResourceLocation(value, ctx));
    case 'block_list':
      return blockFilterExpression(value, ctx);
    case 'integer':
      return integerLiteral(value);
    case 'decimal':
      return decimalLiteral(value);
    case 'sound':
      return javaString(soundResource(value, ctx));
    case 'checkbox':
      return value === true || value === 'true' ? 'true' : 'false';
    default:
      return javaString(value);
  }
}

function bodyText(body) {
  if (Array.isArray(body)) return body.join('\n');
  return text(body);
}

function ownEntry(object, key) {
  return object && Object.prototype.hasOwnProperty.call(object, key) ? object[key] : undefined;
}

function findBody(template, generator) {
  const bodies = template?.bodies;
  if (bodies && typeof bodies === 'object' && !Array.isArray(bodies)) {
    const key = text(generator).trim();
    if (key !== '' && ownEntry(bodies, key) !== undefined) return { found: true, body: bodies[key] };
    if (ownEntry(bodies, 'default') !== undefined) return { found: true, body: bodies.default };
    return { found: false, body: '' };
  }
  const body = template?.body;
  return { found: Array.isArray(body) || (typeof body === 'string' && body !== ''), body };
}

export function selectTemplateBody(template, generator) {
  return bodyText(findBody(template, generator).body);
}

export function templateSupportsGenerator(template, generator) {
  return findBody(template, generator).found;
}

export function isUsableCodeTemplate(template) {
  return Boolean(template) && typeof template === 'object' && Array.isArray(template.inputs)
    && ((template.bodies && typeof template.bodies === 'object') || typeof template.body === 'string' || Array.isArray(template.body));
}

export function renderCodeTemplate(template, fields, name, ctx) {
  const modid = text(ctx?.modid);
  const className = text(name);
  if (!MOD_ID.test(modid)) throw new Error(`The mod id "${modid}" cannot be used in Java code.`);
  if (!JAVA_NAME.test(className)) throw new Error(`The name "${className}" is not a valid Java class name.`);
  const substitutions = new Map([
    ['PACKAGE', `net.mcreator.${modid}`],
    ['NAME', className],
    ['MODID', modid],
  ]);
  const values = fields && typeof fields === 'object' ? fields : {};
  for (const input of Array.isArray(template?.inputs) ? template.inputs : []) {
    const id = text(input?.id);
    const value = Object.prototype.hasOwnProperty.call(values, id) ? values[id] : undefined;
    substitutions.set(id.toUpperCase(), renderFieldToken(input, value, ctx));
  }
  const body = selectTemplateBody(template, ctx?.generator);
  return body.replace(TOKEN, (token, tokenName) => (substitutions.has(tokenName) ? substitutions.get(tokenName) : token));
}
