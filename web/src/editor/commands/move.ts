// Moving blocks up and down: list items within their list, or top-level blocks by whole units,
// so that a block carries what is folded or indented under it.
import type { Node as PMNode, ResolvedPos } from "@tiptap/pm/model";
import { NodeSelection, TextSelection, type EditorState } from "@tiptap/pm/state";
import { foldPluginKey, foldedUnits, type Command } from "./fold";
import { foldEndIndex, kItemTypes, kListTypes, topBlocks, type TopBlock } from "./units";

export type Direction = "up" | "down";

/** Exchanges the neighbouring ranges [x, y) and [y, z) in one step, carrying the selection
 *  and the folds along with what moved. */
function swapRanges(state: EditorState, x: number, y: number, z: number): ReturnType<EditorState["tr"]["replaceWith"]> {
  const shift = (pos: number) => (pos >= x && pos < y ? pos + (z - y) : pos >= y && pos < z ? pos - (y - x) : pos);
  const { doc, selection } = state;
  const tr = state.tr.replaceWith(x, z, doc.slice(y, z).content.append(doc.slice(x, y).content));
  if (selection instanceof NodeSelection) {
    tr.setSelection(NodeSelection.create(tr.doc, shift(selection.from)));
  } else {
    // The selection's end may sit exactly at the end of what moved; it moves with its start.
    const delta = shift(selection.from) - selection.from;
    tr.setSelection(TextSelection.create(tr.doc, selection.anchor + delta, selection.head + delta));
  }
  const folded = foldPluginKey.getState(state)?.folded;
  if (folded) tr.setMeta(foldPluginKey, { set: folded.map(shift) });
  return tr.scrollIntoView();
}

// The innermost list whose items hold both ends of the selection, as its depth.
function commonListDepth($from: ResolvedPos, $to: ResolvedPos): number | null {
  for (let depth = Math.min($from.depth, $to.depth) - 1; depth >= 1; depth--) {
    if (kListTypes.has($from.node(depth).type.name) && $from.before(depth) === $to.before(depth)) {
      if ($from.depth > depth && $to.depth > depth) return depth;
    }
  }
  return null;
}

function childStart(parent: PMNode, contentStart: number, index: number): number {
  let pos = contentStart;
  for (let i = 0; i < index; i++) pos += parent.child(i).nodeSize;
  return pos;
}

/** Moves the selected items of one list by one item; null when the move belongs a level up. */
function moveListItems(state: EditorState, direction: Direction): ReturnType<typeof swapRanges> | false | null {
  const { $from, $to } = state.selection;
  let depth = commonListDepth($from, $to);
  if (depth === null) return null;
  let first = $from.index(depth);
  let last = $to.index(depth);
  // A selection holding all of a list moves the item that holds the list, if any.
  while (first === 0 && last === $from.node(depth).childCount - 1) {
    if (depth < 3 || !kItemTypes.has($from.node(depth - 1).type.name)) return null;
    depth -= 2;
    first = last = $from.index(depth);
  }
  const list = $from.node(depth);
  const contentStart = $from.start(depth);
  if (direction === "up") {
    if (first === 0) return false;
    const x = childStart(list, contentStart, first - 1);
    const y = childStart(list, contentStart, first);
    return swapRanges(state, x, y, childStart(list, contentStart, last + 1));
  }
  if (last === list.childCount - 1) return false;
  const x = childStart(list, contentStart, first);
  const y = childStart(list, contentStart, last + 1);
  return swapRanges(state, x, y, childStart(list, contentStart, last + 2));
}

/** Each top-level block's unit end: the block after its fold range for a paragraph or a folded
 *  unit, else the next block; and which blocks are hidden inside folds. */
function unitEnds(state: EditorState, blocks: TopBlock[]) {
  const folded = foldedUnits(state);
  const foldedAt = new Set(folded.map((unit) => unit.pos));
  const ends = blocks.map((block) => {
    const rangeEnd = foldEndIndex(blocks, block.index);
    if (rangeEnd !== null && (block.kind === "paragraph" || foldedAt.has(block.pos))) return rangeEnd;
    // A folded last item of a top-level list carries the indented blocks below the list.
    const blockEnd = block.pos + block.node.nodeSize;
    let end = block.index + 1;
    for (const unit of folded) {
      if (unit.kind !== "list-item" || unit.pos < block.pos || unit.pos >= blockEnd || unit.to <= blockEnd) continue;
      while (end < blocks.length && blocks[end].pos < unit.to) end++;
    }
    return end;
  });
  const hidden = blocks.map((block) => folded.some((unit) => block.pos >= unit.from && block.pos < unit.to));
  return { ends, hidden };
}

function moveTopBlocks(state: EditorState, direction: Direction) {
  const { doc, selection } = state;
  const blocks = topBlocks(doc);
  const { ends, hidden } = unitEnds(state, blocks);
  const startOf = (index: number) => (index < blocks.length ? blocks[index].pos : doc.content.size);
  const first = selection.$from.index(0);
  const last = doc.resolve(Math.max(selection.from, selection.to - 1)).index(0);
  let spanEnd = first + 1;
  for (let index = first; index <= last; index++) spanEnd = Math.max(spanEnd, ends[index]);
  if (direction === "up") {
    const target = blocks.findIndex((_block, index) => index < first && !hidden[index] && ends[index] === first);
    if (target < 0) return false;
    return swapRanges(state, startOf(target), startOf(first), startOf(spanEnd));
  }
  if (spanEnd >= blocks.length) return false;
  let parent = -1;
  for (let index = first - 1; index >= 0; index--) {
    if (!hidden[index] && ends[index] > first) {
      parent = index;
      break;
    }
  }
  if (parent >= 0 && ends[parent] === spanEnd) return false;
  return swapRanges(state, startOf(first), startOf(spanEnd), startOf(ends[spanEnd]));
}

/** Option-ArrowUp and Option-ArrowDown: moves the selected list items, or the top-level blocks
 *  with what their units hold, by one place. One undoable step. */
export function moveBlock(direction: Direction): Command {
  return (state, dispatch) => {
    const inList = moveListItems(state, direction);
    const tr = inList === null ? moveTopBlocks(state, direction) : inList;
    if (!tr) return false;
    dispatch?.(tr);
    return true;
  };
}
