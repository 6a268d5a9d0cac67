import { describe, expect, it } from "vitest";
import type { DocNode } from "../../engine/engine";
import type { Command } from "./fold";
import { doc, h, li, ol, p, quote, stateOf, ti, tl, treeOf, ul } from "./test_docs";
import { cycleHeading, toggleKind, turnInto } from "./turn_into";

function run(command: Command, tree: DocNode) {
  let state = stateOf(tree);
  const handled = command(state, (tr) => (state = state.apply(tr)));
  return { handled, tree: treeOf(state) };
}

const codeWith = (...content: DocNode[]): DocNode => ({ type: "codeBlock", attrs: { language: null }, content });
const br: DocNode = { type: "hardBreak" };
const t = (text: string): DocNode => ({ type: "text", text });

describe("turn into", () => {
  it.each<[string, Command, DocNode, DocNode | null]>([
    ["text becomes a heading", turnInto("heading2"), doc(p("a|")), doc(h(2, "a"))],
    ["a heading becomes text", turnInto("paragraph"), doc(h(3, "a|")), doc(p("a"))],
    ["choosing the current kind does nothing", turnInto("heading2"), doc(h(2, "a|")), null],
    [
      "a list item becomes a heading, leaving the rest of the list",
      turnInto("heading1"),
      doc(ul(0, li(p("a|")), li(p("b")))),
      doc(h(1, "a"), ul(0, li(p("b")))),
    ],
    [
      "a bulleted item becomes numbered with what it holds",
      turnInto("orderedList"),
      doc(ul(0, li(p("a|"), ul(0, li(p("b")))))),
      doc(ol(0, li(p("a")), li(p("b")))),
    ],
    ["a quote becomes a checklist", turnInto("taskList"), doc(quote(p("a|"))), doc(tl(0, ti(false, p("a"))))],
    [
      "an indented paragraph gives its indent to the new list",
      turnInto("bulletList"),
      doc(p("|a", 2), p("b|", 2)),
      doc(ul(2, li(p("a")), li(p("b")))),
    ],
    ["text becomes a quote", turnInto("blockquote"), doc(p("a|")), doc(quote(p("a")))],
    [
      "line breaks become newlines in code",
      turnInto("codeBlock"),
      doc({ type: "paragraph", attrs: { indent: 0 }, content: [t("a|"), br, t("b")] }),
      doc(codeWith(t("a\nb"))),
    ],
    [
      "newlines become line breaks in text",
      turnInto("paragraph"),
      doc(codeWith(t("a|\nb"))),
      doc({ type: "paragraph", attrs: { indent: 0 }, content: [t("a"), br, t("b")] }),
    ],
    ["Command-L toggles a checklist on", toggleKind("taskList"), doc(p("a|", 1)), doc(tl(1, ti(false, p("a"))))],
    ["Command-L toggles a checklist off", toggleKind("taskList"), doc(tl(0, ti(true, p("a|")))), doc(p("a"))],
  ])("%s", (_name, command, before, expected) => {
    const result = run(command, before);
    expect(result.handled).toBe(expected !== null);
    if (expected) expect(result.tree).toEqual(expected);
  });
});

describe("the toolbar's heading", () => {
  it.each<[DocNode, DocNode]>([
    [doc(p("a|")), doc(h(1, "a"))],
    [doc(h(3, "a|")), doc(h(4, "a"))],
    [doc(h(6, "a|")), doc(p("a"))],
  ])("steps %j", (before, expected) => {
    expect(run(cycleHeading, before).tree).toEqual(expected);
  });
});
