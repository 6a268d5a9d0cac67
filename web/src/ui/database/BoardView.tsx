import { useRef, useState } from "react";
import type { DatabaseViewAnswer, ViewRow } from "../../engine/engine";
import type { DatabaseActions } from "./DatabaseView";
import type { ViewRows } from "./view_rows";
import { cellText, type CellNames } from "./view_logic";

/** A row as a card: its picture when it has one, its title and the view's card fields. */
export function RowCard({
  row,
  answer,
  names,
  pictureUrl,
  draggable,
  onDragStart,
}: {
  row: ViewRow;
  answer: DatabaseViewAnswer;
  names: CellNames;
  pictureUrl?: string | null;
  draggable?: boolean;
  onDragStart?: (event: React.DragEvent) => void;
}) {
  const fields = (answer.view.cards ?? ["native:date", "native:tags"])
    .filter((id) => id !== "native:title")
    .flatMap((id) => answer.columns.filter((column) => column.id === id))
    .map((column) => ({ column, text: cellText(column, row.cells[column.id], names) }))
    .filter(({ text }) => text !== "");
  return (
    <div className="db-card" data-testid="db-card" data-row-id={row.id} draggable={draggable} onDragStart={onDragStart}>
      {pictureUrl && <img className="db-card-picture" src={pictureUrl} alt="" loading="lazy" />}
      <div className="db-card-title">{row.title || "Untitled"}</div>
      {fields.map(({ column, text }) => (
        <div key={column.id} className="db-card-field">
          <span className="db-card-field-name">{column.name}</span> {text}
        </div>
      ))}
      {row.snippet && <div className="db-card-snippet">{row.snippet}</div>}
    </div>
  );
}

/** The board: a column for each group, its cards dragged from one to another to change the value
 * the view groups by. */
export function BoardView({
  answer,
  rows,
  names,
  actions,
  groupPicker,
}: {
  answer: DatabaseViewAnswer;
  rows: ViewRows;
  names: CellNames;
  actions: DatabaseActions;
  groupPicker: React.ReactNode;
}) {
  const dragged = useRef<{ rowId: string; from: string | null } | null>(null);
  const [over, setOver] = useState<string | null>(null);
  if (!answer.groups) {
    return (
      <div className="db-board-empty" data-testid="db-board-empty">
        <p>{answer.notice ?? "To view a board first choose a way to group items above."}</p>
        {groupPicker}
      </div>
    );
  }
  rows.ensure(0, answer.rowCount);
  const keyOf = (key: string | null) => key ?? "__none__";
  return (
    <div className="db-board" data-testid="db-board">
      {answer.groups.map((group) => (
        <section
          key={keyOf(group.key)}
          className={over === keyOf(group.key) ? "db-board-column drop-target" : "db-board-column"}
          data-testid="db-board-column"
          data-group-key={keyOf(group.key)}
          onDragOver={(event) => {
            if (!dragged.current) return;
            event.preventDefault();
            event.dataTransfer.dropEffect = "move";
            setOver(keyOf(group.key));
          }}
          onDragLeave={() => setOver(null)}
          onDrop={(event) => {
            event.preventDefault();
            setOver(null);
            const moving = dragged.current;
            dragged.current = null;
            if (moving) void actions.moveToGroup(moving.rowId, moving.from, group.key);
          }}
        >
          <header className="db-board-head">
            <span className="db-group-label">{group.label}</span>
            <span className="db-group-count">{group.count}</span>
          </header>
          {group.rows.map((position) => {
            const row = rows.rowAt(position);
            if (!row) return <div key={`wait-${position}`} className="db-card db-row-waiting" />;
            return (
              <RowCard
                key={row.id}
                row={row}
                answer={answer}
                names={names}
                draggable={actions.mayEdit}
                onDragStart={(event) => {
                  dragged.current = { rowId: row.id, from: group.key };
                  event.dataTransfer.setData("text/plain", row.title);
                  event.dataTransfer.effectAllowed = "move";
                }}
              />
            );
          })}
          {actions.mayEdit && (
            <button
              className="add-entry db-board-add"
              data-testid="db-board-add"
              onClick={() => void actions.newRow({ groupKey: keyOf(group.key) })}
            >
              + New
            </button>
          )}
        </section>
      ))}
    </div>
  );
}
