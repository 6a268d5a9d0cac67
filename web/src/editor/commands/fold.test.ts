import { describe, expect, it } from "vitest";
import { TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import type { DocNode } from "../../engine/engine";
import {
  changesOnlyText,
  foldAtCaret,
  foldKeys,
  foldPlugin,
  foldPluginKey,
  foldedUnits,
  restoreFolds,
  unfoldAtCaret,
  type Command,
} from "./fold";
import { doc, h, hr, img, li, p, schema, stateOf, ul } from "./test_docs";
import { foldKey, foldUnits } from "./units";

// Each foldable unit's key with the text its fold hides.
function unitsOf(tree: DocNode): [string, string][] {
  const state = stateOf(tree);
  return foldUnits(state.doc).map((unit) => [foldKey(unit), state.doc.textBetween(unit.from, unit.to, "/")]);
}

describe("fold units", () => {
  it.each<[string, DocNode, [string, string][]]>([
    [
      "a heading folds to the next heading of its level or above",
      doc(h(2, "Plan"), p("a"), h(3, "Sub"), h(2, "Next"), p("b")),
      [
        ["heading-2-Plan", "a/Sub"],
        ["heading-2-Next", "b"],
      ],
    ],
    ["an empty heading section folds nothing", doc(h(1, "A"), h(1, "B")), []],
    ["paragraphs of one indent do not fold", doc(p("a"), p("b")), []],
    [
      "a paragraph folds its more indented followers up to one of its own indent",
      doc(p("a"), p("b", 1), hr(), p("c", 2), p("d"), p("e", 1)),
      [
        ["paragraph-0-a", "b/c"],
        ["paragraph-1-b", "c"],
        ["paragraph-0-d", "e"],
      ],
    ],
    ["a paragraph followed by a heading does not fold", doc(p("a"), h(2, "b"), p("c", 1)), [["heading-2-b", "c"]]],
    ["an indented picture counts as a deeper block", doc(p("a"), img(1), p("b")), [["paragraph-0-a", ""]]],
    [
      "list items fold their nested list, the last top-level item also what is indented below",
      doc(ul(0, li(p("x"), ul(0, li(p("y")))), li(p("z"), ul(0, li(p("w"))))), p("more", 1), p("end")),
      [
        ["list-item-0-x", "y"],
        ["list-item-0-z", "w/more"],
      ],
    ],
    [
      "keys take the first 40 characters, trimmed",
      doc(h(1, `${"x".repeat(39)} tail`), p("a")),
      [[`heading-1-${"x".repeat(39)}`, "a"]],
    ],
  ])("%s", (_name, tree, expected) => {
    expect(unitsOf(tree)).toEqual(expected);
  });
});

const withFolds = (tree: DocNode) => stateOf(tree, { plugins: [foldPlugin()] });

function run(state: EditorState, ...commands: Command[]): EditorState {
  for (const command of commands) command(state, (tr) => (state = state.apply(tr)));
  return state;
}

describe("folding at the caret", () => {
  it.each<[string, DocNode, Command[], string[]]>([
    ["folds the heading the caret is on", doc(h(2, "Pl|an"), p("a"), h(2, "Next")), [foldAtCaret], ["heading-2-Plan"]],
    [
      "prefers the list item around the caret",
      doc(h(1, "T"), ul(0, li(p("x|"), ul(0, li(p("y")))))),
      [foldAtCaret],
      ["list-item-0-x"],
    ],
    ["from inside a section folds its heading", doc(h(1, "T"), p("a|"), p("b")), [foldAtCaret], ["heading-1-T"]],
    [
      "folds a less indented paragraph above the caret",
      doc(p("top"), p("a|", 1), p("b", 1)),
      [foldAtCaret],
      ["paragraph-0-top"],
    ],
    ["does nothing with nothing foldable", doc(p("a|"), p("b")), [foldAtCaret], []],
    ["unfolds what it folded", doc(h(1, "T|"), p("a")), [foldAtCaret, unfoldAtCaret], []],
    [
      "unfolds the nearest earlier fold",
      doc(h(1, "A|"), p("a"), h(1, "B"), p("b"), p("c")),
      [
        foldAtCaret,
        (state, dispatch) => (
          dispatch?.(state.tr.setSelection(TextSelection.create(state.doc, state.doc.content.size - 1))),
          true
        ),
        unfoldAtCaret,
      ],
      [],
    ],
  ])("%s", (_name, tree, commands, keys) => {
    expect(foldKeys(run(withFolds(tree), ...commands))).toEqual(keys);
  });

  it("puts the caret at the end of the folded line", () => {
    const state = run(withFolds(doc(h(1, "Ti|tle"), p("a"))), foldAtCaret);
    expect(state.selection.from).toBe(1 + "Title".length);
  });

  it("carries folds through edits above and drops a fold the caret enters or whose unit goes", () => {
    let state = run(
      withFolds(doc(p("intro|"), h(1, "T"), p("a"))),
      (s, d) => (d?.(s.tr.setSelection(TextSelection.create(s.doc, 8))), true),
      foldAtCaret,
    );
    expect(foldKeys(state)).toEqual(["heading-1-T"]);
    state = state.apply(state.tr.insertText("more ", 1));
    expect(foldKeys(state)).toEqual(["heading-1-T"]);
    expect(foldedUnits(state)[0].pos).toBe(12);
    const inside = state.apply(state.tr.setSelection(TextSelection.create(state.doc, state.doc.content.size - 1)));
    expect(foldKeys(inside)).toEqual([]);
    const gone = state.apply(state.tr.delete(12, state.doc.content.size));
    expect(foldKeys(gone)).toEqual([]);
  });
});

describe("changes that only edit text", () => {
  const base = () => stateOf(doc(h(1, "Title"), p("body")));
  it.each<[string, (state: EditorState) => Transaction, boolean]>([
    ["typing", (state) => state.tr.insertText("x", 2), true],
    ["a mark", (state) => state.tr.addMark(1, 4, schema.marks.bold.create()), true],
    ["an inline atom", (state) => state.tr.insert(2, schema.nodes.hashtag.create({ tagName: "a" })), true],
    ["deleting within a line", (state) => state.tr.delete(1, 3), true],
    ["splitting a line", (state) => state.tr.split(3), false],
    ["joining two blocks", (state) => state.tr.delete(5, 9), false],
    ["changing a heading's level", (state) => state.tr.setNodeMarkup(0, undefined, { level: 2 }), false],
  ])("%s: %s", (_name, change, textOnly) => {
    expect(changesOnlyText(change(base()))).toBe(textOnly);
  });
});

describe("units that just became foldable", () => {
  it("are marked for one change only", () => {
    let state = withFolds(doc(p("a"), p("b|")));
    state = state.apply(state.tr.setNodeMarkup(3, undefined, { indent: 1 }));
    expect(foldPluginKey.getState(state)?.fresh).toEqual([0]);
    state = state.apply(state.tr.insertText("x", 1));
    expect(foldPluginKey.getState(state)?.fresh).toEqual([]);
  });
});

describe("restoring folds", () => {
  it("folds the first of two units with the same key only", () => {
    const state = withFolds(doc(h(1, "Same"), p("a"), h(1, "Same"), p("b"), p("c", 1)));
    const restored = state.apply(restoreFolds(state, ["heading-1-Same"]));
    expect(foldedUnits(restored).map((unit) => unit.pos)).toEqual([0]);
  });

  it("restores keys it finds and ignores the rest", () => {
    const state = withFolds(doc(h(1, "A"), p("a"), p("b"), p("c", 1)));
    const restored = state.apply(restoreFolds(state, ["paragraph-0-b", "heading-1-Gone"]));
    expect(foldKeys(restored)).toEqual(["paragraph-0-b"]);
  });
});
