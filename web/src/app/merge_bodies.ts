// Three-way merge of a body, block by block: what the person typed (mine) and what arrived from
// elsewhere (theirs), both grown from the same base. Blocks only one side changed take that
// side; where both changed the same blocks differently, both versions are kept side by side.
import type { Body, DocNode } from "../engine/engine";
import { plainTextDoc } from "../engine/plain_text";

export interface MergeResult {
  doc: DocNode;
  clashes: number;
  theirsChanged: boolean;
  mineChanged: boolean;
}

// Beyond this many cells the matching table costs more than a merge is worth.
const kMaxTableCells = 4_000_000;

/** A body in tree form: older plain text becomes paragraphs by the shared rule. */
export function bodyTree(body: Body | null | undefined): DocNode {
  if (body && typeof body === "object" && body.type === "doc") return body;
  return plainTextDoc(typeof body === "string" ? body : "");
}

// Attributes that say nothing (a zero indent, an unchecked box, no language) are left out of a
// block's key, so a block the editor wrote with its defaults matches the engine's copy of it;
// task item ids never count.
function meaningfulAttrs(attrs: Record<string, unknown> | undefined): Record<string, unknown> | undefined {
  if (!attrs) return undefined;
  const kept: Record<string, unknown> = {};
  for (const key of Object.keys(attrs).sort()) {
    const value = attrs[key];
    if (key === "vtId" || value === null || value === undefined || value === false || value === 0 || value === "")
      continue;
    kept[key] = value;
  }
  return Object.keys(kept).length > 0 ? kept : undefined;
}

function marksKey(node: DocNode): string {
  return JSON.stringify((node.marks ?? []).map((mark) => [mark.type, meaningfulAttrs(mark.attrs) ?? null]));
}

// Adjacent text with the same marks is one run; blanks at the edges of marked text are plain.
function normaliseInline(nodes: DocNode[]): DocNode[] {
  const split: DocNode[] = [];
  for (const node of nodes) {
    if (node.type !== "text" || !node.marks?.length || !node.text) {
      split.push(node);
      continue;
    }
    const [, lead, middle, trail] = /^(\s*)([\s\S]*?)(\s*)$/.exec(node.text)!;
    if (lead) split.push({ type: "text", text: lead });
    if (middle) split.push({ ...node, text: middle });
    if (trail) split.push({ type: "text", text: trail });
  }
  const joined: DocNode[] = [];
  for (const node of split) {
    const last = joined[joined.length - 1];
    if (last && last.type === "text" && node.type === "text" && marksKey(last) === marksKey(node)) {
      joined[joined.length - 1] = { ...last, text: (last.text ?? "") + (node.text ?? "") };
    } else {
      joined.push(node);
    }
  }
  return joined;
}

function keyNode(node: DocNode): unknown {
  const key: Record<string, unknown> = { type: node.type };
  const attrs = meaningfulAttrs(node.attrs);
  if (attrs) key.attrs = attrs;
  if (node.text !== undefined) key.text = node.text;
  if (node.marks?.length) key.marks = JSON.parse(marksKey(node));
  if (node.content?.length) key.content = normaliseInline(node.content).map(keyNode);
  return key;
}

const isEmptyParagraph = (node: DocNode) =>
  node.type === "paragraph" && (node.content ?? []).every((child) => child.type === "text" && !child.text);

/** The top-level blocks of a body; an empty body, or one of empty paragraphs, has none. */
function blocksOf(body: Body | null | undefined): DocNode[] {
  const blocks = bodyTree(body).content ?? [];
  return blocks.every(isEmptyParagraph) ? [] : blocks;
}

const blockKey = (block: DocNode) => JSON.stringify(keyNode(block));

/** Whether two bodies hold the same blocks. */
export function sameBlocks(a: Body | null | undefined, b: Body | null | undefined): boolean {
  const left = blocksOf(a).map(blockKey);
  const right = blocksOf(b).map(blockKey);
  return left.length === right.length && left.every((key, index) => key === right[index]);
}

/** Pairs of matching indexes (base, side) along a longest common subsequence of keys. */
function matchKeys(base: string[], side: string[]): [number, number][] {
  const rows = base.length + 1;
  const cols = side.length + 1;
  const table = new Uint32Array(rows * cols);
  for (let baseIdx = base.length - 1; baseIdx >= 0; baseIdx--) {
    for (let sideIdx = side.length - 1; sideIdx >= 0; sideIdx--) {
      table[baseIdx * cols + sideIdx] =
        base[baseIdx] === side[sideIdx]
          ? table[(baseIdx + 1) * cols + sideIdx + 1] + 1
          : Math.max(table[(baseIdx + 1) * cols + sideIdx], table[baseIdx * cols + sideIdx + 1]);
    }
  }
  const pairs: [number, number][] = [];
  let baseIdx = 0;
  let sideIdx = 0;
  while (baseIdx < base.length && sideIdx < side.length) {
    if (base[baseIdx] === side[sideIdx]) {
      pairs.push([baseIdx++, sideIdx++]);
    } else if (table[(baseIdx + 1) * cols + sideIdx] >= table[baseIdx * cols + sideIdx + 1]) {
      baseIdx++;
    } else {
      sideIdx++;
    }
  }
  return pairs;
}

interface Hunk {
  side: "mine" | "theirs";
  from: number;
  to: number;
  /** The side's blocks replacing base [from, to). */
  sideFrom: number;
  sideTo: number;
}

function hunksOf(side: Hunk["side"], pairs: [number, number][], baseLength: number, sideLength: number): Hunk[] {
  const hunks: Hunk[] = [];
  let baseAt = 0;
  let sideAt = 0;
  for (const [baseIdx, sideIdx] of [...pairs, [baseLength, sideLength] as [number, number]]) {
    if (baseIdx > baseAt || sideIdx > sideAt)
      hunks.push({ side, from: baseAt, to: baseIdx, sideFrom: sideAt, sideTo: sideIdx });
    baseAt = baseIdx + 1;
    sideAt = sideIdx + 1;
  }
  return hunks;
}

const asDoc = (blocks: DocNode[]): DocNode => ({
  type: "doc",
  content: blocks.length > 0 ? blocks : [{ type: "paragraph" }],
});

/** Merges mine and theirs, both grown from base. */
export function mergeBodies(
  base: Body | null | undefined,
  mine: Body | null | undefined,
  theirs: Body | null | undefined,
): MergeResult {
  const [baseBlocks, mineBlocks, theirBlocks] = [blocksOf(base), blocksOf(mine), blocksOf(theirs)];
  const [baseKeys, mineKeys, theirKeys] = [baseBlocks, mineBlocks, theirBlocks].map((blocks) => blocks.map(blockKey));
  const equal = (a: string[], b: string[]) => a.length === b.length && a.every((key, index) => key === b[index]);
  const theirsChanged = !equal(theirKeys, baseKeys);
  const mineChanged = !equal(mineKeys, baseKeys);
  if (!theirsChanged) return { doc: asDoc(mineBlocks), clashes: 0, theirsChanged, mineChanged };
  if (!mineChanged || equal(mineKeys, theirKeys))
    return { doc: asDoc(theirBlocks), clashes: 0, theirsChanged, mineChanged };

  const cells = (baseKeys.length + 1) * (Math.max(mineKeys.length, theirKeys.length) + 1);
  if (cells > kMaxTableCells) {
    return { doc: asDoc([...mineBlocks, ...theirBlocks]), clashes: 1, theirsChanged, mineChanged };
  }

  const hunks = [
    ...hunksOf("mine", matchKeys(baseKeys, mineKeys), baseKeys.length, mineKeys.length),
    ...hunksOf("theirs", matchKeys(baseKeys, theirKeys), baseKeys.length, theirKeys.length),
  ].sort((a, b) => a.from - b.from || a.to - b.to);

  // Groups of hunks that touch the same stretch of base.
  const groups: { start: number; end: number; hunks: Hunk[] }[] = [];
  for (const hunk of hunks) {
    const group = groups[groups.length - 1];
    const lastEndingHere = group?.hunks.filter((h) => h.to === group.end).pop();
    const joins =
      group &&
      (hunk.from < group.end ||
        (hunk.from === group.end &&
          (hunk.from === hunk.to || (lastEndingHere !== undefined && lastEndingHere.from === lastEndingHere.to))));
    if (joins) {
      group.hunks.push(hunk);
      group.end = Math.max(group.end, hunk.to);
    } else {
      groups.push({ start: hunk.from, end: hunk.to, hunks: [hunk] });
    }
  }

  const result: DocNode[] = [];
  let clashes = 0;
  let baseAt = 0;
  // How many blocks each side has gained (or lost) before the current group.
  const shift = { mine: 0, theirs: 0 };
  const sliceOf = (side: Hunk["side"], group: (typeof groups)[number]) => {
    const own = group.hunks.filter((hunk) => hunk.side === side);
    const blocks = side === "mine" ? mineBlocks : theirBlocks;
    const gained = own.reduce((sum, hunk) => sum + (hunk.sideTo - hunk.sideFrom) - (hunk.to - hunk.from), 0);
    const from = group.start + shift[side];
    return { touched: own.length > 0, blocks: blocks.slice(from, from + (group.end - group.start) + gained), gained };
  };
  for (const group of groups) {
    result.push(...baseBlocks.slice(baseAt, group.start));
    const mineSlice = sliceOf("mine", group);
    const theirSlice = sliceOf("theirs", group);
    if (mineSlice.touched && !theirSlice.touched) {
      result.push(...mineSlice.blocks);
    } else if (theirSlice.touched && !mineSlice.touched) {
      result.push(...theirSlice.blocks);
    } else if (equal(mineSlice.blocks.map(blockKey), theirSlice.blocks.map(blockKey))) {
      result.push(...theirSlice.blocks);
    } else {
      result.push(...mineSlice.blocks, ...theirSlice.blocks);
      if (group.end > group.start) clashes++;
    }
    shift.mine += mineSlice.gained;
    shift.theirs += theirSlice.gained;
    baseAt = group.end;
  }
  result.push(...baseBlocks.slice(baseAt));
  return { doc: asDoc(result), clashes, theirsChanged, mineChanged };
}
