// The editor's extensions: the tree's nodes and marks, history, and the block behaviours.
import { Extension, type AnyExtension } from "@tiptap/core";
import { dropCursor } from "@tiptap/pm/dropcursor";
import { gapCursor } from "@tiptap/pm/gapcursor";
import { history, redo, undo } from "@tiptap/pm/history";
import { BareLinks } from "./bare_links";
import { Hashtag, NoteLink, UserMention, type InlineOptions } from "./inline_nodes";
import { LatencyMarks } from "./latency";
import { documentMarks } from "./marks";
import { Image, cardNodes, type MediaOptions } from "./media";
import { documentNodes } from "./nodes";
import { Placeholder } from "./placeholder";

const History = Extension.create({
  name: "history",
  addProseMirrorPlugins: () => [history(), dropCursor({ class: "tamble-drop-cursor" }), gapCursor()],
  addKeyboardShortcuts: () => ({
    "Mod-z": ({ editor }) => undo(editor.state, editor.view.dispatch),
    "Shift-Mod-z": ({ editor }) => redo(editor.state, editor.view.dispatch),
    "Mod-y": ({ editor }) => redo(editor.state, editor.view.dispatch),
  }),
});

/** What the app tells the editor's extensions. */
export interface ExtensionOptions extends MediaOptions, InlineOptions {
  placeholder?: string;
}

/** The node and mark types alone: enough to read and write trees. */
export function schemaExtensions(options: ExtensionOptions = {}): AnyExtension[] {
  return [
    ...documentNodes,
    Image.configure({ resolveSrc: options.resolveSrc }),
    ...cardNodes.map((card) => card.configure({ mediaName: options.mediaName })),
    Hashtag.configure({ lookupTag: options.lookupTag }),
    NoteLink.configure({ openNote: options.openNote }),
    UserMention,
    ...documentMarks,
  ];
}

/** Everything a note editor runs with. */
export function editorExtensions(options: ExtensionOptions = {}): AnyExtension[] {
  return [
    ...schemaExtensions(options),
    History,
    BareLinks,
    Placeholder.configure({ text: options.placeholder ?? "" }),
    LatencyMarks,
  ];
}
