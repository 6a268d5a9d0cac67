import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import { editorExtensions } from "./extensions";
import { isSafeHref } from "./marks";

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
      content: [
        {
          type: "paragraph",
          attrs: { indent: 0 },
          content: [
            { type: "text", text: "see " },
            { type: "text", text: "this", marks },
          ],
        },
      ],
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

describe("isSafeHref", () => {
  // A browser removes tabs and newlines anywhere and controls at the ends before it reads the
  // scheme, and an attribute's character references are decoded first.
  it.each([
    ["https://example.com/a", true],
    ["mailto:someone@example.com", true],
    ["tamble://note/abc", true],
    ["notes/a.md", true],
    ["#heading", true],
    ["javascript:alert(1)", false],
    ["JavaScript:alert(1)", false],
    ["java\tscript:alert(1)", false],
    ["java\nscript:alert(1)", false],
    ["java\rscript:alert(1)", false],
    ["\u0000javascript:alert(1)", false],
    ["java\u0000script:alert(1)", false],
    [" \u0001javascript:alert(1)", false],
    ["java&#9;script:alert(1)", false],
    ["java&#x09;script:alert(1)", false],
    ["java&Tab;script:alert(1)", false],
    ["javascript&colon;alert(1)", false],
    ["&#106;avascript:alert(1)", false],
    ["&#x6A;avascript:alert(1)", false],
    ["java&amp;#9;script:alert(1)", false],
    ["data:text/html,<script>alert(1)</script>", false],
    ["vbscript:msgbox", false],
    ["file:///etc/passwd", false],
    ["\t", false],
    ["", false],
  ])("%j is safe: %s", (href, safe) => {
    expect(isSafeHref(href)).toBe(safe);
  });
});
