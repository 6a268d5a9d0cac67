// The units a body folds and moves by: top-level headings, paragraphs, lists and indented
// pictures, and, at any depth, list items that hold a nested list.
import type { Node as PMNode } from "@tiptap/pm/model";

/** The kinds of fold unit. */
export type UnitKind = "heading" | "paragraph" | "list-item";

/** How a top-level block counts when folding and moving. */
export type BlockKind = "heading" | "paragraph" | "list" | "leaf" | "other";

export const kListTypes = new Set(["bulletList", "orderedList", "taskList"]);
export const kItemTypes = new Set(["listItem", "taskItem"]);

/** One top-level block with its position and how it counts. */
export interface TopBlock {
  node: PMNode;
  pos: number;
  index: number;
  kind: BlockKind;
  /** The heading level or the indent; null for blocks of kind other. */
  level: number | null;
}

/** A foldable unit: where it starts, what it is, and the positions its fold hides. */
export interface FoldUnit {
  kind: UnitKind;
  /** Position of the unit's node (a top-level heading or paragraph, or a list item). */
  pos: number;
  level: number;
  node: PMNode;
  /** The hidden content, from the end of the unit's own line to the end of what it holds. */
  from: number;
  to: number;
}

export function classifyBlock(node: PMNode): { kind: BlockKind; level: number | null } {
  const name = node.type.name;
  const indent = Number(node.attrs.indent) || 0;
  if (name === "heading") return { kind: "heading", level: Number(node.attrs.level) || 1 };
  if (name === "paragraph") return { kind: "paragraph", level: indent };
  if (kListTypes.has(name)) return { kind: "list", level: indent };
  if (name === "image" && indent > 0) return { kind: "leaf", level: indent };
  return { kind: "other", level: null };
}

/** The top-level blocks of a body, in order. */
export function topBlocks(doc: PMNode): TopBlock[] {
  const blocks: TopBlock[] = [];
  doc.forEach((node, offset, index) => blocks.push({ node, pos: offset, index, ...classifyBlock(node) }));
  return blocks;
}

/** The index of the first block after the fold range of the top-level unit at `index`, or null. */
export function foldEndIndex(blocks: TopBlock[], index: number): number | null {
  const block = blocks[index];
  if (block.kind === "heading") {
    let end = index + 1;
    while (end < blocks.length && !(blocks[end].kind === "heading" && (blocks[end].level ?? 0) <= (block.level ?? 0)))
      end++;
    return end > index + 1 ? end : null;
  }
  if (block.kind === "paragraph") {
    const level = block.level ?? 0;
    let nextIndex = index + 1;
    while (nextIndex < blocks.length && blocks[nextIndex].kind === "other") nextIndex++;
    const next = blocks[nextIndex];
    if (!next || next.kind === "heading" || (next.level ?? 0) <= level) return null;
    let end = index + 1;
    while (end < blocks.length) {
      const other = blocks[end];
      if (other.kind === "heading" || (other.kind !== "other" && (other.level ?? 0) <= level)) break;
      end++;
    }
    return end;
  }
  return null;
}

function itemHasNestedList(item: PMNode): boolean {
  let found = false;
  item.forEach((child, _offset, index) => {
    if (index > 0 && kListTypes.has(child.type.name)) found = true;
  });
  return found;
}

/** Every foldable unit of a body, in document order. */
export function foldUnits(doc: PMNode): FoldUnit[] {
  const blocks = topBlocks(doc);
  const units: FoldUnit[] = [];
  for (const block of blocks) {
    if (block.kind === "heading" || block.kind === "paragraph") {
      const end = foldEndIndex(blocks, block.index);
      if (end === null) continue;
      const from = block.pos + block.node.nodeSize;
      const to = end < blocks.length ? blocks[end].pos : doc.content.size;
      if (to > from)
        units.push({ kind: block.kind, pos: block.pos, level: block.level ?? 0, node: block.node, from, to });
    } else if (block.kind === "list") {
      collectItemUnits(block.node, block.pos, units, blocks, block);
    }
  }
  units.sort((a, b) => a.pos - b.pos);
  return units;
}

// The list items of a list (at `listPos`) that hold nested lists, nested ones included.
function collectItemUnits(list: PMNode, listPos: number, units: FoldUnit[], blocks: TopBlock[], top: TopBlock | null) {
  list.forEach((item, offset, index) => {
    const itemPos = listPos + 1 + offset;
    if (!kItemTypes.has(item.type.name)) return;
    if (itemHasNestedList(item)) {
      const first = item.firstChild!;
      const from = itemPos + 1 + first.nodeSize;
      let to = itemPos + item.nodeSize - 1;
      // The last item of a top-level list also folds the more indented blocks that follow it.
      if (top && index === list.childCount - 1) {
        let next = top.index + 1;
        while (next < blocks.length && blocks[next].level !== null && (blocks[next].level ?? 0) > (top.level ?? 0))
          next++;
        if (next > top.index + 1) to = blocks[next - 1].pos + blocks[next - 1].node.nodeSize;
      }
      units.push({ kind: "list-item", pos: itemPos, level: 0, node: item, from, to });
    }
    item.forEach((child, childOffset) => {
      if (kListTypes.has(child.type.name)) collectItemUnits(child, itemPos + 1 + childOffset, units, blocks, null);
    });
  });
}

/** The text a fold key is made from: a list item's own line, else the block's text. */
function unitText(unit: FoldUnit): string {
  const own = unit.kind === "list-item" ? unit.node.firstChild : unit.node;
  return own?.textContent ?? "";
}

/** The key a fold is remembered by: kind, level and the first 40 characters of the text. */
export function foldKey(unit: FoldUnit): string {
  return `${unit.kind}-${unit.level}-${unitText(unit).slice(0, 40).trim()}`;
}
