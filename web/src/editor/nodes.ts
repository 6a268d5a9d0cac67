// The node types of a body's document tree as editor extensions. Names and attributes are the
// tree's own, so the editor's JSON is the tree the engine keeps.
import { Node, mergeAttributes, type Attribute } from "@tiptap/core";
import { indentStyle } from "./indent_style";
import { drawnNodeView } from "./node_view";

/** The deepest indent a paragraph, picture or list can take. */
export const kMaxIndent = 8;

function clampIndent(raw: string): number {
  const value = Number.parseInt(raw, 10);
  return Number.isFinite(value) ? Math.min(kMaxIndent, Math.max(0, value)) : 0;
}

/** The `indent` attribute, shown as steps of 1.5 em of padding (text) or margin (lists). */
function indentAttribute(property: "padding-left" | "margin-left"): Attribute {
  return {
    default: 0,
    parseHTML: (element) => clampIndent(element.getAttribute("data-indent") ?? "0"),
    renderHTML: (attributes) => {
      const indent = Number(attributes.indent) || 0;
      return indent > 0 ? { "data-indent": String(indent), style: indentStyle(indent, property) } : {};
    },
  };
}

const Doc = Node.create({ name: "doc", topNode: true, content: "block+" });

const Text = Node.create({ name: "text", group: "inline" });

const Paragraph = Node.create({
  name: "paragraph",
  priority: 1000,
  group: "block",
  content: "inline*",
  addAttributes: () => ({ indent: indentAttribute("padding-left") }),
  parseHTML: () => [{ tag: "p" }],
  renderHTML: ({ HTMLAttributes }) => ["p", HTMLAttributes, 0],
});

const Heading = Node.create({
  name: "heading",
  group: "block",
  content: "inline*",
  defining: true,
  addAttributes: () => ({ level: { default: 1, rendered: false } }),
  parseHTML: () => [1, 2, 3, 4, 5, 6].map((level) => ({ tag: `h${level}`, attrs: { level } })),
  renderHTML: ({ node, HTMLAttributes }) => [
    `h${Math.min(6, Math.max(1, Number(node.attrs.level) || 1))}`,
    HTMLAttributes,
    0,
  ],
});

const Blockquote = Node.create({
  name: "blockquote",
  group: "block",
  content: "block+",
  defining: true,
  parseHTML: () => [{ tag: "blockquote" }],
  renderHTML: ({ HTMLAttributes }) => ["blockquote", HTMLAttributes, 0],
});

const HorizontalRule = Node.create({
  name: "horizontalRule",
  group: "block",
  parseHTML: () => [{ tag: "hr" }],
  renderHTML: ({ HTMLAttributes }) => ["hr", HTMLAttributes],
});

const CodeBlock = Node.create({
  name: "codeBlock",
  group: "block",
  content: "text*",
  marks: "",
  code: true,
  defining: true,
  addAttributes: () => ({
    language: {
      default: null,
      parseHTML: (element) => element.getAttribute("data-language") ?? null,
      renderHTML: (attributes) => (attributes.language ? { "data-language": String(attributes.language) } : {}),
    },
  }),
  parseHTML: () => [{ tag: "pre", preserveWhitespace: "full" }],
  renderHTML: ({ HTMLAttributes }) => ["pre", HTMLAttributes, ["code", 0]],
});

const BulletList = Node.create({
  name: "bulletList",
  group: "block list",
  content: "listItem+",
  addAttributes: () => ({ indent: indentAttribute("margin-left") }),
  parseHTML: () => [{ tag: "ul:not([data-type])" }],
  renderHTML: ({ HTMLAttributes }) => ["ul", HTMLAttributes, 0],
});

const OrderedList = Node.create({
  name: "orderedList",
  group: "block list",
  content: "listItem+",
  addAttributes: () => ({
    start: {
      default: 1,
      parseHTML: (element) => {
        const start = Number.parseInt(element.getAttribute("start") ?? "1", 10);
        return Number.isFinite(start) ? start : 1;
      },
      renderHTML: (attributes) => (attributes.start === 1 ? {} : { start: String(attributes.start) }),
    },
    indent: indentAttribute("margin-left"),
  }),
  parseHTML: () => [{ tag: "ol" }],
  renderHTML: ({ HTMLAttributes }) => ["ol", HTMLAttributes, 0],
});

const ListItem = Node.create({
  name: "listItem",
  content: "paragraph block*",
  defining: true,
  parseHTML: () => [{ tag: "li:not([data-checked])" }],
  renderHTML: ({ HTMLAttributes }) => ["li", HTMLAttributes, 0],
});

const TaskList = Node.create({
  name: "taskList",
  group: "block list",
  content: "taskItem+",
  addAttributes: () => ({ indent: indentAttribute("margin-left") }),
  parseHTML: () => [{ tag: 'ul[data-type="taskList"]', priority: 60 }],
  renderHTML: ({ HTMLAttributes }) => ["ul", mergeAttributes(HTMLAttributes, { "data-type": "taskList" }), 0],
});

const TaskItem = Node.create({
  name: "taskItem",
  content: "paragraph block*",
  defining: true,
  addAttributes: () => ({
    checked: {
      default: false,
      keepOnSplit: false,
      parseHTML: (element) => element.getAttribute("data-checked") === "true",
      renderHTML: (attributes) => ({ "data-checked": attributes.checked ? "true" : "false" }),
    },
    // A key the editor may give an item; it is never part of what is compared or written.
    vtId: { default: null, keepOnSplit: false, rendered: false },
  }),
  parseHTML: () => [{ tag: "li[data-checked]", priority: 60 }],
  renderHTML: ({ HTMLAttributes }) => ["li", HTMLAttributes, 0],
  addNodeView() {
    return ({ node, getPos, editor }) => {
      const item = document.createElement("li");
      const box = document.createElement("label");
      box.contentEditable = "false";
      box.className = "tamble-task-box";
      const input = document.createElement("input");
      input.type = "checkbox";
      input.setAttribute("aria-label", "Done");
      box.append(input);
      const content = document.createElement("div");
      content.className = "tamble-task-content";
      item.append(box, content);
      const view = drawnNodeView(
        item,
        node,
        (current) => {
          input.checked = Boolean(current.attrs.checked);
          item.setAttribute("data-checked", current.attrs.checked ? "true" : "false");
        },
        content,
      );
      input.addEventListener("mousedown", (event) => event.preventDefault());
      input.addEventListener("change", () => {
        const pos = typeof getPos === "function" ? getPos() : undefined;
        const current = view.current();
        if (!editor.isEditable || pos === undefined) {
          input.checked = Boolean(current.attrs.checked);
          return;
        }
        editor.view.dispatch(
          editor.state.tr.setNodeMarkup(pos, undefined, { ...current.attrs, checked: input.checked }),
        );
      });
      return view;
    };
  },
});

const Table = Node.create({
  name: "table",
  group: "block",
  content: "tableRow+",
  isolating: true,
  parseHTML: () => [{ tag: "table" }],
  renderHTML: ({ HTMLAttributes }) => ["table", HTMLAttributes, ["tbody", 0]],
});

const TableRow = Node.create({
  name: "tableRow",
  content: "(tableCell | tableHeader)*",
  parseHTML: () => [{ tag: "tr" }],
  renderHTML: ({ HTMLAttributes }) => ["tr", HTMLAttributes, 0],
});

function cellNode(name: "tableCell" | "tableHeader", tag: "td" | "th") {
  return Node.create({
    name,
    content: "paragraph+",
    isolating: true,
    addAttributes: () => ({
      backgroundColor: {
        default: null,
        parseHTML: (element) => element.getAttribute("data-background-color") ?? null,
        renderHTML: (attributes) => {
          const colour = attributes.backgroundColor;
          if (typeof colour !== "string" || !/^#[0-9a-fA-F]{3,8}$/.test(colour)) return {};
          return { "data-background-color": colour, style: `background-color: ${colour}` };
        },
      },
      // The column's alignment as the table's delimiter row gives it.
      align: {
        default: null,
        parseHTML: (element) => {
          const align = element.getAttribute("data-align");
          return align === "left" || align === "center" || align === "right" ? align : null;
        },
        renderHTML: (attributes) => {
          const align = attributes.align;
          if (align !== "left" && align !== "center" && align !== "right") return {};
          return { "data-align": align, style: `text-align: ${align}` };
        },
      },
    }),
    parseHTML: () => [{ tag }],
    renderHTML: ({ HTMLAttributes }) => [tag, HTMLAttributes, 0],
  });
}

const Details = Node.create({
  name: "details",
  group: "block",
  content: "detailsSummary detailsContent",
  defining: true,
  parseHTML: () => [{ tag: "details" }],
  renderHTML: ({ HTMLAttributes }) => ["div", mergeAttributes(HTMLAttributes, { class: "tamble-details" }), 0],
});

const DetailsSummary = Node.create({
  name: "detailsSummary",
  content: "inline*",
  defining: true,
  parseHTML: () => [{ tag: "summary" }],
  renderHTML: ({ HTMLAttributes }) => ["div", mergeAttributes(HTMLAttributes, { class: "tamble-details-summary" }), 0],
});

const DetailsContent = Node.create({
  name: "detailsContent",
  content: "block+",
  defining: true,
  // What a toggle holds stays in it when its blocks are turned into other kinds.
  isolating: true,
  parseHTML: () => [{ tag: 'div[data-type="detailsContent"]' }],
  renderHTML: ({ HTMLAttributes }) => [
    "div",
    mergeAttributes(HTMLAttributes, { class: "tamble-details-content", "data-type": "detailsContent" }),
    0,
  ],
});

const HardBreak = Node.create({
  name: "hardBreak",
  group: "inline",
  inline: true,
  selectable: false,
  // Turning text into code and back turns line breaks into newlines and back.
  linebreakReplacement: true,
  parseHTML: () => [{ tag: "br" }],
  renderHTML: ({ HTMLAttributes }) => ["br", HTMLAttributes],
  renderText: () => "\n",
  addKeyboardShortcuts() {
    const insertBreak = () =>
      this.editor.commands.first(({ commands }) => [
        () => commands.exitCode(),
        () => commands.insertContent({ type: this.name }),
      ]);
    return { "Shift-Enter": insertBreak, "Mod-Enter": insertBreak };
  },
});

/** The node types of the tree that are not cards, pictures or inline links. */
export const documentNodes = [
  Doc,
  Text,
  Paragraph,
  Heading,
  Blockquote,
  HorizontalRule,
  CodeBlock,
  BulletList,
  OrderedList,
  ListItem,
  TaskList,
  TaskItem,
  Table,
  TableRow,
  cellNode("tableHeader", "th"),
  cellNode("tableCell", "td"),
  Details,
  DetailsSummary,
  DetailsContent,
  HardBreak,
];
