import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import { editorExtensions } from "./extensions";

let editor: Editor | null = null;

afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

// Text typed with the caret right after a marked run, as a key press inserts it.
function typedAfter(marks: { type: string; attrs?: Record<string, unknown> }[]) {
  const element = document.createElement("div");
  document.body.append(element);
  editor = new Editor({
    element,
    extensions: editorExtensions({}),
    content: {
      type: "doc",
      content: [{ type: "paragraph", attrs: { indent: 0 }, content: [{ type: "text", text: "see " }, { type: "text", text: "this", marks }] }],
    },
  });
  const end = editor.state.doc.content.size - 1;
  editor.commands.setTextSelection(end);
  editor.view.dispatch(editor.state.tr.insertText(" typed", end, end));
  const nodes = editor.getJSON().content?.[0].content ?? [];
  return nodes[nodes.length - 1];
}

describe("typing after a marked run", () => {
  it.each([
    ["a code span: prose again", [{ type: "code" }], " typed", []],
    ["a link: outside the link", [{ type: "link", attrs: { href: "https://example.com" } }], " typed", []],
    ["bold: still bold", [{ type: "bold" }], "this typed", ["bold"]],
  ])("after %s", (_name, marks, text, expected) => {
    const last = typedAfter(marks);
    expect(last?.text).toBe(text);
    expect((last?.marks ?? []).map((mark) => mark.type)).toEqual(expected);
  });
});
