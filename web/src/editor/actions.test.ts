import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { insertTrigger, runAction } from "./actions";
import { doc, p } from "./commands/test_docs";
import { editorExtensions } from "./extensions";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

function open(tree: DocNode, caret: number) {
  editor = new Editor({ extensions: editorExtensions({}), content: tree });
  editor.commands.setTextSelection(caret);
  return editor;
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("toolbar triggers", () => {
  it.each([
    ["at a block's start", "word", 1, "[[word"],
    ["after a space", "a b", 3, "a [[b"],
    ["after a letter, with a space first", "ab", 3, "ab [["],
  ])("%s", (_name, text, caret, expected) => {
    const target = open(doc(p(text)), caret);
    insertTrigger(target, "[[");
    expect(target.state.doc.textContent).toBe(expected);
  });
});

describe("inserting cards", () => {
  it("makes a sheet a 10 by 10 table with a header row where no media can be made", async () => {
    const target = open(doc(p()), 1);
    runAction(target, "sheet", {});
    await settle();
    const table = target.getJSON().content?.[0];
    expect(table?.type).toBe("table");
    expect(table?.content).toHaveLength(10);
    expect(table?.content?.[0].content?.map((cell) => cell.type)).toEqual(Array(10).fill("tableHeader"));
    expect(table?.content?.[1].content?.every((cell) => cell.type === "tableCell")).toBe(true);
  });

  it("puts a card for the new media in place of an empty line", async () => {
    const target = open(doc(p("x"), p()), 4);
    runAction(target, "drawing", { createMedia: async () => "m-1" });
    await settle();
    expect(target.getJSON().content?.map((node) => node.type)).toEqual(["paragraph", "drawing", "paragraph"]);
    expect(target.getJSON().content?.[1].attrs).toEqual({ mediaId: "m-1", drawingData: null });
  });
});
