// A small list that floats by the caret: the slash menu, the suggestions and the block menu.
// Focus stays in the editor; the owner forwards the arrow keys, Enter, Tab and Escape.

/** The screen box of a document position, or null where it cannot be measured. */
export function caretRect(
  view: { coordsAtPos(pos: number): { left: number; top: number; bottom: number } },
  pos: number,
): DOMRect | null {
  try {
    const coords = view.coordsAtPos(pos);
    return new DOMRect(coords.left, coords.top, 0, coords.bottom - coords.top);
  } catch {
    return null;
  }
}

/** One row of a popup list. */
export interface PopupRow {
  id: string;
  label: string;
  /** A short note at the row's end (a shortcut, "Create"). */
  hint?: string;
  /** A colour dot before the label (a tag's colour). */
  colour?: string;
  /** The current choice, shown checked. */
  marked?: boolean;
}

export class PopupMenu {
  private readonly root: HTMLDivElement;
  private rows: PopupRow[] = [];
  private active = 0;

  constructor(
    private readonly choose: (row: PopupRow) => void,
    label: string,
    private readonly empty = "",
  ) {
    this.root = document.createElement("div");
    this.root.className = "tamble-popup";
    this.root.setAttribute("role", "listbox");
    this.root.setAttribute("aria-label", label);
    // Clicking a row must not take the focus (and so the selection) from the editor.
    this.root.addEventListener("mousedown", (event) => event.preventDefault());
    document.body.append(this.root);
  }

  /** Shows `rows` below `rect` (or above it when there is no room below). */
  show(rows: PopupRow[], rect: DOMRect | null) {
    this.rows = rows;
    this.active = Math.min(this.active, Math.max(0, rows.length - 1));
    this.render();
    if (rect) this.place(rect);
  }

  get visible(): boolean {
    return this.rows.length > 0 || this.empty !== "";
  }

  /** Handles a key while the list is open; true when the key was the list's. */
  onKeyDown(event: KeyboardEvent): boolean {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      if (this.rows.length === 0) return false;
      const step = event.key === "ArrowDown" ? 1 : -1;
      this.active = (this.active + step + this.rows.length) % this.rows.length;
      this.render();
      return true;
    }
    if (event.key === "Enter" || event.key === "Tab") {
      const row = this.rows[this.active];
      if (!row) return false;
      this.choose(row);
      return true;
    }
    return false;
  }

  destroy() {
    this.root.remove();
  }

  private render() {
    this.root.replaceChildren();
    if (this.rows.length === 0 && this.empty) {
      const note = document.createElement("div");
      note.className = "tamble-popup-empty";
      note.textContent = this.empty;
      this.root.append(note);
    }
    this.rows.forEach((row, index) => {
      const item = document.createElement("div");
      item.className = index === this.active ? "tamble-popup-row tamble-popup-active" : "tamble-popup-row";
      item.setAttribute("role", "option");
      item.setAttribute("aria-selected", index === this.active ? "true" : "false");
      if (row.colour) {
        const dot = document.createElement("span");
        dot.className = "tamble-popup-dot";
        dot.style.background = row.colour;
        item.append(dot);
      }
      const label = document.createElement("span");
      label.className = "tamble-popup-label";
      label.textContent = row.marked ? `✓ ${row.label}` : row.label;
      item.append(label);
      if (row.hint) {
        const hint = document.createElement("span");
        hint.className = "tamble-popup-hint";
        hint.textContent = row.hint;
        item.append(hint);
      }
      item.addEventListener("click", () => this.choose(row));
      item.addEventListener("mousemove", () => {
        if (this.active !== index) {
          this.active = index;
          this.render();
        }
      });
      this.root.append(item);
    });
    this.root.style.display = this.visible ? "block" : "none";
  }

  private place(rect: DOMRect) {
    const height = this.root.offsetHeight;
    const below = rect.bottom + 4;
    const top = below + height > window.innerHeight && rect.top - height - 4 > 0 ? rect.top - height - 4 : below;
    this.root.style.top = `${Math.round(top)}px`;
    this.root.style.left = `${Math.round(Math.min(rect.left, window.innerWidth - this.root.offsetWidth - 8))}px`;
  }
}
