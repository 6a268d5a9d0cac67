// The marks of a body's document tree as editor extensions, with their typing shortcuts.
import { Mark, markInputRule, markPasteRule } from "@tiptap/core";

/** Whether an address may be followed from the editor: web, mail and the app's own links only. */
export function isSafeHref(href: unknown): href is string {
  if (typeof href !== "string" || href.trim() === "") return false;
  const scheme = /^([a-zA-Z][a-zA-Z0-9+.-]*):/.exec(href.trim());
  if (!scheme) return true;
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
const Strike = simpleMark("strike", ["s", "del", "strike"], "s", "Mod-Shift-s", /(?:^|\s)(~~(?!\s+~~)((?:[^~]+))~~(?!\s+~~))$/, /(?:^|\s)(~~(?!\s+~~)((?:[^~]+))~~(?!\s+~~))/g);
const Underline = simpleMark("underline", ["u"], "u", "Mod-u", null, null);
const Highlight = simpleMark("highlight", ["mark"], "mark", "Mod-Shift-h", /(?:^|\s)(==(?!\s+==)((?:[^=]+))==(?!\s+==))$/, /(?:^|\s)(==(?!\s+==)((?:[^=]+))==(?!\s+==))/g);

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
