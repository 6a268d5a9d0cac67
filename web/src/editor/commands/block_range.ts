// The block range the block menu acts on: the selected list items, or the selected top-level
// blocks with whatever is folded under them; duplicating and deleting it.
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";
import { TextSelection, type EditorState } from "@tiptap/pm/state";
import { foldedUnits, type Command } from "./fold";
import { kItemTypes, kListTypes } from "./units";

/** The positions the block range runs between. */
export function blockRange(state: EditorState): { from: number; to: number } {
  const { $from, $to } = state.selection;
  for (let depth = Math.min($from.depth, $to.depth) - 1; depth >= 1; depth--) {
    const node = $from.node(depth);
    if (!kListTypes.has(node.type.name) || $from.before(depth) !== $to.before(depth)) continue;
    if ($from.depth <= depth || $to.depth <= depth) continue;
    const first = $from.index(depth);
    const last = $to.index(depth);
    let from = $from.start(depth);
    for (let i = 0; i < first; i++) from += node.child(i).nodeSize;
    let to = from;
    for (let i = first; i <= last; i++) to += node.child(i).nodeSize;
    return { from, to };
  }
  const { doc } = state;
  const firstIndex = $from.index(0);
  const lastIndex = doc.resolve(Math.max(state.selection.from, state.selection.to - 1)).index(0);
  let from = 0;
  for (let i = 0; i < firstIndex; i++) from += doc.child(i).nodeSize;
  let to = from;
  for (let i = firstIndex; i <= lastIndex; i++) to += doc.child(i).nodeSize;
  // What is folded under the range goes with it.
  for (const unit of foldedUnits(state)) {
    if (unit.pos >= from && unit.pos < to) to = Math.max(to, unit.to);
  }
  return { from, to };
}

// A copy without the editor-side keys of task items, which must stay unique.
function withoutKeys(fragment: Fragment): Fragment {
  const nodes: PMNode[] = [];
  fragment.forEach((node) => {
    const attrs =
      kItemTypes.has(node.type.name) && node.attrs.vtId !== undefined ? { ...node.attrs, vtId: null } : node.attrs;
    nodes.push(node.isText ? node : node.type.create(attrs, withoutKeys(node.content), node.marks));
  });
  return Fragment.fromArray(nodes);
}

/** Inserts a copy of the block range after it. */
export const duplicateBlock: Command = (state, dispatch) => {
  const { from, to } = blockRange(state);
  if (to <= from) return false;
  dispatch?.(state.tr.insert(to, withoutKeys(state.doc.slice(from, to).content)).scrollIntoView());
  return true;
};

/** Deletes the block range; deleting everything leaves one empty paragraph. */
export const deleteBlock: Command = (state, dispatch) => {
  const { from, to } = blockRange(state);
  if (to <= from) return false;
  if (!dispatch) return true;
  const { doc } = state;
  const tr = state.tr;
  if (from === 0 && to === doc.content.size) {
    tr.replaceWith(0, doc.content.size, doc.type.schema.nodes.paragraph.create());
    tr.setSelection(TextSelection.create(tr.doc, 1));
  } else {
    tr.delete(from, to);
  }
  dispatch(tr.scrollIntoView());
  return true;
};
