import { describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { openBody } from "./body";
import { schemaExtensions } from "./extensions";

const p = (text: string, indent = 0, marks?: DocNode["marks"]): DocNode => ({
  type: "paragraph",
  attrs: { indent },
  content: [{ type: "text", text, ...(marks ? { marks } : {}) }],
});
const item = (...content: DocNode[]): DocNode => ({ type: "listItem", content });
const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

// One tree per kind of node and mark, every attribute given as the engine gives it.
const samples: [string, DocNode][] = [
  ["indented paragraph and empty paragraph", doc(p("Hello", 3), { type: "paragraph", attrs: { indent: 0 } })],
  ["heading", doc({ type: "heading", attrs: { level: 4 }, content: [{ type: "text", text: "Plan" }] })],
  ["quote and divider", doc({ type: "blockquote", content: [p("Said")] }, { type: "horizontalRule" })],
  [
    "code block",
    doc({ type: "codeBlock", attrs: { language: "mermaid" }, content: [{ type: "text", text: "a\n  b" }] }),
  ],
  ["code block without language", doc({ type: "codeBlock", attrs: { language: null } })],
  [
    "nested lists",
    doc({
      type: "bulletList",
      attrs: { indent: 2 },
      content: [item(p("a"), { type: "orderedList", attrs: { start: 4, indent: 0 }, content: [item(p("b"))] })],
    }),
  ],
  [
    "task items nest",
    doc({
      type: "taskList",
      attrs: { indent: 0 },
      content: [
        {
          type: "taskItem",
          attrs: { checked: true, vtId: null },
          content: [
            p("done"),
            {
              type: "taskList",
              attrs: { indent: 0 },
              content: [{ type: "taskItem", attrs: { checked: false, vtId: "k1" }, content: [p("open")] }],
            },
          ],
        },
      ],
    }),
  ],
  [
    "table",
    doc({
      type: "table",
      content: [
        {
          type: "tableRow",
          content: [{ type: "tableHeader", attrs: { backgroundColor: null, align: null }, content: [p("H")] }],
        },
        {
          type: "tableRow",
          content: [
            {
              type: "tableCell",
              attrs: { backgroundColor: "#ffeeaa", align: "right" },
              content: [{ type: "paragraph", attrs: { indent: 0 } }],
            },
          ],
        },
      ],
    }),
  ],
  [
    "picture",
    doc({
      type: "image",
      attrs: {
        src: "assets/x y.png",
        alt: "x",
        title: null,
        storageKey: "assets/x y.png",
        mediaId: "lm-1",
        indent: 2,
        width: 320,
        href: "https://example.com",
      },
    }),
  ],
  [
    "cards",
    doc(
      { type: "drawing", attrs: { mediaId: "lm-d", drawingData: '{"layers":[]}' } },
      { type: "sheet", attrs: { mediaId: null } },
      { type: "pdf", attrs: { mediaId: "lm-p", pageCount: 12 } },
      { type: "file", attrs: { mediaId: "lm-f" } },
    ),
  ],
  [
    "toggle",
    doc({
      type: "details",
      content: [
        { type: "detailsSummary", content: [{ type: "text", text: "More" }] },
        { type: "detailsContent", content: [p("hidden")] },
      ],
    }),
  ],
  [
    "inline atoms and a line break",
    doc({
      type: "paragraph",
      attrs: { indent: 0 },
      content: [
        { type: "hashtag", attrs: { tagId: "t1", tagName: "road-trip", color: "#336699" } },
        { type: "text", text: " see " },
        { type: "noteLink", attrs: { noteId: "", title: "Roadmap", anchor: "Goals" } },
        { type: "hardBreak" },
        { type: "userMention", attrs: { userId: "u-1", name: "Ada" } },
      ],
    }),
  ],
  [
    "marks in rank order",
    doc(
      p("all", 0, [
        { type: "bold" },
        { type: "italic" },
        { type: "strike" },
        { type: "underline" },
        { type: "highlight" },
        { type: "link", attrs: { href: "https://x.org" } },
        { type: "comment", attrs: { threadId: "c1" } },
      ]),
      p("code", 0, [{ type: "code" }, { type: "link", attrs: { href: "javascript:alert(1)" } }]),
    ),
  ],
];

describe("document round trip", () => {
  it.each(samples)("keeps %s attribute for attribute", (_name, tree) => {
    const editor = new Editor({ extensions: schemaExtensions() });
    editor.commands.setContent(openBody(tree, editor.schema).doc.toJSON());
    expect(editor.getJSON()).toEqual(tree);
    editor.destroy();
  });

  it("shows a cell aligned as its column and coloured as it says", () => {
    const editor = new Editor({ extensions: schemaExtensions() });
    editor.commands.setContent(openBody(samples.find(([name]) => name === "table")![1], editor.schema).doc.toJSON());
    const cell = editor.view.dom.querySelector("td")!;
    expect(cell.style.textAlign).toBe("right");
    expect(cell.getAttribute("data-background-color")).toBe("#ffeeaa");
    expect(cell.style.backgroundColor).not.toBe("");
    editor.destroy();
  });

  it("opens plain text as one paragraph per run between blank lines", () => {
    const editor = new Editor({ extensions: schemaExtensions() });
    const opened = openBody("one\n\ntwo", editor.schema);
    expect(opened.faithful).toBe(true);
    expect(opened.doc.toJSON()).toEqual(doc(p("one"), p("two")));
    editor.destroy();
  });

  it("moves an indent on a list's first paragraph up to the list", () => {
    const editor = new Editor({ extensions: schemaExtensions() });
    const opened = openBody(
      doc({ type: "bulletList", attrs: { indent: 1 }, content: [item(p("a", 2)), item(p("b"))] }),
      editor.schema,
    );
    expect(opened.doc.toJSON()).toEqual(
      doc({ type: "bulletList", attrs: { indent: 3 }, content: [item(p("a")), item(p("b"))] }),
    );
    editor.destroy();
  });

  it.each([
    ["an unknown node", doc({ type: "callout", content: [p("keep me")] }), "keep me"],
    [
      "a list item without its paragraph",
      doc({ type: "bulletList", attrs: { indent: 0 }, content: [{ type: "listItem", content: [] }] }),
      "",
    ],
  ])("shows %s read-only with its text", (_name, tree, text) => {
    const editor = new Editor({ extensions: schemaExtensions() });
    const opened = openBody(tree, editor.schema);
    expect(opened.faithful).toBe(false);
    expect(opened.doc.textContent).toBe(text);
    editor.destroy();
  });
});
