import { useEffect, useRef, useState } from "react";
import type { TagRecord, ViewColumn, ViewRow } from "../../engine/engine";
import { ColorChoice } from "../ColorChoice";
import { numberOptionsOf, showNumber } from "../number_entry";
import { choicesOf } from "../PropertyField";
import { typedCellValue } from "./view_logic";

/** The task state a done cell shows: not a task (no cell), a task (false) or done (true). */
export function taskState(value: unknown): "none" | "task" | "done" {
  return value === true ? "done" : value === false ? "task" : "none";
}

/** A cell being edited in place, as its column's type asks: typed text, a choice, several choices,
 * a colour or a task state. `onCommit` gets the new value in the engine's edit form; `onClose`
 * ends editing without one. */
export function CellEditor({
  column,
  row,
  tags,
  readDate,
  onCommit,
  onClose,
  onProblem,
}: {
  column: ViewColumn;
  row: ViewRow;
  tags: readonly TagRecord[];
  readDate: (text: string) => Promise<string | null>;
  onCommit: (value: unknown) => void;
  onClose: () => void;
  onProblem: (problem: string) => void;
}) {
  const value = row.cells[column.id];
  const root = useRef<HTMLDivElement>(null);
  // Lists of choices stay open while they are ticked and close on a click elsewhere.
  useEffect(() => {
    const away = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) onClose();
    };
    document.addEventListener("mousedown", away);
    return () => document.removeEventListener("mousedown", away);
  }, [onClose]);
  const testId = `cell-editor-${column.id}`;
  if (column.id === "native:done") {
    return (
      <div ref={root} className="cell-editor">
        <select
          autoFocus
          data-testid={testId}
          value={taskState(value)}
          onChange={(event) => onCommit(event.target.value)}
          onKeyDown={(event) => event.key === "Escape" && onClose()}
        >
          <option value="none">Not a task</option>
          <option value="task">Task</option>
          <option value="done">Completed task</option>
        </select>
      </div>
    );
  }
  if (column.type === "select") {
    return (
      <div ref={root} className="cell-editor">
        <select
          autoFocus
          data-testid={testId}
          value={typeof value === "string" ? value : ""}
          onChange={(event) => onCommit(event.target.value || null)}
          onKeyDown={(event) => event.key === "Escape" && onClose()}
        >
          <option value="">—</option>
          {(column.def ? choicesOf(column.def) : []).map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.name}
            </option>
          ))}
        </select>
      </div>
    );
  }
  if (column.type === "multi_select" || column.type === "tags") {
    const picked = Array.isArray(value) ? (value as string[]) : [];
    const options =
      column.type === "tags"
        ? tags.map((tag) => ({ id: tag.id, name: `#${tag.name}` }))
        : column.def
          ? choicesOf(column.def)
          : [];
    return (
      <div ref={root} className="cell-editor cell-choices" data-testid={testId}>
        {options.length === 0 && <span className="settings-hint">Nothing to choose yet.</span>}
        {options.map((option) => (
          <label key={option.id} className="multi-select-choice">
            <input
              type="checkbox"
              checked={picked.includes(option.id)}
              onChange={(event) => {
                const next = event.target.checked ? [...picked, option.id] : picked.filter((id) => id !== option.id);
                onCommit(next.length > 0 || column.type === "tags" ? next : null);
              }}
            />
            {option.name}
          </label>
        ))}
      </div>
    );
  }
  if (column.type === "color") {
    return (
      <div ref={root} className="cell-editor cell-choices">
        <ColorChoice
          value={typeof value === "string" ? value : undefined}
          testId={testId}
          onChange={(color) => onCommit(color || null)}
        />
      </div>
    );
  }
  return (
    <div ref={root} className="cell-editor">
      <TypedCell
        column={column}
        row={row}
        readDate={readDate}
        onCommit={onCommit}
        onClose={onClose}
        onProblem={onProblem}
      />
    </div>
  );
}

// A cell typed into: Enter or leaving the field keeps the text, Escape leaves it as it was.
function TypedCell({
  column,
  row,
  readDate,
  onCommit,
  onClose,
  onProblem,
}: {
  column: ViewColumn;
  row: ViewRow;
  readDate: (text: string) => Promise<string | null>;
  onCommit: (value: unknown) => void;
  onClose: () => void;
  onProblem: (problem: string) => void;
}) {
  const start = column.id === "native:title" ? row.title : editText(column, row.cells[column.id]);
  const [text, setText] = useState(start);
  const done = useRef(false);
  const commit = async () => {
    if (done.current) return;
    done.current = true;
    if (text === start) return onClose();
    const typed = await typedCellValue(column, text, readDate);
    if ("problem" in typed) {
      onProblem(typed.problem);
      onClose();
    } else onCommit(typed.value);
  };
  return (
    <input
      autoFocus
      data-testid={`cell-editor-${column.id}`}
      aria-label={column.name}
      value={text}
      placeholder={column.type === "date" ? "tomorrow, mar 3, 2025-03-03" : column.type === "time" ? "9:30-10:15" : ""}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => void commit()}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          void commit();
        } else if (event.key === "Escape") {
          done.current = true;
          onClose();
        }
      }}
    />
  );
}

// The text a typed cell starts from: its value as typed, a number as it shows, a span's dates with
// a dash between.
function editText(column: ViewColumn, value: unknown): string {
  if (value === undefined || value === null) return "";
  if (typeof value === "number") return showNumber(value, numberOptionsOf(column.def?.options));
  if (typeof value === "string")
    return value.includes("/") && /^\d{4}-/.test(value) ? value.replace("/", " - ") : value;
  return String(value);
}
