import { afterEach, describe, expect, it, vi } from "vitest";
import { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { bareAddresses } from "./bare_links";
import { editorExtensions } from "./extensions";

let editor: Editor | null = null;

afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
  vi.restoreAllMocks();
});

const paragraph = (...content: DocNode[]): DocNode => ({ type: "paragraph", attrs: { indent: 0 }, content });
const text = (value: string, marks?: DocNode["marks"]): DocNode => ({
  type: "text",
  text: value,
  ...(marks ? { marks } : {}),
});

function open(...blocks: DocNode[]): Editor {
  const element = document.createElement("div");
  document.body.append(element);
  editor = new Editor({ element, extensions: editorExtensions({}), content: { type: "doc", content: blocks } });
  return editor;
}

const shownLinks = (view: Editor) =>
  [...view.view.dom.querySelectorAll("a.tamble-bare-link")].map((link) => [
    link.textContent,
    link.getAttribute("href"),
  ]);

describe("bare web addresses", () => {
  it.each([
    ["see https://example.org/a_b.", [["https://example.org/a_b", 4]]],
    [
      "(docs at https://en.wikipedia.org/wiki/Tree_(data_structure))",
      [["https://en.wikipedia.org/wiki/Tree_(data_structure)", 9]],
    ],
    [
      "www.example.com, then http://x.org/?q=1!",
      [
        ["https://www.example.com", 0],
        ["http://x.org/?q=1", 22],
      ],
    ],
    ["no address: https:// or www. alone, nor xhttps://y.org", []],
  ])("finds the addresses in %j", (line, expected) => {
    expect(bareAddresses(line).map(({ from, href }) => [href, from])).toEqual(expected);
  });

  it("shows them as links without changing the document, leaving links and code alone", () => {
    const tree = {
      type: "doc",
      content: [
        paragraph(
          text("read https://a.org/x then "),
          text("https://b.org", [{ type: "code" }]),
          text(" and "),
          text("https://c.org", [{ type: "link", attrs: { href: "https://c.org" } }]),
        ),
        { type: "codeBlock", attrs: { language: null }, content: [text("https://d.org")] },
      ],
    };
    const view = open(...tree.content);
    expect(shownLinks(view)).toEqual([["https://a.org/x", "https://a.org/x"]]);
    expect(view.getJSON()).toEqual(tree);
  });

  it("follows typing: an address finished or broken is drawn again", () => {
    const view = open(paragraph(text("first")), paragraph(text("go to https://exa")));
    expect(shownLinks(view)).toEqual([["https://exa", "https://exa"]]);
    view.commands.insertContentAt(view.state.doc.content.size - 1, "mple.org");
    expect(shownLinks(view)).toEqual([["https://example.org", "https://example.org"]]);
    const start = view.state.doc.child(0).nodeSize + 1 + "go to ".length;
    view.commands.insertContentAt(start + "https:".length, " ");
    expect(shownLinks(view)).toEqual([]);
  });

  it("opens a link with Ctrl and a click, and only then", () => {
    const opened = vi.spyOn(window, "open").mockReturnValue(null);
    const view = open(paragraph(text("at https://a.org/x")));
    const link = view.view.dom.querySelector("a.tamble-bare-link")!;
    const click = (ctrlKey: boolean) =>
      link.dispatchEvent(new MouseEvent("click", { ctrlKey, bubbles: true, cancelable: true }));
    expect(click(false)).toBe(true);
    expect(opened).not.toHaveBeenCalled();
    expect(click(true)).toBe(false);
    expect(opened).toHaveBeenCalledWith("https://a.org/x", "_blank", "noopener");
  });
});
