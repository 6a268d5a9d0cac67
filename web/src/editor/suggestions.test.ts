import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import type { EditorServices } from "./actions";
import { BlockBehaviours } from "./block_keys";
import { editorExtensions } from "./extensions";
import { isValidTagName, tagRows } from "./suggestions";

const tags = [
  { id: "t1", name: "work", color: "#336699" },
  { id: "t2", name: "road-trip", color: "#996633" },
];
const services: EditorServices = {
  suggestTags: (query) => tags.filter((tag) => tag.name.includes(query)),
  suggestNotes: (query) =>
    [{ id: "n1", title: "Road trip plans" }].filter((note) => note.title.toLowerCase().includes(query.toLowerCase())),
  createTag: (name) => ({ id: `new-${name}`, name, color: "#123456" }),
};

let editor: Editor | null = null;

function editorWith(text: string) {
  const element = document.createElement("div");
  document.body.append(element);
  editor = new Editor({
    element,
    extensions: [...editorExtensions({}), BlockBehaviours.configure({ services: () => services })],
    content: {
      type: "doc",
      content: [{ type: "paragraph", attrs: { indent: 0 }, content: text ? [{ type: "text", text }] : [] }],
    },
  });
  editor.commands.setTextSelection(text.length + 1);
  return editor;
}

// Types text the way a key press does, so the input rules and triggers see it.
function type(target: Editor, text: string) {
  for (const character of text) {
    const { from, to } = target.state.selection;
    const handled = target.view.someProp("handleTextInput", (handler) =>
      handler(target.view, from, to, character, () => target.state.tr.insertText(character, from, to)),
    );
    if (!handled) target.view.dispatch(target.state.tr.insertText(character, from, to));
  }
}

// Suggestions fetch their items before they show them.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

// Typed key by key, as a person types: the menu opens at the trigger and follows the query, and a
// choice must replace all of it, not only the trigger the menu opened with.
async function typeSlowly(target: Editor, text: string) {
  for (const character of text) {
    type(target, character);
    await settle();
  }
}
const typings = [
  ["at once", async (target: Editor, text: string) => type(target, text)],
  ["key by key", typeSlowly],
] as const;

const rows = () => [...document.querySelectorAll(".tamble-popup-label")].map((row) => row.textContent);
const press = (key: string) => editor!.view.dom.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));

afterEach(() => {
  editor?.destroy();
  editor = null;
  document.body.replaceChildren();
});

describe("the slash menu trigger", () => {
  it.each([
    ["at the start of a block", "", true],
    ["after a space", "see ", true],
    ["directly after a letter", "and", false],
  ])("%s opens: %s", async (_name, before, opens) => {
    type(editorWith(before), "/head");
    await settle();
    expect(rows().length > 0).toBe(opens);
    if (opens) expect(rows()).toContain("Heading 1");
  });

  it.each(typings)("deletes the typed slash and query, then applies the block, typed %s", async (_how, typing) => {
    const target = editorWith("");
    await typing(target, "Plan /h2");
    await settle();
    press("Enter");
    expect(target.getJSON().content?.[0]).toEqual({
      type: "heading",
      attrs: { level: 2 },
      content: [{ type: "text", text: "Plan " }],
    });
  });
});

describe("tag and note suggestions", () => {
  it.each(typings)("inserts the chosen tag followed by one blank, typed %s", async (_how, typing) => {
    const target = editorWith("see ");
    await typing(target, "#wo");
    await settle();
    expect(rows()).toEqual(["#work", "Create #wo"]);
    press("Enter");
    expect(target.getJSON().content?.[0].content).toEqual([
      { type: "text", text: "see " },
      { type: "hashtag", attrs: { tagId: "t1", tagName: "work", color: "#336699" } },
      { type: "text", text: " " },
    ]);
  });

  it("makes a new tag though the person typed on while it was made", async () => {
    let made: (tag: { id: string; name: string; color: string }) => void = () => {};
    services.createTag = () => new Promise((resolve) => (made = resolve));
    try {
      const target = editorWith("see ");
      await typeSlowly(target, "#sprouts");
      press("Enter");
      type(target, "to sow");
      made({ id: "new-sprouts", name: "sprouts", color: "#123456" });
      await settle();
      type(target, "!");
      expect(target.getJSON().content?.[0].content).toEqual([
        { type: "text", text: "see " },
        { type: "hashtag", attrs: { tagId: "new-sprouts", tagName: "sprouts", color: "#123456" } },
        { type: "text", text: " to sow!" },
      ]);
    } finally {
      services.createTag = (name) => ({ id: `new-${name}`, name, color: "#123456" });
    }
  });

  it.each(typings)("links a note typed after [[, spaces allowed in the query, typed %s", async (_how, typing) => {
    const target = editorWith("");
    await typing(target, "[[trip pl");
    await settle();
    expect(rows()).toEqual(["Road trip plans"]);
    press("Enter");
    expect(target.getJSON().content?.[0].content).toEqual([
      { type: "noteLink", attrs: { noteId: "n1", title: "Road trip plans", anchor: "" } },
      { type: "text", text: " " },
    ]);
  });

  it.each<[string, string[]]>([
    ["work", ["#work"]],
    ["WORK", ["#work"]],
    ["2026", []],
    ["2026-goals", ["Create #2026-goals"]],
  ])("offers for %j", (query, expected) => {
    expect(tagRows(query, services).map((row) => row.label)).toEqual(expected);
  });

  it.each([
    ["idea", true],
    ["a/b-c", true],
    ["café", true],
    ["🚀", true],
    ["42", false],
    ["two words", false],
    ["", false],
  ])("%j is a valid tag name: %s", (name, valid) => {
    expect(isValidTagName(name)).toBe(valid);
  });
});
