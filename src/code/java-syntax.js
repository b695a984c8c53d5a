// Java text helpers of the custom code editor: the highlighter, the outline
// parser, the default class and the name cleaning that keeps the package line,
// the class declaration and the file path in step. Pure functions only.

const JAVA_KEYWORDS = Object.freeze([
  'abstract', 'assert', 'boolean', 'break', 'byte', 'case', 'catch', 'char', 'class', 'const', 'continue', 'default',
  'do', 'double', 'else', 'enum', 'extends', 'final', 'finally', 'float', 'for', 'goto', 'if', 'implements', 'import',
  'instanceof', 'int', 'interface', 'long', 'native', 'new', 'package', 'private', 'protected', 'public', 'return',
  'short', 'static', 'strictfp', 'super', 'switch', 'synchronized', 'this', 'throw', 'throws', 'transient', 'try',
  'void', 'volatile', 'while', 'true', 'false', 'null', 'var', 'record', 'sealed', 'permits', 'yield',
]);

const JAVA_TYPE_NAMES = Object.freeze([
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

// The package a class's text declares, or null when it declares none.
export function declaredPackage(code) {
  const found = /^[ \t]*package\s+([A-Za-z_$][\w$]*(?:\s*\.\s*[A-Za-z_$][\w$]*)*)\s*;/m.exec(text(code));
  return found ? found[1].replace(/\s+/g, '') : null;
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

// In this order: a piece found by an earlier pass is out of reach of the later
// ones, so a quote inside a comment, "//" inside a string, or a keyword inside
// either is never coloured twice.
const PASSES = Object.freeze([
  [/\/\*[\s\S]*?\*\//g, 'hl-comment'],
  [/\/\/[^\n]*/g, 'hl-comment'],
  [/"(?:\\[\s\S]|[^"\\\n])*"/g, 'hl-string'],
  [/'(?:\\[\s\S]|[^'\\\n])*'/g, 'hl-string'],
  [/\b\d+(?:\.\d+)?[fFdDlL]?\b/g, 'hl-number'],
  [/@\w+/g, 'hl-annotation'],
  [KEYWORD_PATTERN, 'hl-keyword'],
  [TYPE_PATTERN, 'hl-type'],
]);

// Stands in for every character of a piece already taken: not a word
// character, not a quote, not a line feed, so the later passes neither match
// inside a piece nor stop at its line feeds (a line comment runs on over a
// block comment it contains, which then shows nested in it).
const TAKEN = '\u0001';

// The coloured pieces of a text as [start, end, class], outer pieces before
// the pieces they contain. Works on the text itself, so the editor can draw
// any range of lines without building markup for the whole text.
export function javaTokens(code) {
  let masked = text(code);
  const tokens = [];
  for (const [pattern, className] of PASSES) {
    pattern.lastIndex = 0;
    const parts = [];
    let at = 0;
    let match;
    while ((match = pattern.exec(masked)) !== null) {
      const start = match.index;
      const end = start + match[0].length;
      if (end === start) {
        pattern.lastIndex += 1;
        continue;
      }
      tokens.push([start, end, className]);
      parts.push(masked.slice(at, start), TAKEN.repeat(end - start));
      at = end;
    }
    if (parts.length > 0) {
      parts.push(masked.slice(at));
      masked = parts.join('');
    }
  }
  return tokens.sort((a, b) => a[0] - b[0] || b[1] - a[1]);
}

const escapeMarkup = (value) => value.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

// Markup of the characters from `from` to `to`, with the pieces that overlap
// them cut to that range. `first` is the index of the first token that may
// overlap (tokens before it end before `from`); 0 scans from the start.
export function renderJavaTokens(code, tokens, from = 0, to = text(code).length, first = 0) {
  const source = text(code);
  const out = [];
  const open = [];
  let at = from;
  const closeUpTo = (limit) => {
    while (open.length > 0 && open[open.length - 1] <= limit) {
      const end = open.pop();
      out.push(escapeMarkup(source.slice(at, end)), '</span>');
      at = end;
    }
  };
  for (let i = first; i < tokens.length; i += 1) {
    const [tokenStart, tokenEnd, className] = tokens[i];
    if (tokenStart >= to) break;
    const start = Math.max(tokenStart, from);
    const end = Math.min(tokenEnd, to);
    if (end <= start) continue;
    closeUpTo(start);
    out.push(escapeMarkup(source.slice(at, start)), `<span class="${className}">`);
    open.push(end);
    at = start;
  }
  closeUpTo(to);
  out.push(escapeMarkup(source.slice(at, to)));
  return out.join('');
}

export function highlightJava(code) {
  return renderJavaTokens(code, javaTokens(code));
}

// Offsets at which each line starts, for line lookups without rescanning.
export function lineStarts(code) {
  const source = text(code);
  const starts = [0];
  for (let i = source.indexOf('\n'); i !== -1; i = source.indexOf('\n', i + 1)) starts.push(i + 1);
  return starts;
}

export function lineOfOffset(starts, offset) {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (starts[mid] <= offset) low = mid;
    else high = mid - 1;
  }
  return low + 1;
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
  const starts = lineStarts(source);
  for (const match of source.matchAll(METHOD)) {
    const [whole, access, others, returnTypeText, methodName, params] = match;
    const returnType = returnTypeText.trim();
    // A field initialised by a call ("public static int x = f()") never gets
    // here: "=" is not a return-type character.
    const nameAt = match.index + whole.indexOf(methodName);
    const lineNum = lineOfOffset(starts, nameAt);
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

// What Enter inserts: a line feed, the caret line's indentation (all of it,
// wherever the caret stands in the line), and four more spaces when the line
// up to the caret ends with an opening "{" or "(".
export function enterInsertion(code, caret) {
  const all = text(code);
  const before = all.slice(0, caret);
  const start = before.lastIndexOf('\n') + 1;
  const indent = /^[ \t]*/.exec(all.slice(start))[0];
  return `\n${indent}${/[{(]\s*$/.test(before.slice(start)) ? '    ' : ''}`;
}

// The simple type names that a source's single-type imports bring in. A
// top-level class of one of these names does not compile ("already defined
// in this compilation unit"); on-demand imports (a.b.*) give way to it.
function importedTypeNames(source) {
  const names = new Set();
  for (const match of text(source).matchAll(/^[ \t]*import[ \t]+([A-Za-z_$][\w$]*(?:[ \t]*\.[ \t]*[A-Za-z_$][\w$]*)*)[ \t]*;/gm)) {
    names.add(match[1].split('.').at(-1).trim());
  }
  return names;
}

// Why `name` cannot be the class of a source file with `source` as its
// text, or '' when it can. The custom code editor and the assistant's code
// templates both name a class after its element, so both ask here.
export function javaClassNameProblem(name, source = '') {
  const value = text(name).trim();
  if (!/^[A-Za-z_][A-Za-z0-9_]*$/.test(value)) return 'a Java class name starts with a letter or an underscore and holds only letters, digits and underscores';
  if (value === '_' || JAVA_KEYWORDS.includes(value)) return `${value} is a word of the Java language, so no class can have that name`;
  if (importedTypeNames(source).has(value)) return `the code imports a type named ${value}, so a class of that name would not compile`;
  return '';
}
