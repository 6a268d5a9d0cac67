import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { BlockBehaviours } from "./block_keys";
import { doc, h, li, p, tl, ti, ul } from "./commands/test_docs";
import { editorExtensions } from "./extensions";

let editor: Editor | null = null;
afterEach(() => editor?.destroy());

function open(tree: DocNode, caret: number) {
  editor = new Editor({
    element: document.createElement("div"),
    extensions: [...editorExtensions({}), BlockBehaviours],
    content: tree,
  });
  editor.commands.setTextSelection(caret);
  return editor;
}

function type(target: Editor, text: string) {
  for (const character of text) {
    const { from, to } = target.state.selection;
    const insert = () => target.state.tr.insertText(character, from, to);
    if (!target.view.someProp("handleTextInput", (handler) => handler(target.view, from, to, character, insert)))
      target.view.dispatch(insert());
  }
}

const press = (target: Editor, key: string, modifiers: KeyboardEventInit = {}) =>
  target.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...modifiers }));

describe("keys and typing shortcuts", () => {
  it.each<[string, DocNode, number, (target: Editor) => void, DocNode]>([
    [
      "“- ” in an indented paragraph makes a list with that indent",
      doc(p("", 2)),
      1,
      (t) => type(t, "- "),
      doc(ul(2, li(p()))),
    ],
    ["“## ” makes a heading", doc(p()), 1, (t) => type(t, "## "), doc(h(2, ""))],
    ["“[ ] ” makes a checklist", doc(p()), 1, (t) => type(t, "[ ] "), doc(tl(0, ti(false, p())))],
    [
      "Enter splits a list item",
      doc(ul(0, li(p("ab")))),
      5,
      (t) => press(t, "Enter"),
      doc(ul(0, li(p("ab")), li(p()))),
    ],
    [
      "Enter splits a checklist item unchecked",
      doc(tl(0, ti(true, p("ab")))),
      5,
      (t) => press(t, "Enter"),
      doc(tl(0, ti(true, p("ab")), ti(false, p()))),
    ],
    [
      "Backspace at an item's start takes it out of the list",
      doc(ul(0, li(p("a")), li(p("b")))),
      8,
      (t) => press(t, "Backspace"),
      doc(ul(0, li(p("a"))), p("b")),
    ],
    [
      "Backspace in an empty checklist item removes it, the caret at the end of the line before",
      doc(tl(0, ti(false, p("a")), ti(false, p()))),
      8,
      (t) => {
        press(t, "Backspace");
        type(t, "b");
      },
      doc(tl(0, ti(false, p("ab")))),
    ],
    [
      "Backspace in the only, empty item of a list removes the list",
      doc(p("a"), tl(0, ti(false, p()))),
      6,
      (t) => press(t, "Backspace"),
      doc(p("a")),
    ],
    [
      "Backspace in a nested empty item removes it alone",
      doc(ul(0, li(p("a"), ul(0, li(p()))))),
      8,
      (t) => press(t, "Backspace"),
      doc(ul(0, li(p("a")))),
    ],
    ["Tab indents a paragraph", doc(p("a")), 1, (t) => press(t, "Tab"), doc(p("a", 1))],
    [
      "Mod-l toggles a checklist keeping the indent",
      doc(p("a", 3)),
      1,
      (t) => press(t, "l", { ctrlKey: true }),
      doc(tl(3, ti(false, p("a")))),
    ],
    [
      "Alt-ArrowDown moves the block down",
      doc(p("a"), p("b")),
      1,
      (t) => press(t, "ArrowDown", { altKey: true }),
      doc(p("b"), p("a")),
    ],
  ])("%s", (_name, tree, caret, act, expected) => {
    const target = open(tree, caret);
    act(target);
    expect(target.getJSON()).toEqual(expected);
  });
});
