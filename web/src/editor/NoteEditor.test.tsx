import { act, createRef } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { NoteEditor, type NoteEditorHandle, type NoteEditorProps } from "./NoteEditor";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const para = (text: string, indent = 0): DocNode => ({
  type: "paragraph",
  attrs: { indent },
  content: [{ type: "text", text }],
});
const heading = (text: string): DocNode => ({
  type: "heading",
  attrs: { level: 1 },
  content: [{ type: "text", text }],
});

let host: HTMLDivElement;
let root: Root;

function mount(props: Partial<NoteEditorProps> & Pick<NoteEditorProps, "doc">, handle = createRef<NoteEditorHandle>()) {
  const onChange = vi.fn();
  const render = (more: Partial<NoteEditorProps> = {}) =>
    act(() => root.render(<NoteEditor ref={handle} onChange={onChange} testId="body" {...props} {...more} />));
  render();
  // The editor announces itself created on the next turn.
  act(() => vi.advanceTimersByTime(0));
  const editor = (host.querySelector('[data-testid="body"]') as HTMLElement & { editor: Editor }).editor;
  return { onChange, editor, handle, render };
}

beforeEach(() => {
  // The clock is ours, but performance marks stay real for the latency marks.
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "setInterval",
      "clearInterval",
      "requestAnimationFrame",
      "cancelAnimationFrame",
    ],
  });
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  localStorage.clear();
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("NoteEditor", () => {
  it("sends the whole tree once typing rests", () => {
    const { onChange, editor } = mount({ doc: { type: "doc", content: [para("Hello")] } });
    act(() => {
      editor.commands.insertContentAt(6, " there");
      editor.commands.insertContentAt(12, "!");
    });
    expect(onChange).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(250));
    expect(onChange).toHaveBeenCalledTimes(1);
    expect(onChange.mock.calls[0][0]).toEqual({ type: "doc", content: [para("Hello there!")] });
  });

  it("sends pending text at once when flushed, and nothing when there is none", () => {
    const { onChange, editor, handle } = mount({ doc: { type: "doc", content: [para("a")] } });
    expect(handle.current!.flush()).toBe(false);
    act(() => void editor.commands.insertContentAt(2, "b"));
    expect(handle.current!.flush()).toBe(true);
    expect(onChange).toHaveBeenCalledWith({ type: "doc", content: [para("ab")] });
    act(() => vi.advanceTimersByTime(500));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("sends pending text when it goes away", () => {
    const { onChange, editor } = mount({ doc: { type: "doc", content: [para("a")] } });
    act(() => void editor.commands.insertContentAt(2, "b"));
    act(() => root.render(<></>));
    expect(onChange).toHaveBeenCalledWith({ type: "doc", content: [para("ab")] });
  });

  it("opens plain text as paragraphs and sends a tree once edited", () => {
    const { onChange, editor } = mount({ doc: "one\n\ntwo" });
    expect(editor.getText({ blockSeparator: "|" })).toBe("one|two");
    act(() => void editor.commands.insertContentAt(4, "!"));
    act(() => vi.advanceTimersByTime(250));
    expect(onChange.mock.calls[0][0]).toEqual({ type: "doc", content: [para("one!"), para("two")] });
  });

  it("takes a body replaced from outside without sending it back, keeping the caret", () => {
    const first = { type: "doc", content: [para("old text")] };
    const { onChange, editor, render } = mount({ doc: first, revision: 1 });
    act(() => void editor.commands.insertContentAt(9, " typed"));
    act(() => void editor.commands.setTextSelection(4));
    render({ doc: { type: "doc", content: [para("new text from disk")] }, revision: 2 });
    expect(editor.getJSON()).toEqual({ type: "doc", content: [para("new text from disk")] });
    expect(editor.state.selection.from).toBe(4);
    act(() => vi.advanceTimersByTime(500));
    expect(onChange).not.toHaveBeenCalled();
  });

  // Regression: the caret was kept by absolute position, so text arriving above it sent further
  // typing into the wrong place ("for thenday weekend").
  it.each([
    ["a paragraph above", [para("monday"), para("for the weekend")], ["monday", "for theX weekend"]],
    ["words before it in its paragraph", [para("plans for the weekend")], ["plans for theX weekend"]],
    ["text after it", [para("for the weekend"), para("sunday")], ["for theX weekend", "sunday"]],
    [
      "a paragraph above and one below",
      [para("a"), para("for the weekend"), para("b")],
      ["a", "for theX weekend", "b"],
    ],
    ["a rewrite of its paragraph", [para("over the week")], ["over thXe week"]], // inside the change: the same offset,
  ])("typing goes on where it was when %s arrives from outside", (_, content, expected) => {
    const { editor, render } = mount({ doc: { type: "doc", content: [para("for the weekend")] }, revision: 1 });
    act(() => void editor.commands.setTextSelection(1 + "for the".length));
    render({ doc: { type: "doc", content }, revision: 2 });
    act(() => void editor.commands.insertContent("X"));
    expect(editor.getText({ blockSeparator: "|" }).split("|")).toEqual(expected);
  });

  it("lets hashtags follow a merged or deleted tag without sending the body back", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const hashtag = { type: "hashtag", attrs: { tagId: "t1", tagName: "plans", color: "#111111" } };
    const { onChange, editor, handle } = mount({
      doc: { type: "doc", content: [{ type: "paragraph", attrs: { indent: 0 }, content: [hashtag] }] },
    });
    act(() => handle.current!.retag("t1", { id: "t2", name: "ideas", color: "#222222" }));
    expect(editor.getJSON().content?.[0].content?.[0].attrs).toEqual({
      tagId: "t2",
      tagName: "ideas",
      color: "#222222",
    });
    act(() => handle.current!.untag("t2", "ideas"));
    expect(editor.getJSON().content?.[0].content).toEqual([{ type: "text", text: "ideas" }]);
    expect(warn.mock.calls.map((call) => call[0])).toEqual([
      "[tags] editor re-pointed merged hashtags",
      "[tags] editor unwrote a deleted tag",
    ]);
    act(() => vi.advanceTimersByTime(500));
    expect(onChange).not.toHaveBeenCalled();
    warn.mockRestore();
  });

  it("keeps a tree it cannot show whole read-only", () => {
    const { editor } = mount({ doc: { type: "doc", content: [{ type: "callout", content: [para("x")] }] } });
    expect(editor.isEditable).toBe(false);
    expect(host.textContent).toContain("read-only");
  });

  it("restores and remembers a note's folds", () => {
    localStorage.setItem("tamble:folds:local:n1", JSON.stringify({ "__note__:n1": ["heading-1-Plan"] }));
    const { editor } = mount({
      doc: { type: "doc", content: [heading("Plan"), para("hidden"), heading("Next")] },
      noteId: "n1",
    });
    expect(host.querySelectorAll(".tamble-fold-hidden")).toHaveLength(1);
    act(() => {
      editor.commands.setTextSelection(editor.state.doc.content.size - 1);
      editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", ctrlKey: true, bubbles: true }));
    });
    expect(host.querySelectorAll(".tamble-fold-hidden")).toHaveLength(0);
    act(() => vi.advanceTimersByTime(500));
    expect(localStorage.getItem("tamble:folds:local:n1")).toBeNull();
  });

  it("marks a keystroke and the frame after it for the latency benchmark", () => {
    performance.clearMarks();
    const { editor } = mount({ doc: { type: "doc", content: [para("a")] } });
    act(() => {
      editor.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key: "b", bubbles: true }));
      editor.commands.insertContentAt(2, "b");
    });
    expect(performance.getEntriesByName("tamble:key")).toHaveLength(1);
    act(() => vi.advanceTimersByTime(32));
    expect(performance.getEntriesByName("tamble:painted").length).toBeGreaterThan(0);
  });
});
