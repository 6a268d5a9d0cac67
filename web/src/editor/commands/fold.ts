// Folding: which units of a body are folded, kept per open editor, carried through every change,
// and the commands that fold and unfold at the caret.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, TextSelection, type EditorState, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { foldKey, foldUnits, kItemTypes, topBlocks, type FoldUnit } from "./units";

/** A ProseMirror command. */
export type Command = (state: EditorState, dispatch?: (tr: Transaction) => void) => boolean;

/** The folded units of an open editor, by the position of each unit's node. */
export interface FoldState {
  folded: readonly number[];
  /** Units that became foldable with the last change, shown with a brief reveal. */
  fresh: readonly number[];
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

function caretInside(unit: FoldUnit, state: EditorState): boolean {
  const { from, to } = state.selection;
  return (from >= unit.from && from <= unit.to) || (to >= unit.from && to <= unit.to);
}

/** The plugin that keeps the fold state; `onChange` hears every change of the folded set. */
export function foldPlugin(onChange?: (state: EditorState) => void): Plugin<FoldState> {
  return new Plugin<FoldState>({
    key: foldPluginKey,
    state: {
      init: () => ({ folded: [], fresh: [] }),
      apply(tr, value, old, next) {
        let folded = value.folded;
        if (tr.docChanged) {
          folded = folded.flatMap((pos) => {
            const mapped = tr.mapping.mapResult(pos, 1);
            return mapped.deleted ? [] : [mapped.pos];
          });
        }
        const meta = tr.getMeta(foldPluginKey) as FoldMeta | undefined;
        if (meta && "fold" in meta) folded = [...folded, meta.fold];
        if (meta && "unfold" in meta) folded = folded.filter((pos) => pos !== meta.unfold);
        if (meta && "set" in meta) folded = meta.set;
        if (!tr.docChanged && !tr.selectionSet && !meta) return value;
        // A fold goes when its unit is gone or no longer foldable, or the caret went into it.
        const kept = [...new Set(folded)]
          .filter((pos) => {
            const unit = unitAt(next.doc, pos);
            return unit !== undefined && !caretInside(unit, next);
          })
          .sort((a, b) => a - b);
        const fresh = tr.docChanged ? freshUnits(tr, old.doc, next.doc) : [];
        const same = kept.length === value.folded.length && kept.every((pos, i) => pos === value.folded[i]);
        if (same && fresh.length === 0 && value.fresh.length === 0) return value;
        return { folded: same ? value.folded : kept, fresh };
      },
    },
    props: { decorations: foldDecorations },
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

// Every node wholly inside [from, to), without descending into nodes already taken.
function hiddenNodes(doc: PMNode, from: number, to: number): { pos: number; end: number }[] {
  const found: { pos: number; end: number }[] = [];
  doc.nodesBetween(from, to, (node, pos) => {
    if (pos >= from && pos + node.nodeSize <= to) {
      found.push({ pos, end: pos + node.nodeSize });
      return false;
    }
    return true;
  });
  return found;
}

function chevron(unitPos: number, fresh: boolean) {
  return (view: EditorView) => {
    const button = document.createElement("button");
    button.type = "button";
    button.className = fresh ? "tamble-fold-toggle tamble-fold-fresh" : "tamble-fold-toggle";
    button.contentEditable = "false";
    button.tabIndex = -1;
    const folded = isFolded(view.state, unitPos);
    button.setAttribute("aria-label", folded ? "Unfold" : "Fold");
    button.setAttribute("aria-expanded", folded ? "false" : "true");
    button.addEventListener("mousedown", (event) => {
      event.preventDefault();
      toggleFoldAt(unitPos)(view.state, view.dispatch);
    });
    return button;
  };
}

/** Chevrons on foldable units, and folded content hidden. */
function foldDecorations(state: EditorState): DecorationSet {
  const decorations: Decoration[] = [];
  const fresh = new Set(foldPluginKey.getState(state)?.fresh ?? []);
  for (const unit of cachedUnits(state.doc)) {
    const folded = isFolded(state, unit.pos);
    const isFresh = fresh.has(unit.pos);
    // Inside the unit's own line: the heading or paragraph, or a list item's first paragraph.
    const linePos = unit.kind === "list-item" ? unit.pos + 2 : unit.pos + 1;
    decorations.push(
      Decoration.widget(linePos, chevron(unit.pos, isFresh), {
        side: -1,
        key: `fold-${unit.pos}-${folded}-${isFresh}`,
        ignoreSelection: true,
      }),
    );
    if (!folded) continue;
    decorations.push(Decoration.node(unit.pos, unit.pos + unit.node.nodeSize, { class: "tamble-folded" }));
    for (const hidden of hiddenNodes(state.doc, unit.from, unit.to)) {
      decorations.push(Decoration.node(hidden.pos, hidden.end, { class: "tamble-fold-hidden" }));
    }
  }
  return DecorationSet.create(state.doc, decorations);
}
