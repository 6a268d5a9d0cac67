import { describe, expect, it } from "vitest";
import type { EditorState } from "@tiptap/pm/state";
import type { DocNode } from "../../engine/engine";
import { deleteBlock, duplicateBlock } from "./block_range";
import { foldAtCaret, foldPlugin, type Command } from "./fold";
import { doc, h, li, p, stateOf, ti, tl, treeOf, ul } from "./test_docs";

function run(state: EditorState, ...commands: Command[]) {
  for (const command of commands) command(state, (tr) => (state = state.apply(tr)));
  return treeOf(state);
}

const withFolds = (tree: DocNode) => stateOf(tree, { plugins: [foldPlugin()] });

describe("the block range", () => {
  it.each<[string, Command[], DocNode, DocNode]>([
    ["duplicate copies the block after it", [duplicateBlock], doc(p("a|"), p("b")), doc(p("a"), p("a"), p("b"))],
    [
      "duplicate copies a list item with what it holds",
      [duplicateBlock],
      doc(ul(0, li(p("a|"), ul(0, li(p("b")))))),
      doc(ul(0, li(p("a"), ul(0, li(p("b")))), li(p("a"), ul(0, li(p("b")))))),
    ],
    [
      "duplicate gives copied task items no key",
      [duplicateBlock],
      doc(tl(0, { ...ti(true, p("a|")), attrs: { checked: true, vtId: "k" } })),
      doc(tl(0, { ...ti(true, p("a")), attrs: { checked: true, vtId: "k" } }, ti(true, p("a")))),
    ],
    [
      "duplicate takes the folded section along",
      [foldAtCaret, duplicateBlock],
      doc(h(1, "T|"), p("a"), h(1, "U")),
      doc(h(1, "T"), p("a"), h(1, "T"), p("a"), h(1, "U")),
    ],
    ["delete removes the selected blocks", [deleteBlock], doc(p("|a"), p("b|"), p("c")), doc(p("c"))],
    ["delete removes one list item", [deleteBlock], doc(ul(0, li(p("a")), li(p("b|")))), doc(ul(0, li(p("a"))))],
    ["deleting everything leaves one empty paragraph", [deleteBlock], doc(h(2, "only|")), doc(p())],
    ["delete takes the folded section along", [foldAtCaret, deleteBlock], doc(p("x"), h(1, "T|"), p("a")), doc(p("x"))],
  ])("%s", (_name, commands, before, expected) => {
    expect(run(withFolds(before), ...commands)).toEqual(expected);
  });
});
