// Taking a new text from outside as edits of the ranges that changed, not as a new document, so
// the caret moves with the text around it.
import { Fragment, type Node as PMNode } from "@tiptap/pm/model";
import { TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";

// Above this many block pairs to compare, the changed blocks are replaced as one range.
const kMaxAlignPairs = 250_000;

interface BlockGap {
  /** Child indices of the differing blocks in the old and the new doc. */
  oldFrom: number;
  oldTo: number;
  newFrom: number;
  newTo: number;
}

// The runs of top-level blocks that differ, between blocks that stayed equal (a longest common
// subsequence of the changed middle, which is usually short).
function blockGaps(old: PMNode, next: PMNode): BlockGap[] {
  const oldCount = old.childCount;
  const newCount = next.childCount;
  let head = 0;
  while (head < oldCount && head < newCount && old.child(head).eq(next.child(head))) head++;
  let tail = 0;
  while (
    tail < oldCount - head &&
    tail < newCount - head &&
    old.child(oldCount - 1 - tail).eq(next.child(newCount - 1 - tail))
  )
    tail++;
  const rows = oldCount - head - tail;
  const cols = newCount - head - tail;
  if (rows === 0 && cols === 0) return [];
  const whole = [{ oldFrom: head, oldTo: head + rows, newFrom: head, newTo: head + cols }];
  if (rows === 0 || cols === 0 || rows * cols > kMaxAlignPairs) return whole;
  // common[i][j]: the longest run of equal blocks in old[i..] and new[j..] of the middle.
  const common = Array.from({ length: rows + 1 }, () => new Uint32Array(cols + 1));
  for (let row = rows - 1; row >= 0; row--) {
    for (let col = cols - 1; col >= 0; col--) {
      common[row][col] = old.child(head + row).eq(next.child(head + col))
        ? common[row + 1][col + 1] + 1
        : Math.max(common[row + 1][col], common[row][col + 1]);
    }
  }
  const gaps: BlockGap[] = [];
  let row = 0;
  let col = 0;
  let gapRow = 0;
  let gapCol = 0;
  const closeGap = () => {
    if (row > gapRow || col > gapCol)
      gaps.push({ oldFrom: head + gapRow, oldTo: head + row, newFrom: head + gapCol, newTo: head + col });
  };
  while (row < rows && col < cols) {
    if (old.child(head + row).eq(next.child(head + col))) {
      closeGap();
      row++;
      col++;
      gapRow = row;
      gapCol = col;
    } else if (common[row + 1][col] >= common[row][col + 1]) row++;
    else col++;
  }
  row = rows;
  col = cols;
  closeGap();
  return gaps;
}

const childPos = (doc: PMNode, index: number) => {
  let pos = 0;
  for (let child = 0; child < index; child++) pos += doc.child(child).nodeSize;
  return pos;
};

/** A transaction that turns the editor's doc into `next` by replacing only what differs, so a
 * caret outside the changes moves with the text around it: typing goes on where it was even when
 * text arrived above it. A caret inside a replaced range keeps its offset within the new text. */
export function replaceChangedRange(state: EditorState, next: PMNode): Transaction {
  const tr = state.tr;
  const old = state.doc;
  const ranges: { from: number; to: number; insert: number }[] = [];
  // From the last gap back, so the positions of earlier ones still hold.
  for (const gap of blockGaps(old, next).reverse()) {
    const oldStart = childPos(old, gap.oldFrom);
    const newStart = childPos(next, gap.newFrom);
    const oldPart = Fragment.from(
      Array.from({ length: gap.oldTo - gap.oldFrom }, (_, i) => old.child(gap.oldFrom + i)),
    );
    const newPart = Fragment.from(
      Array.from({ length: gap.newTo - gap.newFrom }, (_, i) => next.child(gap.newFrom + i)),
    );
    // Within the gap, the same text at either end (inside a changed paragraph) stays too.
    const start = oldPart.findDiffStart(newPart) ?? 0;
    let { a: endOld, b: endNew } = oldPart.findDiffEnd(newPart) ?? { a: oldPart.size, b: newPart.size };
    // Where a run repeats, the common end can reach back over the common start.
    const overlap = start - Math.min(endOld, endNew);
    if (overlap > 0) {
      endOld += overlap;
      endNew += overlap;
    }
    tr.replace(oldStart + start, oldStart + endOld, next.slice(newStart + start, newStart + endNew));
    ranges.push({ from: oldStart + start, to: oldStart + endOld, insert: endNew - start });
  }
  if (tr.steps.length === 0) return tr;
  const { from, to } = state.selection;
  let mapPos = (pos: number) => {
    const inside = ranges.find((range) => pos > range.from && pos < range.to);
    return inside ? tr.mapping.map(inside.from, -1) + Math.min(pos - inside.from, inside.insert) : tr.mapping.map(pos);
  };
  if (!tr.doc.eq(next)) {
    // A slice did not fit as cut: take the new doc whole; the caret keeps its offset.
    tr.replaceWith(0, tr.doc.content.size, next.content);
    mapPos = (pos) => pos;
  }
  const size = tr.doc.content.size;
  tr.setSelection(
    TextSelection.between(tr.doc.resolve(Math.min(mapPos(from), size)), tr.doc.resolve(Math.min(mapPos(to), size))),
  );
  return tr;
}
