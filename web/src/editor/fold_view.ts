// How folds show: a folded unit keeps its line with a turned chevron and its content hidden; a
// single chevron follows the pointer over foldable lines, and a line that just became foldable
// shows its chevron for a moment. Drawing chevrons only where needed keeps typing in long
// bodies as cheap as in short ones.
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type EditorState } from "@tiptap/pm/state";
import { Decoration, DecorationSet, type EditorView } from "@tiptap/pm/view";
import { foldPluginKey, foldedUnits, isFolded, toggleFoldAt, unitAt } from "./commands/fold";
import { kItemTypes, type FoldUnit } from "./commands/units";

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

/** Where a unit's own line starts: inside the heading or paragraph, or a list item's first line. */
function linePos(unit: { kind: FoldUnit["kind"]; pos: number }): number {
  return unit.kind === "list-item" ? unit.pos + 2 : unit.pos + 1;
}

function chevronButton(folded: boolean, fresh: boolean): HTMLButtonElement {
  const button = document.createElement("button");
  button.type = "button";
  button.className = `tamble-fold-toggle${folded ? " tamble-fold-closed" : ""}${fresh ? " tamble-fold-fresh" : ""}`;
  button.contentEditable = "false";
  button.tabIndex = -1;
  button.setAttribute("aria-label", folded ? "Unfold" : "Fold");
  button.setAttribute("aria-expanded", folded ? "false" : "true");
  return button;
}

// A chevron drawn inside a unit's line; it finds its unit from where it stands when pressed.
function lineChevron(kind: FoldUnit["kind"], folded: boolean, fresh: boolean) {
  return (view: EditorView, getPos: () => number | undefined) => {
    const button = chevronButton(folded, fresh);
    button.addEventListener("mousedown", (event) => {
      event.preventDefault();
      const pos = getPos();
      if (pos !== undefined) toggleFoldAt(pos - (kind === "list-item" ? 2 : 1))(view.state, view.dispatch);
    });
    return button;
  };
}

function buildDecorations(state: EditorState): DecorationSet {
  const decorations: Decoration[] = [];
  const widget = (unit: FoldUnit, folded: boolean, fresh: boolean) =>
    Decoration.widget(linePos(unit), lineChevron(unit.kind, folded, fresh), {
      side: -1,
      key: `fold-${unit.kind}-${folded}-${fresh}`,
      ignoreSelection: true,
    });
  for (const unit of foldedUnits(state)) {
    decorations.push(widget(unit, true, false));
    decorations.push(Decoration.node(unit.pos, unit.pos + unit.node.nodeSize, { class: "tamble-folded" }));
    for (const hidden of hiddenNodes(state.doc, unit.from, unit.to)) {
      decorations.push(Decoration.node(hidden.pos, hidden.end, { class: "tamble-fold-hidden" }));
    }
  }
  for (const pos of foldPluginKey.getState(state)?.fresh ?? []) {
    const unit = unitAt(state.doc, pos);
    if (unit && !isFolded(state, pos)) decorations.push(widget(unit, false, true));
  }
  return decorations.length > 0 ? DecorationSet.create(state.doc, decorations) : DecorationSet.empty;
}

// The foldable, unfolded unit whose own line is at `pos`: the list item around it, else the
// top-level heading or paragraph.
function unitOfLine(state: EditorState, pos: number): FoldUnit | undefined {
  const $pos = state.doc.resolve(pos);
  for (let depth = $pos.depth; depth > 0; depth--) {
    if (!kItemTypes.has($pos.node(depth).type.name)) continue;
    if ($pos.index(depth) !== 0) break;
    return unitAt(state.doc, $pos.before(depth));
  }
  return $pos.depth >= 1 ? unitAt(state.doc, $pos.before(1)) : undefined;
}

class HoverChevron {
  private readonly button = chevronButton(false, false);
  private unitPos: number | null = null;

  constructor(private readonly view: EditorView) {
    this.button.classList.add("tamble-fold-hover");
    this.button.style.display = "none";
    this.button.addEventListener("mousedown", (event) => {
      event.preventDefault();
      if (this.unitPos !== null) toggleFoldAt(this.unitPos)(this.view.state, this.view.dispatch);
      this.hide();
    });
    view.dom.addEventListener("mousemove", this.follow);
    view.dom.addEventListener("mouseleave", this.leave);
    view.dom.parentElement?.append(this.button);
  }

  private readonly follow = (event: MouseEvent) => {
    const found = this.view.posAtCoords({ left: event.clientX, top: event.clientY });
    const unit = found ? unitOfLine(this.view.state, found.pos) : undefined;
    if (!unit || isFolded(this.view.state, unit.pos)) return this.hide();
    if (unit.pos === this.unitPos) return;
    this.unitPos = unit.pos;
    this.button.classList.toggle("tamble-fold-item", unit.kind === "list-item" && unit.node.type.name === "listItem");
    this.button.classList.toggle("tamble-fold-task", unit.node.type.name === "taskItem");
    const line = this.view.coordsAtPos(linePos(unit));
    this.button.style.display = "block";
    const frame = (this.button.offsetParent ?? document.body).getBoundingClientRect();
    this.button.style.left = `${line.left - frame.left}px`;
    this.button.style.top = `${line.top - frame.top}px`;
  };

  private readonly leave = (event: MouseEvent) => {
    if (event.relatedTarget !== this.button) this.hide();
  };

  hide() {
    this.unitPos = null;
    this.button.style.display = "none";
  }

  destroy() {
    this.view.dom.removeEventListener("mousemove", this.follow);
    this.view.dom.removeEventListener("mouseleave", this.leave);
    this.button.remove();
  }
}

/** Draws the folds of the fold state. */
export function foldViewPlugin(): Plugin<DecorationSet> {
  const key = new PluginKey<DecorationSet>("tambleFoldView");
  return new Plugin<DecorationSet>({
    key,
    state: {
      init: (_config, state) => buildDecorations(state),
      apply: (tr, set, old, next) => {
        const before = foldPluginKey.getState(old);
        const after = foldPluginKey.getState(next);
        if (after === before && !tr.docChanged) return set;
        // While folds only move with typed text, the drawing moves with them.
        if (after?.mapped) return set.map(tr.mapping, tr.doc);
        return buildDecorations(next);
      },
    },
    props: {
      decorations: (state) => key.getState(state),
    },
    view: (view) => {
      const hover = new HoverChevron(view);
      return {
        // Edits move lines; the pointer's next move places the chevron again.
        update: (_view, previous) => {
          if (previous.doc !== view.state.doc) hover.hide();
        },
        destroy: () => hover.destroy(),
      };
    },
  });
}
