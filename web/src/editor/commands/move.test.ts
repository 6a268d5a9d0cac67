import { describe, expect, it } from "vitest";
import { TextSelection, type EditorState } from "@tiptap/pm/state";
import type { DocNode } from "../../engine/engine";
import { foldAtCaret, foldKeys, foldPlugin, type Command } from "./fold";
import { moveBlock } from "./move";
import { caretText, doc, h, hr, li, p, stateOf, treeOf, ul } from "./test_docs";

function run(state: EditorState, ...commands: Command[]) {
  let handled = false;
  for (const command of commands) handled = command(state, (tr) => (state = state.apply(tr)));
  return { handled, state };
}

const up = moveBlock("up");
const down = moveBlock("down");

describe("moving blocks", () => {
  it.each<[string, Command, DocNode, DocNode | null]>([
    ["the first block does not move up", up, doc(p("a|"), p("b")), null],
    ["the last block does not move down", down, doc(p("a"), p("b|")), null],
    ["a paragraph moves above the one before", up, doc(p("a"), p("b|")), doc(p("b"), p("a"))],
    [
      "a paragraph carries its more indented followers",
      down,
      doc(p("a|"), p("b", 1), p("c")),
      doc(p("c"), p("a"), p("b", 1)),
    ],
    [
      "a block moves above the whole unit it follows",
      up,
      doc(p("a"), p("b", 1), p("c|")),
      doc(p("c"), p("a"), p("b", 1)),
    ],
    ["an indented block does not leave its parent downwards", down, doc(p("a"), p("b|", 1), p("c")), null],
    ["an indented block does not leave its parent upwards", up, doc(p("a"), p("b|", 1)), null],
    ["blocks of other kinds move as one block", down, doc(hr(), p("x|"), h(1, "y")), doc(hr(), h(1, "y"), p("x"))],
    ["a list item moves within its list", up, doc(ul(0, li(p("a")), li(p("b|")))), doc(ul(0, li(p("b")), li(p("a"))))],
    ["the first item does not move up", up, doc(ul(0, li(p("a|")), li(p("b")))), null],
    [
      "selected items move as a group",
      down,
      doc(ul(0, li(p("|a")), li(p("b|")), li(p("c")))),
      doc(ul(0, li(p("c")), li(p("a")), li(p("b")))),
    ],
    [
      "all items of a nested list move with the item that holds them",
      up,
      doc(ul(0, li(p("x")), li(p("a"), ul(0, li(p("|b|")))))),
      doc(ul(0, li(p("a"), ul(0, li(p("b")))), li(p("x")))),
    ],
    ["a list of one item moves as a block", down, doc(ul(0, li(p("a|"))), p("b")), doc(p("b"), ul(0, li(p("a"))))],
  ])("%s", (_name, command, before, expected) => {
    const result = run(stateOf(before), command);
    expect(result.handled).toBe(expected !== null);
    if (expected) expect(treeOf(result.state)).toEqual(expected);
  });

  it("keeps the caret in the moved text", () => {
    const { state } = run(stateOf(doc(p("a"), p("bo|th"))), up);
    expect(caretText(state)).toBe("bo|th");
    expect(state.selection.$from.index(0)).toBe(0);
  });

  it("moves a folded heading with its hidden content and keeps it folded", () => {
    const start = stateOf(doc(p("x"), h(1, "T|"), p("a"), h(1, "U")), { plugins: [foldPlugin()] });
    const { state, handled } = run(start, foldAtCaret, up);
    expect(handled).toBe(true);
    expect(treeOf(state)).toEqual(doc(h(1, "T"), p("a"), p("x"), h(1, "U")));
    expect(foldKeys(state)).toEqual(["heading-1-T"]);
  });

  it("moves a heading that is not folded alone", () => {
    const { state } = run(stateOf(doc(p("x"), h(1, "T|"), p("a"))), up);
    expect(treeOf(state)).toEqual(doc(h(1, "T"), p("x"), p("a")));
  });

  it("moves down past a folded unit as a whole", () => {
    const start = stateOf(doc(p("z"), h(1, "T|"), p("a"), h(1, "U")), { plugins: [foldPlugin()] });
    const toFirstBlock: Command = (state, dispatch) => {
      dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, 1)));
      return true;
    };
    const { state } = run(start, foldAtCaret, toFirstBlock, down);
    expect(treeOf(state)).toEqual(doc(h(1, "T"), p("a"), p("z"), h(1, "U")));
    // The moved block now lies in the heading's section with the caret in it, so the fold opens.
    expect(foldKeys(state)).toEqual([]);
  });
});
