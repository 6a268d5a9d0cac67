// Turning blocks into other kinds: text, headings, the three lists, quote and code. Each first
// clears the blocks to plain paragraphs, then applies the kind.
import type { NodeType, ResolvedPos } from "@tiptap/pm/model";
import { wrapRangeInList } from "@tiptap/pm/schema-list";
import type { EditorState, Transaction } from "@tiptap/pm/state";
import { findWrapping, liftTarget } from "@tiptap/pm/transform";
import type { Command } from "./fold";
import { kItemTypes, kListTypes } from "./units";

/** The kinds a block can be turned into. */
export type BlockKindId =
  | "paragraph"
  | "heading1"
  | "heading2"
  | "heading3"
  | "heading4"
  | "heading5"
  | "heading6"
  | "bulletList"
  | "orderedList"
  | "taskList"
  | "blockquote"
  | "codeBlock";

/** The kind of the block at the selection's start: its list or quote, else its text block. */
export function currentKind(state: EditorState): BlockKindId {
  const { $from } = state.selection;
  const textblock = $from.parent;
  if (textblock.type.name === "heading")
    return `heading${Math.min(6, Math.max(1, Number(textblock.attrs.level) || 1))}` as BlockKindId;
  if (textblock.type.name === "codeBlock") return "codeBlock";
  for (let depth = $from.depth - 1; depth > 0; depth--) {
    const name = $from.node(depth).type.name;
    if (kListTypes.has(name)) return name as BlockKindId;
    if (name === "blockquote") return "blockquote";
  }
  return "paragraph";
}

// The end of the list item the position is in, so that an item turns with what it holds.
function endOfItem($pos: ResolvedPos): number {
  for (let depth = $pos.depth; depth > 0; depth--) {
    if (kItemTypes.has($pos.node(depth).type.name)) return $pos.end(depth);
  }
  return $pos.pos;
}

/** Clears the blocks between `from` and `to` to plain paragraphs at the top of their container
 *  (the body, a table cell, a toggle); returns the cleared range. */
export function clearToParagraphs(tr: Transaction, from: number, to: number): { from: number; to: number } {
  const paragraph = tr.doc.type.schema.nodes.paragraph;
  const textblocks: number[] = [];
  tr.doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) textblocks.push(pos);
    return !node.isTextblock;
  });
  const start = tr.mapping.maps.length;
  // Deepest and last first: an item's first line can leave only once what it holds has left.
  for (const original of textblocks.reverse()) {
    let pos = tr.mapping.slice(start).map(original, 1);
    for (;;) {
      const node = tr.doc.nodeAt(pos)!;
      const range = tr.doc.resolve(pos + 1).blockRange(tr.doc.resolve(pos + node.nodeSize - 1));
      const target = range ? liftTarget(range) : null;
      if (!range || target === null) break;
      const before = tr.mapping.maps.length;
      tr.lift(range, target);
      pos = tr.mapping.slice(before).map(pos, 1);
    }
    const node = tr.doc.nodeAt(pos)!;
    if (node.type !== paragraph) {
      tr.setBlockType(pos, pos + 1, paragraph, { indent: 0 });
    }
  }
  const mapping = tr.mapping.slice(start);
  return { from: mapping.map(from, -1), to: mapping.map(to, 1) };
}

function wrapInListKind(tr: Transaction, from: number, to: number, listType: NodeType): boolean {
  const range = tr.doc.resolve(from).blockRange(tr.doc.resolve(to));
  if (!range) return false;
  // A list takes the indent its first paragraph had; its paragraphs then have none.
  const first = range.parent.child(range.startIndex);
  const indent = Number(first.attrs.indent) || 0;
  tr.doc.nodesBetween(range.start, range.end, (node, pos) => {
    if (node.type.name === "paragraph" && node.attrs.indent)
      tr.setNodeMarkup(pos, undefined, { ...node.attrs, indent: 0 });
    return false;
  });
  const mapped = tr.doc.resolve(from).blockRange(tr.doc.resolve(to));
  return mapped !== null && wrapRangeInList(tr, mapped, listType, { indent });
}

function applyKind(tr: Transaction, kind: BlockKindId, from: number, to: number): boolean {
  const { nodes } = tr.doc.type.schema;
  if (kind === "paragraph") return true;
  if (kind.startsWith("heading")) {
    tr.setBlockType(from, to, nodes.heading, { level: Number(kind.slice(7)) });
    return true;
  }
  if (kind === "codeBlock") {
    tr.setBlockType(from, to, nodes.codeBlock, { language: null });
    return true;
  }
  if (kind === "blockquote") {
    const range = tr.doc.resolve(from).blockRange(tr.doc.resolve(to));
    const wrapping = range && findWrapping(range, nodes.blockquote);
    if (!range || !wrapping) return false;
    tr.wrap(range, wrapping);
    return true;
  }
  return wrapInListKind(tr, from, to, nodes[kind]);
}

/** Turns the selected blocks into `kind`; nothing happens when they already are of that kind. */
export function turnInto(kind: BlockKindId): Command {
  return (state, dispatch) => {
    if (currentKind(state) === kind) return false;
    const { $from, $to } = state.selection;
    const tr = state.tr;
    const cleared = clearToParagraphs(tr, $from.pos, endOfItem($to));
    if (!applyKind(tr, kind, cleared.from, cleared.to)) return false;
    dispatch?.(tr.scrollIntoView());
    return true;
  };
}

/** Turns the blocks into `kind`, or back into text when they already are of it. */
export function toggleKind(kind: BlockKindId): Command {
  return (state, dispatch) => turnInto(currentKind(state) === kind ? "paragraph" : kind)(state, dispatch);
}

/** The toolbar's Heading: text becomes Heading 1, each heading one level smaller, Heading 6 text. */
export const cycleHeading: Command = (state, dispatch) => {
  const kind = currentKind(state);
  const level = kind.startsWith("heading") ? Number(kind.slice(7)) : 0;
  return turnInto(level === 6 ? "paragraph" : (`heading${level + 1}` as BlockKindId))(state, dispatch);
};
