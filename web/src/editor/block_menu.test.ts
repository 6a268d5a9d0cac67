import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { BlockBehaviours } from "./block_keys";
import { blockMenuRows } from "./block_menu";
import { doc, h, li, p, ul } from "./commands/test_docs";
import { editorExtensions } from "./extensions";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

describe("the block menu", () => {
  it.each<[string, DocNode, number, string[]]>([
    ["plain text can be indented, not outdented", doc(p("a")), 1, ["indent"]],
    ["indented text can be outdented", doc(p("a", 2)), 1, ["indent", "outdent"]],
    ["a list can be indented and outdented", doc(ul(0, li(p("a")))), 3, ["indent", "outdent"]],
    ["a foldable heading can be folded", doc(h(1, "T"), p("a")), 1, ["fold"]],
    ["a heading cannot be indented", doc(h(1, "T")), 1, []],
  ])("%s", (_name, tree, caret, optional) => {
    editor = new Editor({ extensions: [...editorExtensions({}), BlockBehaviours], content: tree });
    editor.commands.setTextSelection(caret);
    const ids = blockMenuRows(editor).map((row) => row.id);
    expect(ids).toEqual(["turn", "strike", "highlight", ...optional, "duplicate", "copy", "delete"]);
  });
});
