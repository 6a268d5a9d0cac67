// Tab, Shift-Tab and Enter in indented text: list items sink and lift, lists, paragraphs and
// pictures step their indent between 0 and 8.
import type { NodeType, ResolvedPos } from "@tiptap/pm/model";
import { liftListItem, sinkListItem } from "@tiptap/pm/schema-list";
import { NodeSelection, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { kMaxIndent } from "../nodes";
import type { Command } from "./fold";
import { kItemTypes, kListTypes } from "./units";

function innermostItem($pos: ResolvedPos): { type: NodeType; depth: number } | null {
  for (let depth = $pos.depth; depth > 0; depth--) {
    const node = $pos.node(depth);
    if (kItemTypes.has(node.type.name)) return { type: node.type, depth };
  }
  return null;
}

function outermostListDepth($pos: ResolvedPos): number | null {
  for (let depth = 1; depth <= $pos.depth; depth++) {
    if (kListTypes.has($pos.node(depth).type.name)) return depth;
  }
  return null;
}

function setIndentAt(state: EditorState, pos: number, indent: number, dispatch?: (tr: Transaction) => void) {
  const node = state.doc.nodeAt(pos)!;
  const next = Math.min(kMaxIndent, Math.max(0, indent));
  if (dispatch && next !== node.attrs.indent) {
    const tr = state.tr.setNodeMarkup(pos, undefined, { ...node.attrs, indent: next });
    if (state.selection instanceof NodeSelection && state.selection.from === pos)
      tr.setSelection(NodeSelection.create(tr.doc, pos));
    dispatch(tr);
  }
  return true;
}

// The paragraphs the selection touches, outside lists.
function selectedParagraphs(state: EditorState): number[] {
  const positions: number[] = [];
  const { from, to } = state.selection;
  state.doc.nodesBetween(from, to, (node, pos) => {
    if (kListTypes.has(node.type.name)) return false;
    if (node.type.name === "paragraph") positions.push(pos);
    return !node.isTextblock;
  });
  return positions;
}

function stepIndent(step: 1 | -1): Command {
  return (state, dispatch) => {
    const { selection } = state;
    if (selection instanceof NodeSelection && "indent" in selection.node.attrs) {
      return setIndentAt(state, selection.from, (Number(selection.node.attrs.indent) || 0) + step, dispatch);
    }
    const item = innermostItem(selection.$from);
    if (item) {
      const listDepth = outermostListDepth(selection.$from)!;
      const listPos = selection.$from.before(listDepth);
      const indent = Number(selection.$from.node(listDepth).attrs.indent) || 0;
      if (step === 1) {
        if (sinkListItem(item.type)(state, dispatch)) return true;
        return setIndentAt(state, listPos, indent + 1, dispatch);
      }
      // Shift-Tab lifts a nested item into its parent list, lowers a top-level list's indent,
      // and at indent 0 takes the item out of the list.
      if (item.depth > listDepth + 1 && liftListItem(item.type)(state, dispatch)) return true;
      if (indent > 0) return setIndentAt(state, listPos, indent - 1, dispatch);
      liftListItem(item.type)(state, dispatch);
      return true;
    }
    const paragraphs = selectedParagraphs(state);
    if (paragraphs.length > 0 && dispatch) {
      const tr = state.tr;
      for (const pos of paragraphs) {
        const node = tr.doc.nodeAt(pos)!;
        const next = Math.min(kMaxIndent, Math.max(0, (Number(node.attrs.indent) || 0) + step));
        if (next !== node.attrs.indent) tr.setNodeMarkup(pos, undefined, { ...node.attrs, indent: next });
      }
      if (tr.docChanged) dispatch(tr);
    }
    // Tab belongs to the editor even where it changes nothing: it never moves the focus away.
    return true;
  };
}

/** Tab: sink the list item, else raise the list's, the paragraph's or the picture's indent. */
export const indentBlock: Command = stepIndent(1);

/** Shift-Tab: lift the list item, else lower the list's, the paragraph's or the picture's indent. */
export const outdentBlock: Command = stepIndent(-1);

/** Enter in an indented paragraph outside lists: an empty one loses its indent, any other is
 *  split and the new paragraph keeps the indent. */
export const enterInIndented: Command = (state, dispatch) => {
  const { $from, $to } = state.selection;
  const paragraph = $from.parent;
  const indent = Number(paragraph.attrs.indent) || 0;
  if (paragraph.type.name !== "paragraph" || indent <= 0 || !$from.sameParent($to)) return false;
  if (innermostItem($from)) return false;
  if (!dispatch) return true;
  if (paragraph.content.size === 0) {
    dispatch(state.tr.setNodeMarkup($from.before(), undefined, { ...paragraph.attrs, indent: 0 }));
    return true;
  }
  const tr = state.tr.deleteSelection();
  const pos = tr.selection.from;
  tr.split(pos, 1, [{ type: paragraph.type, attrs: { ...paragraph.attrs } }]);
  tr.setSelection(TextSelection.create(tr.doc, pos + 2));
  dispatch(tr.scrollIntoView());
  return true;
};
