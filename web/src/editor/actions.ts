// What the slash menu, the toolbar and the block menu do, by item id.
import type { Editor } from "@tiptap/core";
import { redo, undo } from "@tiptap/pm/history";
import { TextSelection } from "@tiptap/pm/state";
import type { DocNode } from "../engine/engine";
import { deleteBlock, duplicateBlock, blockRange } from "./commands/block_range";
import { foldAtCaret, unfoldAtCaret, type Command } from "./commands/fold";
import { indentBlock, outdentBlock } from "./commands/indent";
import { moveBlock } from "./commands/move";
import { cycleHeading, toggleKind, turnInto, type BlockKindId } from "./commands/turn_into";

/** A tag as the app offers it. */
export interface TagChoice {
  id: string;
  name: string;
  color?: string;
}

/** What the editor may ask of the app beyond the body itself; each is optional, and what it
 *  needs is not offered without it. */
export interface EditorServices {
  suggestTags?(query: string): TagChoice[];
  suggestNotes?(query: string): { id: string; title: string }[];
  /** Creates a tag of a new name (already lower-cased and checked), with the default colour. */
  createTag?(name: string): TagChoice | null | Promise<TagChoice | null>;
  /** Lets the person choose a picture and places it; answers the picture's attributes. */
  pickImage?(): Promise<{
    src: string | null;
    storageKey?: string | null;
    mediaId?: string | null;
    alt?: string | null;
  } | null>;
  /** Makes a new drawing or sheet media; answers its id. */
  createMedia?(kind: "drawing" | "sheet"): Promise<string | null>;
  /** A piece of the body written as the note's file writes it. */
  markdownOf?(piece: DocNode): Promise<string>;
}

function run(editor: Editor, command: Command): boolean {
  return command(editor.state, editor.view.dispatch);
}

/** Inserts a trigger (`[[`, `#`, `@`), with a space before it unless the caret is at a block's
 *  start or after a space or line break. */
export function insertTrigger(editor: Editor, trigger: string) {
  const { $from } = editor.state.selection;
  const before = $from.nodeBefore;
  const needsSpace =
    $from.parentOffset > 0 &&
    !(before?.type.name === "hardBreak") &&
    !(before?.isText && /\s$/.test(before.text ?? ""));
  editor
    .chain()
    .focus()
    .insertContent(needsSpace ? ` ${trigger}` : trigger)
    .run();
}

function insertBlocks(editor: Editor, blocks: DocNode[]) {
  const { $from } = editor.state.selection;
  const emptyLine = $from.parent.isTextblock && $from.parent.content.size === 0 && $from.depth === 1;
  const at = emptyLine ? { from: $from.before(), to: $from.after() } : $from.depth >= 1 ? $from.after(1) : $from.pos;
  editor
    .chain()
    .focus()
    .insertContentAt(at, [...blocks, { type: "paragraph", attrs: { indent: 0 } }])
    .run();
}

/** A table of `rows` by `columns` with a header row. */
function emptyTable(rows: number, columns: number): DocNode {
  const cell = (type: string): DocNode => ({
    type,
    attrs: { backgroundColor: null },
    content: [{ type: "paragraph", attrs: { indent: 0 } }],
  });
  return {
    type: "table",
    content: Array.from({ length: rows }, (_row, index) => ({
      type: "tableRow",
      content: Array.from({ length: columns }, () => cell(index === 0 ? "tableHeader" : "tableCell")),
    })),
  };
}

async function insertCard(editor: Editor, services: EditorServices, kind: "drawing" | "sheet") {
  const mediaId = await services.createMedia?.(kind).catch(() => null);
  if (editor.isDestroyed) return;
  if (!mediaId) {
    // Without a media to hold it, a sheet is a plain table.
    if (kind === "sheet") insertBlocks(editor, [emptyTable(10, 10)]);
    return;
  }
  insertBlocks(editor, [{ type: kind, attrs: kind === "drawing" ? { mediaId, drawingData: null } : { mediaId } }]);
}

async function insertPicture(editor: Editor, services: EditorServices) {
  const picked = await services.pickImage?.().catch(() => null);
  if (!picked || editor.isDestroyed) return;
  insertBlocks(editor, [
    {
      type: "image",
      attrs: {
        src: picked.src,
        alt: picked.alt ?? null,
        title: null,
        storageKey: picked.storageKey ?? null,
        mediaId: picked.mediaId ?? null,
        indent: 0,
        width: null,
      },
    },
  ]);
}

function insertDiagram(editor: Editor) {
  if (editor.state.selection.$from.parent.type.name !== "codeBlock") run(editor, turnInto("codeBlock"));
  editor.chain().focus().updateAttributes("codeBlock", { language: "mermaid" }).run();
}

/** Whether the editor can offer an item, given what the app gave it. */
export function canOffer(id: string, services: EditorServices): boolean {
  if (id === "drawing") return Boolean(services.createMedia);
  if (id === "image") return Boolean(services.pickImage);
  // Camera and scanning belong to the mobile shell; the desktop offers neither, nor dragging.
  if (id === "camera" || id === "scan" || id === "drag") return false;
  if (id === "noteLink" || id === "link") return Boolean(services.suggestNotes);
  if (id === "tag") return Boolean(services.suggestTags);
  // People come with accounts.
  if (id === "mention") return false;
  return true;
}

const kToolbarKinds: Record<string, BlockKindId> = {
  task: "taskList",
  bullet: "bulletList",
  numbered: "orderedList",
  quote: "blockquote",
  code: "codeBlock",
};

/** Runs a slash item, toolbar item or block menu row. */
export function runAction(editor: Editor, id: string, services: EditorServices): boolean {
  const kind =
    kToolbarKinds[id] ??
    (/^(taskList|bulletList|orderedList|blockquote|codeBlock|heading[1-6])$/.test(id) ? (id as BlockKindId) : null);
  if (kind) return run(editor, toggleKind(kind));
  switch (id) {
    case "undo":
      return run(editor, undo);
    case "redo":
      return run(editor, redo);
    case "indent":
      return run(editor, indentBlock);
    case "outdent":
      return run(editor, outdentBlock);
    case "move-up":
      return run(editor, moveBlock("up"));
    case "move-down":
      return run(editor, moveBlock("down"));
    case "fold":
      return run(editor, foldAtCaret);
    case "unfold":
      return run(editor, unfoldAtCaret);
    case "bold":
    case "italic":
    case "strike":
    case "highlight":
      return editor.chain().focus().toggleMark(id).run();
    case "heading":
      return run(editor, cycleHeading);
    case "noteLink":
    case "link":
      insertTrigger(editor, "[[");
      return true;
    case "tag":
      insertTrigger(editor, "#");
      return true;
    case "mention":
      insertTrigger(editor, "@");
      return true;
    case "divider":
      insertBlocks(editor, [{ type: "horizontalRule" }]);
      return true;
    case "mermaid":
    case "diagram":
      insertDiagram(editor);
      return true;
    case "drawing":
    case "sheet":
      void insertCard(editor, services, id);
      return true;
    case "image":
      void insertPicture(editor, services);
      return true;
    case "duplicate":
      return run(editor, duplicateBlock);
    case "delete":
      return run(editor, deleteBlock);
    default:
      return false;
  }
}

/** Toggles a mark over the whole block range (the block menu's Strikethrough and Highlight). */
export function toggleMarkOverBlock(editor: Editor, mark: "strike" | "highlight"): boolean {
  const { from, to } = blockRange(editor.state);
  const { state } = editor;
  const type = state.schema.marks[mark];
  const has = state.doc.rangeHasMark(from, to, type);
  const tr = has ? state.tr.removeMark(from, to, type) : state.tr.addMark(from, to, type.create());
  editor.view.dispatch(tr);
  return true;
}

/** Selects the block range (for copying it). */
export function selectBlockRange(editor: Editor) {
  const { from, to } = blockRange(editor.state);
  const { doc } = editor.state;
  const selection = TextSelection.between(doc.resolve(from), doc.resolve(to));
  editor.view.dispatch(editor.state.tr.setSelection(selection));
}
