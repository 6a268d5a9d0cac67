// The marks of a body's document tree as editor extensions, with their typing shortcuts.
import { Mark, markInputRule, markPasteRule } from "@tiptap/core";

// The character references that can hide a scheme: numeric ones, the named colon, tab and
// newline, and the ampersand that can hide another reference. Letters have no named references.
const kCharacterReference = /&(?:#(\d+)|#[xX]([0-9a-fA-F]+)|(colon|Tab|NewLine|amp));?/g;
const kNamedReference: Record<string, string> = { colon: ":", Tab: "\t", NewLine: "\n", amp: "&" };

function decodeReferences(text: string): string {
  return text.replace(kCharacterReference, (_match, decimal: string, hex: string, name: string) => {
    if (name) return kNamedReference[name];
    const code = decimal !== undefined ? Number.parseInt(decimal, 10) : Number.parseInt(hex, 16);
    return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : "\ufffd";
  });
}

/** An address as far as its scheme goes: references decoded until none is left (a browser decodes
 * once; more can only uncover a scheme), then every control character and space removed. A browser
 * drops tabs and newlines anywhere and controls at the ends, so "java&#9;script:" is read as
 * "javascript:"; removing more than it does can only make an address look less safe. */
function schemeView(href: string): string {
  let text = href;
  for (let round = 0; round < 4; round++) {
    const decoded = decodeReferences(text);
    if (decoded === text) break;
    text = decoded;
  }
  // Control characters are exactly what this removes.
  // eslint-disable-next-line no-control-regex
  return text.replace(/[\u0000-\u0020\u007f-\u009f]/g, "");
}

/** Whether an address may be followed from the editor: web, mail and the app's own links only. */
export function isSafeHref(href: unknown): href is string {
  if (typeof href !== "string") return false;
  const seen = schemeView(href);
  if (seen === "") return false;
  const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(seen);
  if (!scheme) return !seen.includes(":") || /^[^:]*[/?#]/.test(seen);
  return ["http", "https", "mailto", "tamble"].includes(scheme[1].toLowerCase());
}

function simpleMark(
  name: string,
  tags: string[],
  render: string,
  shortcut: string | null,
  inputPattern: RegExp | null,
  pastePattern: RegExp | null,
) {
  return Mark.create({
    name,
    parseHTML: () => tags.map((tag) => ({ tag })),
    renderHTML: ({ HTMLAttributes }) => [render, HTMLAttributes, 0],
    addKeyboardShortcuts() {
      return shortcut ? { [shortcut]: () => this.editor.commands.toggleMark(this.name) } : {};
    },
    addInputRules() {
      return inputPattern ? [markInputRule({ find: inputPattern, type: this.type })] : [];
    },
    addPasteRules() {
      return pastePattern ? [markPasteRule({ find: pastePattern, type: this.type })] : [];
    },
  });
}

const Bold = simpleMark(
  "bold",
  ["strong", "b"],
  "strong",
  "Mod-b",
  /(?:^|\s)(\*\*(?!\s+\*\*)((?:[^*]+))\*\*(?!\s+\*\*))$/,
  /(?:^|\s)(\*\*(?!\s+\*\*)((?:[^*]+))\*\*(?!\s+\*\*))/g,
);
const Italic = simpleMark(
  "italic",
  ["em", "i"],
  "em",
  "Mod-i",
  /(?:^|\s)(\*(?!\s+\*)((?:[^*]+))\*(?!\s+\*))$/,
  /(?:^|\s)(\*(?!\s+\*)((?:[^*]+))\*(?!\s+\*))/g,
);
const Strike = simpleMark(
  "strike",
  ["s", "del", "strike"],
  "s",
  "Mod-Shift-s",
  /(?:^|\s)(~~(?!\s+~~)((?:[^~]+))~~(?!\s+~~))$/,
  /(?:^|\s)(~~(?!\s+~~)((?:[^~]+))~~(?!\s+~~))/g,
);
const Underline = simpleMark("underline", ["u"], "u", "Mod-u", null, null);
const Highlight = simpleMark(
  "highlight",
  ["mark"],
  "mark",
  "Mod-Shift-h",
  /(?:^|\s)(==(?!\s+==)((?:[^=]+))==(?!\s+==))$/,
  /(?:^|\s)(==(?!\s+==)((?:[^=]+))==(?!\s+==))/g,
);

const Code = Mark.create({
  name: "code",
  excludes: "bold italic strike underline highlight comment",
  code: true,
  // Text typed right after a code span is prose again, as it is in the file once written.
  inclusive: false,
  parseHTML: () => [{ tag: "code" }],
  renderHTML: ({ HTMLAttributes }) => ["code", HTMLAttributes, 0],
  addKeyboardShortcuts() {
    return { "Mod-e": () => this.editor.commands.toggleMark(this.name) };
  },
  addInputRules() {
    return [markInputRule({ find: /(?:^|\s)(`(?!\s+`)((?:[^`]+))`(?!\s+`))$/, type: this.type })];
  },
});

const Link = Mark.create({
  name: "link",
  inclusive: false,
  addAttributes: () => ({
    href: {
      default: null,
      parseHTML: (element) => element.getAttribute("href"),
      // An address with a script scheme is kept in the tree but never made followable.
      renderHTML: (attributes) => (isSafeHref(attributes.href) ? { href: attributes.href } : {}),
    },
  }),
  parseHTML: () => [{ tag: "a[href]" }],
  renderHTML: ({ HTMLAttributes }) => ["a", { ...HTMLAttributes, rel: "noopener noreferrer nofollow" }, 0],
});

const Comment = Mark.create({
  name: "comment",
  addAttributes: () => ({
    threadId: {
      default: null,
      parseHTML: (element) => element.getAttribute("data-thread-id"),
      renderHTML: (attributes) => (attributes.threadId ? { "data-thread-id": String(attributes.threadId) } : {}),
    },
  }),
  parseHTML: () => [{ tag: "span[data-thread-id]" }],
  renderHTML: ({ HTMLAttributes }) => ["span", { ...HTMLAttributes, class: "tamble-comment" }, 0],
});

/** Every mark of the tree. */
export const documentMarks = [Bold, Italic, Strike, Underline, Highlight, Code, Link, Comment];
