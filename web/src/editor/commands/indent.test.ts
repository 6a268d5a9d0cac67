import { describe, expect, it } from "vitest";
import type { DocNode } from "../../engine/engine";
import type { Command } from "./fold";
import { enterInIndented, indentBlock, outdentBlock } from "./indent";
import { caretText, doc, h, img, li, p, stateOf, treeOf, ul } from "./test_docs";

function after(command: Command, tree: DocNode, nodeAt?: number) {
  let state = stateOf(tree, { nodeAt });
  const handled = command(state, (tr) => (state = state.apply(tr)));
  return { handled, state };
}

describe("Tab and Shift-Tab", () => {
  it.each<[string, Command, DocNode, DocNode, number?]>([
    ["Tab raises a paragraph's indent", indentBlock, doc(p("a|", 2)), doc(p("a", 3))],
    ["Tab leaves a paragraph at 8", indentBlock, doc(p("a|", 8)), doc(p("a", 8))],
    ["Shift-Tab leaves a paragraph at 0", outdentBlock, doc(p("a|")), doc(p("a"))],
    [
      "Tab raises every selected paragraph",
      indentBlock,
      doc(p("|a"), p("b|", 1), p("c")),
      doc(p("a", 1), p("b", 2), p("c")),
    ],
    [
      "Tab sinks an item under the one before",
      indentBlock,
      doc(ul(0, li(p("a")), li(p("b|")))),
      doc(ul(0, li(p("a"), ul(0, li(p("b")))))),
    ],
    [
      "Tab on a first item raises the list's indent",
      indentBlock,
      doc(ul(1, li(p("a|")), li(p("b")))),
      doc(ul(2, li(p("a")), li(p("b")))),
    ],
    [
      "Shift-Tab lifts a nested item",
      outdentBlock,
      doc(ul(2, li(p("a"), ul(0, li(p("b|")))))),
      doc(ul(2, li(p("a")), li(p("b")))),
    ],
    ["Shift-Tab lowers a top-level list's indent", outdentBlock, doc(ul(2, li(p("a|")))), doc(ul(1, li(p("a"))))],
    ["Shift-Tab at indent 0 takes the item out", outdentBlock, doc(ul(0, li(p("a|")))), doc(p("a"))],
    ["Tab raises a selected picture's indent", indentBlock, doc(p("x"), img(0)), doc(p("x"), img(1)), 1],
    ["Shift-Tab lowers a selected picture's indent", outdentBlock, doc(img(3)), doc(img(2)), 0],
    ["Tab in a heading changes nothing", indentBlock, doc(h(2, "a|")), doc(h(2, "a"))],
  ])("%s", (_name, command, before, expected, nodeAt) => {
    const { handled, state } = after(command, before, nodeAt);
    expect(handled).toBe(true);
    expect(treeOf(state)).toEqual(expected);
  });
});

describe("Enter in an indented paragraph", () => {
  it.each<[string, DocNode, DocNode | null, string?]>([
    ["splits and keeps the indent", doc(p("ab|cd", 2)), doc(p("ab", 2), p("cd", 2)), "|cd"],
    ["an empty one loses its indent", doc(p("x"), p("|", 3)), doc(p("x"), p("", 0))],
    ["leaves a paragraph without indent to the default", doc(p("a|b")), null],
    ["leaves paragraphs in lists to the list", doc(ul(0, li(p("a|", 1)))), null],
  ])("%s", (_name, before, expected, caret) => {
    const { handled, state } = after(enterInIndented, before);
    expect(handled).toBe(expected !== null);
    if (expected) expect(treeOf(state)).toEqual(expected);
    if (caret) expect(caretText(state)).toBe(caret);
  });
});
