// The block menu (Command-/ or the block handle): what can be done to the block at the caret.
import { DOMSerializer } from "@tiptap/pm/model";
import type { Editor } from "@tiptap/core";
import type { DocNode } from "../engine/engine";
import { notifyFailure } from "../platform/notifications";
import { runAction, toggleMarkOverBlock, type EditorServices } from "./actions";
import { blockRange } from "./commands/block_range";
import { cachedUnits, isFolded } from "./commands/fold";
import { currentKind, turnInto, type BlockKindId } from "./commands/turn_into";
import { kListTypes } from "./commands/units";
import { keyHint } from "./key_hint";
import { PopupMenu, caretRect, type PopupRow } from "./popup_menu";

const kTurnInto: { id: BlockKindId; label: string; hint: string }[] = [
  { id: "paragraph", label: "Text", hint: keyHint("Mod-Alt-0") },
  ...[1, 2, 3, 4, 5, 6].map((level) => ({
    id: `heading${level}` as BlockKindId,
    label: `Heading ${level}`,
    hint: keyHint(`Mod-Alt-${level}`),
  })),
  { id: "bulletList", label: "Bulleted list", hint: keyHint("Mod-Shift-8") },
  { id: "orderedList", label: "Numbered list", hint: keyHint("Mod-Shift-7") },
  { id: "taskList", label: "Checklist", hint: keyHint("Mod-l") },
  { id: "blockquote", label: "Quote", hint: keyHint("Mod-Shift-b") },
  { id: "codeBlock", label: "Code block", hint: keyHint("Mod-Alt-c") },
];

// What the block at the caret is: in a list, plain text (and its indent), foldable, folded.
function describeBlock(editor: Editor) {
  const { state } = editor;
  const { $from } = state.selection;
  let inList = false;
  for (let depth = $from.depth; depth > 0; depth--) if (kListTypes.has($from.node(depth).type.name)) inList = true;
  const text = $from.parent.type.name === "paragraph";
  const indent = Number($from.parent.attrs.indent) || 0;
  const { from, to } = blockRange(state);
  const unit = cachedUnits(state.doc).find((candidate) => candidate.pos >= from && candidate.pos < to);
  return { inList, text, indent, unit, folded: unit ? isFolded(state, unit.pos) : false };
}

/** The rows of the block menu for the block at the caret; Copy as Markdown where the body can be
 *  written out. */
export function blockMenuRows(editor: Editor, withMarkdown = false): PopupRow[] {
  const block = describeBlock(editor);
  const rows: PopupRow[] = [
    { id: "turn", label: "Turn into", hint: "›" },
    { id: "strike", label: "Strikethrough", hint: keyHint("Mod-Shift-s") },
    { id: "highlight", label: "Highlight", hint: keyHint("Mod-Shift-h") },
  ];
  if (block.inList || block.text) rows.push({ id: "indent", label: "Indent", hint: keyHint("Tab") });
  if (block.inList || (block.text && block.indent > 0))
    rows.push({ id: "outdent", label: "Outdent", hint: keyHint("Shift-Tab") });
  if (block.unit)
    rows.push(
      block.folded
        ? { id: "unfold", label: "Unfold", hint: keyHint("Mod-ArrowDown") }
        : { id: "fold", label: "Fold", hint: keyHint("Mod-ArrowUp") },
    );
  rows.push({ id: "duplicate", label: "Duplicate" }, { id: "copy", label: "Copy" });
  if (withMarkdown) rows.push({ id: "markdown", label: "Copy as Markdown" });
  rows.push({ id: "delete", label: "Delete" });
  return rows;
}

/** Copies the block range as the note's file would write it, trailing white space trimmed. */
async function copyBlockAsMarkdown(editor: Editor, markdownOf: (piece: DocNode) => Promise<string>) {
  const { from, to } = blockRange(editor.state);
  // Cut keeps the blocks around the range (a list item stays in its list).
  const piece = editor.state.doc.cut(from, to).toJSON() as DocNode;
  try {
    const markdown = (await markdownOf(piece)).replace(/\s+$/, "");
    await navigator.clipboard.writeText(markdown);
  } catch (error) {
    notifyFailure("copy", error);
  }
}

async function copyBlock(editor: Editor) {
  const { from, to } = blockRange(editor.state);
  const slice = editor.state.doc.slice(from, to);
  const holder = document.createElement("div");
  holder.append(DOMSerializer.fromSchema(editor.schema).serializeFragment(slice.content));
  const text = editor.state.doc.textBetween(
    from,
    to,
    "\n\n",
    (leaf) => leaf.textContent || (leaf.type.name === "hardBreak" ? "\n" : ""),
  );
  try {
    await navigator.clipboard.write([
      new ClipboardItem({
        "text/html": new Blob([holder.innerHTML], { type: "text/html" }),
        "text/plain": new Blob([text], { type: "text/plain" }),
      }),
    ]);
  } catch (error) {
    notifyFailure("copy", error);
  }
}

/** Opens the block menu by the caret; it closes on choosing, Escape, or any other key. */
export function openBlockMenu(
  editor: Editor,
  services: () => EditorServices,
): { onKeyDown(event: KeyboardEvent): boolean; close(): void } {
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    menu.destroy();
  };
  const caret = () => caretRect(editor.view, editor.state.selection.from);
  const { markdownOf } = services();
  const choose = (row: PopupRow) => {
    if (row.id === "turn") {
      const current = currentKind(editor.state);
      menu.show(
        kTurnInto.map((kind) => ({ ...kind, id: `turn:${kind.id}`, marked: kind.id === current })),
        caret(),
      );
      return;
    }
    close();
    if (row.id.startsWith("turn:")) turnInto(row.id.slice(5) as BlockKindId)(editor.state, editor.view.dispatch);
    else if (row.id === "strike" || row.id === "highlight") toggleMarkOverBlock(editor, row.id);
    else if (row.id === "copy") void copyBlock(editor);
    else if (row.id === "markdown" && markdownOf) void copyBlockAsMarkdown(editor, markdownOf);
    else runAction(editor, row.id, services());
    editor.commands.focus();
  };
  const menu = new PopupMenu(choose, "Block");
  menu.show(blockMenuRows(editor, Boolean(markdownOf)), caret());
  return {
    onKeyDown: (event) => {
      if (closed) return false;
      if (event.key === "Escape") {
        close();
        return true;
      }
      if (menu.onKeyDown(event)) return true;
      close();
      return false;
    },
    close,
  };
}
