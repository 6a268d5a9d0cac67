// Folding: which units of a body are folded, kept per open editor, carried through every change,
// and the commands that fold and unfold at the caret.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { AddMarkStep, RemoveMarkStep, ReplaceStep } from "@tiptap/pm/transform";
import { foldKey, foldUnits, kItemTypes, topBlocks, type FoldUnit } from "./units";

/** A ProseMirror command. */
export type Command = (state: EditorState, dispatch?: (tr: Transaction) => void) => boolean;

/** Where a folded unit stands: its node and the range its fold hides. */
export interface FoldSpan {
  pos: number;
  from: number;
  to: number;
}

/** The folded units of an open editor, by the position of each unit's node. */
export interface FoldState {
  folded: readonly number[];
  /** The same folds with their ranges, in the same order. */
  spans: readonly FoldSpan[];
  /** Units that became foldable with the last change, shown with a brief reveal. */
  fresh: readonly number[];
  /** True when the last change only moved the folds along with edited text. */
  mapped: boolean;
}

/** Whether a change only edits inline content inside text blocks, so that every unit stays what
 *  it was and only positions move. Typing is such a change; it then costs nothing per unit. */
export function changesOnlyText(tr: Transaction): boolean {
  return tr.steps.every((step, index) => {
    if (step instanceof AddMarkStep || step instanceof RemoveMarkStep) return true;
    if (!(step instanceof ReplaceStep)) return false;
    const doc = tr.docs[index];
    const $from = doc.resolve(step.from);
    if (!$from.parent.isTextblock || !$from.sameParent(doc.resolve(step.to))) return false;
    if (step.slice.openStart !== 0 || step.slice.openEnd !== 0) return false;
    let inline = true;
    step.slice.content.forEach((node) => (inline &&= node.isInline));
    return inline;
  });
}

// The units of `next` that were not foldable before the change.
function freshUnits(tr: Transaction, previous: PMNode, next: PMNode): number[] {
  const before = new Set(cachedUnits(previous).map((unit) => tr.mapping.map(unit.pos, 1)));
  return cachedUnits(next)
    .map((unit) => unit.pos)
    .filter((pos) => !before.has(pos));
}

type FoldMeta = { fold: number } | { unfold: number } | { set: number[] };

export const foldPluginKey = new PluginKey<FoldState>("tambleFolds");

const unitCache = new WeakMap<PMNode, FoldUnit[]>();

/** The foldable units of a document, computed once per document. */
export function cachedUnits(doc: PMNode): FoldUnit[] {
  let units = unitCache.get(doc);
  if (!units) {
    units = foldUnits(doc);
    unitCache.set(doc, units);
  }
  return units;
}

export function unitAt(doc: PMNode, pos: number): FoldUnit | undefined {
  return cachedUnits(doc).find((unit) => unit.pos === pos);
}

function caretInside(span: FoldSpan, state: EditorState): boolean {
  const { from, to } = state.selection;
  return (from >= span.from && from <= span.to) || (to >= span.from && to <= span.to);
}

const kNoFolds: FoldState = { folded: [], spans: [], fresh: [], mapped: false };

function withSpans(spans: FoldSpan[], fresh: number[], mapped: boolean): FoldState {
  return { folded: spans.map((span) => span.pos), spans, fresh, mapped };
}

/** The plugin that keeps the fold state; `onChange` hears every change of the folded set. */
export function foldPlugin(onChange?: (state: EditorState) => void): Plugin<FoldState> {
  return new Plugin<FoldState>({
    key: foldPluginKey,
    state: {
      init: () => kNoFolds,
      apply(tr, value, old, next) {
        const meta = tr.getMeta(foldPluginKey) as FoldMeta | undefined;
        if (!tr.docChanged && !tr.selectionSet && !meta) return value;
        if (!meta && (!tr.docChanged || changesOnlyText(tr))) {
          // The units are what they were: move the folds along and drop any the caret went into.
          if (value.spans.length === 0 && value.fresh.length === 0) return value;
          const moved = tr.docChanged
            ? value.spans.map((span) => ({
                pos: tr.mapping.map(span.pos, 1),
                from: tr.mapping.map(span.from),
                to: tr.mapping.map(span.to),
              }))
            : value.spans;
          const kept = moved.filter((span) => !caretInside(span, next));
          if (!tr.docChanged && kept.length === value.spans.length && value.fresh.length === 0) return value;
          return withSpans(kept, [], kept.length === value.spans.length);
        }
        let folded = value.folded;
        if (tr.docChanged) {
          folded = folded.flatMap((pos) => {
            const mapped = tr.mapping.mapResult(pos, 1);
            return mapped.deleted ? [] : [mapped.pos];
          });
        }
        if (meta && "fold" in meta) folded = [...folded, meta.fold];
        if (meta && "unfold" in meta) folded = folded.filter((pos) => pos !== meta.unfold);
        if (meta && "set" in meta) folded = meta.set;
        // A fold goes when its unit is gone or no longer foldable, or the caret went into it.
        const spans = [...new Set(folded)]
          .sort((a, b) => a - b)
          .map((pos) => unitAt(next.doc, pos))
          .filter((unit): unit is FoldUnit => unit !== undefined && !caretInside(unit, next))
          .map(({ pos, from, to }) => ({ pos, from, to }));
        const fresh = tr.docChanged ? freshUnits(tr, old.doc, next.doc) : [];
        return withSpans(spans, fresh, false);
      },
    },
    view: () => ({
      update: (view, previous) => {
        if (onChange && foldPluginKey.getState(view.state) !== foldPluginKey.getState(previous)) onChange(view.state);
      },
    }),
  });
}

/** The folded units of a state. */
export function foldedUnits(state: EditorState): FoldUnit[] {
  const folded = foldPluginKey.getState(state)?.folded ?? [];
  return folded.map((pos) => unitAt(state.doc, pos)).filter((unit): unit is FoldUnit => unit !== undefined);
}

export function isFolded(state: EditorState, pos: number): boolean {
  return (foldPluginKey.getState(state)?.folded ?? []).includes(pos);
}

/** The sorted fold keys of the folded units. */
export function foldKeys(state: EditorState): string[] {
  return foldedUnits(state).map(foldKey).sort();
}

/** Folds every foldable unit whose key is listed; of units sharing a key, only the first. */
export function restoreFolds(state: EditorState, keys: readonly string[]): Transaction {
  const wanted = new Set(keys);
  const positions: number[] = [];
  for (const unit of cachedUnits(state.doc)) {
    const key = foldKey(unit);
    if (!wanted.has(key)) continue;
    wanted.delete(key);
    positions.push(unit.pos);
  }
  return state.tr.setMeta(foldPluginKey, { set: positions }).setMeta("addToHistory", false);
}

// The end of a unit's own line: the heading's or paragraph's text, or a list item's first line.
function unitLineEnd(unit: FoldUnit): number {
  return unit.from - 1;
}

function foldUnit(state: EditorState, unit: FoldUnit, dispatch?: (tr: Transaction) => void): boolean {
  if (dispatch) {
    const tr = state.tr.setSelection(TextSelection.create(state.doc, unitLineEnd(unit)));
    dispatch(tr.setMeta(foldPluginKey, { fold: unit.pos }).scrollIntoView());
  }
  return true;
}

/** Folds or unfolds the unit at `pos` (the chevron's action). */
export function toggleFoldAt(pos: number): Command {
  return (state, dispatch) => {
    const unit = unitAt(state.doc, pos);
    if (!unit) return false;
    if (isFolded(state, pos)) {
      dispatch?.(state.tr.setMeta(foldPluginKey, { unfold: pos }));
      return true;
    }
    return foldUnit(state, unit, dispatch);
  };
}

// The list items around the caret, innermost first.
function itemsAroundCaret(state: EditorState): number[] {
  const { $from } = state.selection;
  const positions: number[] = [];
  for (let depth = $from.depth; depth > 0; depth--) {
    if (kItemTypes.has($from.node(depth).type.name)) positions.push($from.before(depth));
  }
  return positions;
}

// The top-level block the caret is in, and the level its unit has (none for other blocks).
function caretBlock(state: EditorState) {
  const blocks = topBlocks(state.doc);
  const index = state.selection.$from.index(0);
  return { blocks, block: blocks[Math.min(index, blocks.length - 1)] };
}

/** Folds, in order of preference: the list item around the caret, the unit at the caret, or the
 *  nearest earlier heading or less indented paragraph whose fold holds the caret. */
export const foldAtCaret: Command = (state, dispatch) => {
  const open = (unit: FoldUnit | undefined) => unit !== undefined && !isFolded(state, unit.pos);
  for (const pos of itemsAroundCaret(state)) {
    const unit = unitAt(state.doc, pos);
    if (open(unit)) return foldUnit(state, unit!, dispatch);
  }
  const { blocks, block } = caretBlock(state);
  if (!block) return false;
  const here = unitAt(state.doc, block.pos);
  if (open(here)) return foldUnit(state, here!, dispatch);
  const caretLevel = block.level ?? Number.POSITIVE_INFINITY;
  for (let index = block.index - 1; index >= 0; index--) {
    const earlier = blocks[index];
    const unit = unitAt(state.doc, earlier.pos);
    if (!unit || !open(unit) || unit.to < block.pos) continue;
    if (earlier.kind === "heading") return foldUnit(state, unit, dispatch);
    if (earlier.kind === "paragraph" && (earlier.level ?? 0) < caretLevel) return foldUnit(state, unit, dispatch);
  }
  return false;
};

/** Unfolds the folded list item around the caret, else the unit at the caret, else the nearest
 *  earlier folded unit. */
export const unfoldAtCaret: Command = (state, dispatch) => {
  const unfold = (pos: number) => {
    dispatch?.(state.tr.setMeta(foldPluginKey, { unfold: pos }));
    return true;
  };
  const item = itemsAroundCaret(state).find((pos) => isFolded(state, pos));
  if (item !== undefined) return unfold(item);
  const { block } = caretBlock(state);
  if (block && isFolded(state, block.pos)) return unfold(block.pos);
  const caret = state.selection.from;
  const earlier = foldedUnits(state)
    .filter((unit) => unit.pos < caret)
    .sort((a, b) => b.pos - a.pos)[0];
  return earlier ? unfold(earlier.pos) : false;
};
