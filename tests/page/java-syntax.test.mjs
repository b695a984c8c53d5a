// The code editor's Java helpers: highlighting, the outline, the default class,
// name cleaning and the Enter indentation, as case tables.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import {
  cleanClassName,
  cleanPackageName,
  enterInsertion,
  escapeRegex,
  getDefaultCustomJavaCode,
  highlightJava,
  lineStartOffset,
  parseJavaStructure,
  renameClass,
  renamePackage,
  sourcePath,
} from '../../src/code/java-syntax.js';

const span = (cls, inner) => `<span class="${cls}">${inner}</span>`;

describe('highlightJava', () => {
  const cases = [
    ['keywords and types', 'public String x', `${span('hl-keyword', 'public')} ${span('hl-type', 'String')} x`],
    ['markup in the code is escaped first', 'a < b && c > d', 'a &lt; b &amp;&amp; c &gt; d'],
    ['"//" inside a string makes the rest a comment', 'String u = "http://x";', `${span('hl-type', 'String')} u = "http:${span('hl-comment', '//x";')}`],
    ['a quote inside a comment stays comment', '// it\'s "fine"\nint', `${span('hl-comment', '// it\'s "fine"')}\n${span('hl-keyword', 'int')}`],
    ['block comments span lines and hide keywords', '/* public\nclass */ x', `${span('hl-comment', '/* public\nclass */')} x`],
    ['a block comment inside a line comment', '// a /* b */ c', span('hl-comment', `// a ${span('hl-comment', '/* b */')} c`)],
    ['strings with escapes', 's = "a\\"b" + \'\\n\'', `s = ${span('hl-string', '"a\\"b"')} + ${span('hl-string', "'\\n'")}`],
    ['numbers: 1.0F is one, 0xFF and 1e5 are not', '1.0F 0xFF 1e5 42', `${span('hl-number', '1.0F')} 0xFF 1e5 ${span('hl-number', '42')}`],
    ['annotations', '@SubscribeEvent', span('hl-annotation', '@SubscribeEvent')],
    ['a keyword inside a word is not one', 'classify newer', 'classify newer'],
    ['a keyword inside a string is string', '"class"', span('hl-string', '"class"')],
    ['script markup comes out as text', '"<img src=x onerror=alert(1)>"', span('hl-string', '"&lt;img src=x onerror=alert(1)&gt;"')],
  ];
  for (const [name, code, expected] of cases) test(name, () => assert.equal(highlightJava(code), expected));
});

describe('parseJavaStructure', () => {
  const sample = [
    'package a.b;',
    'import java.util.List;',
    '  import static java.lang.Math.*;',
    'import broken',
    '@EventBusSubscriber(modid = "m")',
    'public class X {',
    '    public static void execute() {',
    '    }',
    '    @SubscribeEvent',
    '    public static void tick(PlayerTickEvent.Post event) {}',
    '    private int onCount(',
    '            int a,',
    '            int b) { return 0; }',
    '    protected static Map<String, List<Integer>> table() { return null; }',
    '    int packagePrivate() { return 1; }',
    '    public X(int y) {}',
    '    public static final int LIMIT = compute();',
    '}',
  ].join('\n');
  const outline = parseJavaStructure(sample);

  test('imports', () => assert.deepEqual(outline.imports, ['java.util.List', 'java.lang.Math.*']));

  test('methods with their lines, modifiers and annotations', () => {
    const rows = outline.methods.map((m) => [m.methodName, m.returnType, m.params, m.modifiers, m.lineNum, m.annotation, m.isEvent]);
    assert.deepEqual(rows, [
      ['execute', 'void', '', 'public static', 7, null, true],
      ['tick', 'void', 'PlayerTickEvent.Post event', 'public static', 10, 'SubscribeEvent', true],
      ['onCount', 'int', 'int a,\n            int b', 'private', 11, null, true],
      ['table', 'Map<String, List<Integer>>', '', 'protected static', 14, null, false],
    ]);
    assert.deepEqual(outline.events.map((m) => m.methodName), ['execute', 'tick', 'onCount']);
  });

  test('the default class lists execute() as a method and an event', () => {
    const parsed = parseJavaStructure(getDefaultCustomJavaCode('p', 'CustomElement'));
    assert.deepEqual(parsed.methods.map((m) => m.methodName), ['execute']);
    assert.deepEqual(parsed.events.map((m) => m.methodName), ['execute']);
  });
});

describe('names, paths and renames', () => {
  test('the default text', () => {
    assert.equal(getDefaultCustomJavaCode('com.velmoraai.mod', 'CustomElement'),
      'package com.velmoraai.mod;\n\npublic class CustomElement {\n    public static void execute() {\n        // called when an element invokes this procedure\n    }\n}');
  });

  test('cleaning and the source path', () => {
    for (const [pkg, cls, path] of [
      ['com.my-mod', 'Fire Wand', 'src/main/java/com/my_mod/Fire_Wand.java'],
      ['', '', 'src/main/java/com/example/MyCustomElement.java'],
      ['  a.b  ', ' X ', 'src/main/java/a/b/X.java'],
    ]) assert.equal(sourcePath(pkg, cls), path);
    assert.equal(cleanClassName('Fire Wand'), 'Fire_Wand');
    assert.equal(cleanPackageName('com.my-mod'), 'com.my_mod');
  });

  test('renaming the class keeps other uses', () => {
    const code = 'public class Old {\n  Old() {}\n  Old(int x) {}\n  Old ( ) ;\n  OldName n;\n}';
    assert.equal(renameClass(code, 'Old', 'New_One'), 'public class New_One {\n  New_One() {}\n  Old(int x) {}\n  New_One() ;\n  OldName n;\n}');
    assert.equal(renameClass('class A$B {}', 'A$B', 'C'), 'class A$B {}'.replace('A$B', 'C'));
  });

  test('renaming the package matches it literally', () => {
    assert.equal(renamePackage('package com.a.b ;\nx', 'com.a.b', 'com.c'), 'package com.c;\nx');
    assert.equal(renamePackage('package comXa;', 'com.a', 'z'), 'package comXa;');
  });

  test('escapeRegex', () => assert.equal(escapeRegex('a.b*c+d?e^f$g{h}i(j)k|l[m]n\\o'), 'a\\.b\\*c\\+d\\?e\\^f\\$g\\{h\\}i\\(j\\)k\\|l\\[m\\]n\\\\o'));
});

describe('editing helpers', () => {
  test('Enter keeps the indentation and adds four after an opening brace', () => {
    for (const [code, caret, inserted] of [
      ['    if (x) {', 12, '\n        '],
      ['    foo(', 8, '\n        '],
      ['    a = 1;', 10, '\n    '],
      ['\t\tx', 3, '\n\t\t'],
      ['{ \t', 3, '\n    '],
      ['\n        next();', 0, '\n'],
      // The caret inside the indentation: the line's whole indentation, not what is before the caret.
      ['        next();', 4, '\n        '],
      ['    if (x) {\n', 2, '\n    '],
    ]) assert.equal(enterInsertion(code, caret), inserted, JSON.stringify([code, caret]));
  });

  test('line starts', () => {
    const code = 'ab\ncde\n\nf';
    assert.deepEqual([1, 2, 3, 4].map((n) => lineStartOffset(code, n)), [0, 3, 7, 8]);
  });
});
