// Java text helpers of the custom code editor: the highlighter, the outline
// parser, the default class and the name cleaning that keeps the package line,
// the class declaration and the file path in step. Pure functions only.

export const JAVA_KEYWORDS = Object.freeze([
  'abstract', 'assert', 'boolean', 'break', 'byte', 'case', 'catch', 'char', 'class', 'const', 'continue', 'default',
  'do', 'double', 'else', 'enum', 'extends', 'final', 'finally', 'float', 'for', 'goto', 'if', 'implements', 'import',
  'instanceof', 'int', 'interface', 'long', 'native', 'new', 'package', 'private', 'protected', 'public', 'return',
  'short', 'static', 'strictfp', 'super', 'switch', 'synchronized', 'this', 'throw', 'throws', 'transient', 'try',
  'void', 'volatile', 'while', 'true', 'false', 'null', 'var', 'record', 'sealed', 'permits', 'yield',
]);

export const JAVA_TYPE_NAMES = Object.freeze([
  'String', 'Integer', 'Double', 'Float', 'Long', 'Boolean', 'Object', 'Entity', 'LivingEntity', 'Player', 'Level',
  'World', 'Block', 'Item', 'ItemStack', 'BlockState', 'Vec3', 'ResourceLocation', 'CompoundTag', 'List', 'Map', 'Set',
  'ArrayList', 'HashMap', 'HashSet',
]);

export const DEFAULT_CLASS_NAME = 'CustomElement';
export const DEFAULT_PACKAGE = 'com.velmoraai.mod';

const text = (value) => (value === undefined || value === null ? '' : String(value));

export function escapeRegex(value) {
  return text(value).replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

export function getDefaultCustomJavaCode(packageName, className) {
  return [
    `package ${packageName};`,
    '',
    `public class ${className} {`,
    '    public static void execute() {',
    '        // called when an element invokes this procedure',
    '    }',
    '}',
  ].join('\n');
}

export function cleanClassName(value) {
  return text(value).trim().replace(/[^A-Za-z0-9_]/g, '_') || 'MyCustomElement';
}

export function cleanPackageName(value) {
  return text(value).trim().replace(/[^A-Za-z0-9_.]/g, '_') || 'com.example';
}

export function sourcePath(packageName, className) {
  return `src/main/java/${cleanPackageName(packageName).replace(/\./g, '/')}/${cleanClassName(className)}.java`;
}

// Renames the class declaration and its no-argument calls; other uses of the
// name (a constructor with arguments, references) are the user's to change.
export function renameClass(code, oldName, newName) {
  if (!oldName || oldName === newName) return code;
  const old = escapeRegex(oldName);
  return code
    .replace(new RegExp(`\\bclass\\s+${old}\\b`, 'g'), () => `class ${newName}`)
    .replace(new RegExp(`\\b${old}\\s*\\(\\s*\\)`, 'g'), () => `${newName}()`);
}

export function renamePackage(code, oldPackage, newPackage) {
  if (oldPackage === newPackage) return code;
  return code.replace(new RegExp(`\\bpackage\\s+${escapeRegex(oldPackage)}\\s*;`, 'g'), () => `package ${newPackage};`);
}

const KEYWORD_PATTERN = new RegExp(`\\b(?:${JAVA_KEYWORDS.join('|')})\\b`, 'g');
const TYPE_PATTERN = new RegExp(`\\b(?:${JAVA_TYPE_NAMES.join('|')})\\b`, 'g');
const PLACEHOLDER = /\0PH(\d+)PH\0/g;

// Each recognised piece is lifted out and replaced by a placeholder before the
// next pass, so a quote inside a comment, "//" inside a string or a keyword
// inside either is never coloured twice. The index sits between letters, so
// the number pass cannot match it.
export function highlightJava(code) {
  const pieces = [];
  const lift = (className) => (match) => {
    pieces.push(`<span class="${className}">${match}</span>`);
    return `\0PH${pieces.length - 1}PH\0`;
  };
  let markup = text(code).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  markup = markup
    .replace(/\/\*[\s\S]*?\*\//g, lift('hl-comment'))
    .replace(/\/\/[^\n]*/g, lift('hl-comment'))
    .replace(/"(?:\\[\s\S]|[^"\\\n])*"/g, lift('hl-string'))
    .replace(/'(?:\\[\s\S]|[^'\\\n])*'/g, lift('hl-string'))
    .replace(/\b\d+(?:\.\d+)?[fFdDlL]?\b/g, lift('hl-number'))
    .replace(/@\w+/g, lift('hl-annotation'))
    .replace(KEYWORD_PATTERN, lift('hl-keyword'))
    .replace(TYPE_PATTERN, lift('hl-type'));
  // A piece can hold placeholders of earlier ones (a block comment inside a
  // line comment); only those few need a second look.
  const restore = (value) => value.replace(PLACEHOLDER, (_, index) => {
    const piece = pieces[Number(index)];
    return piece.includes('\0') ? restore(piece) : piece;
  });
  return restore(markup);
}

const IMPORT_LINE = /^\s*import\s+(?:static\s+)?([A-Za-z0-9_.]+?(?:\.\*)?);/;
const METHOD = /(?:@\w+(?:\([^)]*\))?\s+)*(public|private|protected)\s+((?:(?:static|final|synchronized|abstract)\s+)*)([\w<>,[\]\s]+?)\s+(\w+)\s*\(([^)]*)\)/g;

export function parseJavaStructure(code) {
  const source = text(code);
  const imports = [];
  for (const line of source.split('\n')) {
    const match = IMPORT_LINE.exec(line);
    if (match) imports.push(match[1]);
  }
  const methods = [];
  for (const match of source.matchAll(METHOD)) {
    const [whole, access, others, returnTypeText, methodName, params] = match;
    const returnType = returnTypeText.trim();
    // A field initialised by a call ("public static int x = f()") never gets
    // here: "=" is not a return-type character.
    const nameAt = match.index + whole.indexOf(methodName);
    const lineNum = source.slice(0, nameAt).split('\n').length;
    const annotation = /@(\w+)/.exec(whole)?.[1] ?? null;
    methods.push({
      methodName,
      returnType,
      params: params.trim(),
      modifiers: `${access} ${others}`.trim().replace(/\s+/g, ' '),
      lineNum,
      annotation,
      isEvent: annotation === 'SubscribeEvent' || /^on[A-Z]/.test(methodName) || returnType === 'void',
    });
  }
  return { imports, methods, events: methods.filter((method) => method.isEvent) };
}

// The caret offset of the start of a 1-based line.
export function lineStartOffset(code, lineNum) {
  const lines = text(code).split('\n');
  let offset = 0;
  for (let i = 0; i < Math.min(lineNum - 1, lines.length); i += 1) offset += lines[i].length + 1;
  return offset;
}

// What Enter inserts: a line feed, the caret line's indentation, and four more
// spaces after an opening "{" or "(".
export function enterInsertion(code, caret) {
  const before = text(code).slice(0, caret);
  const line = before.slice(before.lastIndexOf('\n') + 1);
  const indent = /^[ \t]*/.exec(line)[0];
  return `\n${indent}${/[{(]\s*$/.test(line) ? '    ' : ''}`;
}
