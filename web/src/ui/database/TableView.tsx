import { useCallback, useLayoutEffect, useRef, useState } from "react";
import type { DatabaseViewAnswer, ViewColumn, ViewRow } from "../../engine/engine";
import { notify } from "../../platform/notifications";
import { PopupMenu } from "../PopupMenu";
import { CellEditor } from "./CellEditor";
import type { DatabaseActions } from "./DatabaseView";
import type { ViewRows } from "./view_rows";
import {
  cellText,
  columnsWith,
  isEditable,
  kDefaultColumnWidth,
  nextSort,
  resizedWidth,
  shownColumns,
  tableLines,
  visibleLines,
  type CellNames,
} from "./view_logic";

/** Pixels a line of the table takes; every line takes the same, so only those on screen are drawn. */
export const kLineHeight = 34;

/** The table: headers that sort, filter, hide and resize their columns, and the rows (under their
 * groups' headings) drawn only where the table is scrolled to, each cell edited in place. */
export function TableView({
  answer,
  rows,
  names,
  actions,
}: {
  answer: DatabaseViewAnswer;
  rows: ViewRows;
  names: CellNames;
  actions: DatabaseActions;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scroll, setScroll] = useState({ top: 0, height: 600 });
  const [editing, setEditing] = useState<{ rowId: string; columnId: string } | null>(null);
  // A width being dragged shows at once; it is stored when the drag ends.
  const [dragWidth, setDragWidth] = useState<{ id: string; width: number } | null>(null);
  const columns = shownColumns(answer);
  const lines = tableLines(answer.rowCount, answer.groups);
  const { first, last } = visibleLines(scroll.top, scroll.height, kLineHeight, lines.length);
  useLayoutEffect(() => {
    const element = scroller.current;
    if (element) setScroll({ top: element.scrollTop, height: element.clientHeight || 600 });
  }, []);
  // The rows on screen are read when they are not yet.
  const onScreen = lines.slice(first, last).flatMap((line) => (line.kind === "row" ? [line.position] : []));
  if (onScreen.length > 0) rows.ensure(Math.min(...onScreen), Math.max(...onScreen) + 1);
  const widthOf = (column: ViewColumn) =>
    dragWidth?.id === column.id ? dragWidth.width : (column.width ?? kDefaultColumnWidth);
  const totalWidth = columns.reduce((sum, column) => sum + widthOf(column), 0) + 44;
  const closeEditor = useCallback(() => setEditing(null), []);
  const sortOf = (columnId: string) => (answer.view.sort?.[0]?.by === columnId ? answer.view.sort[0].dir : null);

  const startResize = (column: ViewColumn, event: React.PointerEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const startX = event.clientX;
    let width = widthOf(column);
    const move = (moved: PointerEvent) => {
      width = resizedWidth(column, moved.clientX - startX);
      setDragWidth({ id: column.id, width });
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      void actions.changeView({ columns: columnsWith(answer, column.id, { width }) }).then(() => setDragWidth(null));
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div
      ref={scroller}
      className="db-table-scroller"
      data-testid="db-table"
      onScroll={(event) =>
        setScroll({ top: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight || 600 })
      }
    >
      <div className="db-table" style={{ width: totalWidth }} role="grid" aria-rowcount={answer.rowCount}>
        <div className="db-header" role="row">
          {columns.map((column) => (
            <div
              key={column.id}
              className="db-header-cell"
              role="columnheader"
              data-testid={`db-header-${column.id}`}
              style={{ width: widthOf(column) }}
              aria-sort={
                sortOf(column.id) === "asc" ? "ascending" : sortOf(column.id) === "desc" ? "descending" : "none"
              }
            >
              <button
                className="db-header-name"
                title="Sort by this column"
                onClick={() => void actions.changeView({ sort: nextSort(answer.view.sort, column.id) })}
              >
                {column.name}
                {sortOf(column.id) === "asc" ? " ↑" : sortOf(column.id) === "desc" ? " ↓" : ""}
              </button>
              <PopupMenu
                label={`${column.name} column`}
                testId={`db-column-menu-${column.id}`}
                items={[
                  {
                    label: "Sort ascending",
                    testId: "db-sort-asc",
                    run: () => void actions.changeView({ sort: [{ by: column.id, dir: "asc" }] }),
                  },
                  {
                    label: "Sort descending",
                    testId: "db-sort-desc",
                    run: () => void actions.changeView({ sort: [{ by: column.id, dir: "desc" }] }),
                  },
                  { label: "Filter…", testId: "db-filter-column", run: () => actions.addFilter(column.id) },
                  {
                    label: "Hide",
                    testId: "db-hide-column",
                    run: () => void actions.changeView({ columns: columnsWith(answer, column.id, { hidden: true }) }),
                  },
                ]}
              />
              <span
                className="db-resize"
                data-testid={`db-resize-${column.id}`}
                onPointerDown={(event) => startResize(column, event)}
              />
            </div>
          ))}
          <div className="db-header-cell db-add-column" style={{ width: 44 }}>
            {actions.columnPicker}
          </div>
        </div>
        <div className="db-body" style={{ height: lines.length * kLineHeight }}>
          {lines.slice(first, last).map((line, index) => {
            const top = (first + index) * kLineHeight;
            if (line.kind === "group") {
              const { group } = line;
              return (
                <div key={`group-${group.key ?? ""}`} className="db-group-line" style={{ top }} data-testid="db-group">
                  <span className="db-group-label">{group.label}</span>
                  <span className="db-group-count">{group.count}</span>
                  {answer.mayEdit && (
                    <button
                      className="icon-button"
                      aria-label={`New row in ${group.label}`}
                      onClick={() => void actions.newRow({ groupKey: group.key ?? "__none__" })}
                    >
                      +
                    </button>
                  )}
                </div>
              );
            }
            const row = rows.rowAt(line.position);
            if (!row) return <div key={`wait-${line.position}`} className="db-row db-row-waiting" style={{ top }} />;
            return (
              <TableRow
                key={row.id}
                row={row}
                top={top}
                columns={columns}
                widthOf={widthOf}
                names={names}
                editing={editing?.rowId === row.id ? editing.columnId : null}
                onEdit={(columnId) => setEditing({ rowId: row.id, columnId })}
                onClose={closeEditor}
                actions={actions}
              />
            );
          })}
        </div>
        {Object.keys(answer.calculations).length > 0 && (
          <div className="db-footer" role="row">
            {columns.map((column) => (
              <div key={column.id} className="db-footer-cell" style={{ width: widthOf(column) }}>
                {calculationText(answer.calculations[column.id])}
              </div>
            ))}
          </div>
        )}
      </div>
      {answer.rowCount === 0 && <p className="db-empty">No rows match.</p>}
    </div>
  );
}

function calculationText(result: DatabaseViewAnswer["calculations"][string] | undefined): string {
  if (!result || result.value === null || result.value === undefined) return "";
  const value =
    result.kind === "share"
      ? `${Math.round(Number(result.value) * 100)}%`
      : typeof result.value === "number"
        ? String(Math.round(result.value * 100) / 100)
        : String(result.value);
  return `${result.calc} ${value}`;
}

function TableRow({
  row,
  top,
  columns,
  widthOf,
  names,
  editing,
  onEdit,
  onClose,
  actions,
}: {
  row: ViewRow;
  top: number;
  columns: ViewColumn[];
  widthOf: (column: ViewColumn) => number;
  names: CellNames;
  editing: string | null;
  onEdit: (columnId: string) => void;
  onClose: () => void;
  actions: DatabaseActions;
}) {
  return (
    <div className="db-row" role="row" style={{ top }} data-testid="db-row" data-row-id={row.id}>
      {columns.map((column) => {
        const editable = actions.mayEdit && isEditable(column, row.kind);
        const value = column.id === "native:title" ? row.title : row.cells[column.id];
        const commit = (next: unknown) => {
          onClose();
          void actions.editCell(row.id, column.id, next);
        };
        return (
          <div
            key={column.id}
            role="gridcell"
            className={editable ? "db-cell editable" : "db-cell"}
            style={{ width: widthOf(column) }}
            data-testid={`db-cell-${column.id}`}
            onClick={() => {
              if (!editable || editing === column.id) return;
              // A checkbox of the person's own turns over at a click; the rest open an editor.
              if (column.type === "checkbox" && !column.native) commit(value === true ? null : true);
              else onEdit(column.id);
            }}
          >
            {editing === column.id ? (
              <CellEditor
                column={column}
                row={row}
                tags={names.tags}
                readDate={actions.readDate}
                onCommit={commit}
                onClose={onClose}
                onProblem={(problem) =>
                  notify({ kind: "error", title: problem, description: `${column.name} stays as it was.` })
                }
              />
            ) : column.type === "color" && typeof value === "string" ? (
              <span className="db-color" style={{ background: value }} />
            ) : (
              cellText(column, value, names) || (column.id === "native:title" ? "Untitled" : "")
            )}
            {column.id === "native:title" && row.kind !== "entry" && (
              <button
                className="icon-button db-open-row"
                aria-label={`Open ${row.title}`}
                onClick={(event) => {
                  event.stopPropagation();
                  actions.openRow(row);
                }}
              >
                ↗
              </button>
            )}
          </div>
        );
      })}
    </div>
  );
}
