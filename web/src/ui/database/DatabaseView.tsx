import { useEffect, useMemo, useState, type FormEvent, type ReactNode } from "react";
import { usePageState, type PageStore } from "../../app/store";
import type { ColumnChoice, DatabaseViewAnswer, FilterRule, ViewDef, ViewLayout, ViewRow } from "../../engine/engine";
import { notify } from "../../platform/notifications";
import { openVaultRoot, pictureUrl } from "../BodyEditor";
import { PopupMenu } from "../PopupMenu";
import { readDateText } from "../PropertyField";
import { NewPropertyType } from "../PropertySettings";
import { BoardView } from "./BoardView";
import { FilterBar } from "./FilterBar";
import { GalleryView } from "./GalleryView";
import { TableView } from "./TableView";
import { TimelineView } from "./TimelineView";
import { kRowBlock, useViewRows } from "./view_rows";
import { boardGroupings, columnsWith, drawnLayout, groupMove, kLayouts, timelinePlacings } from "./view_logic";
import "./database.css";

/** What the layouts ask of the view they show: its changes, edits and new rows, all through the
 * engine, and the pieces of the bar above they place themselves. */
export interface DatabaseActions {
  mayEdit: boolean;
  changeView: (patch: Partial<ViewDef> | Record<string, unknown>) => Promise<void>;
  editCell: (rowId: string, columnId: string, value: unknown) => Promise<void>;
  newRow: (where?: { groupKey?: string; belowRowId?: string; date?: string }) => Promise<void>;
  moveToGroup: (rowId: string, from: string | null, to: string | null) => Promise<void>;
  addFilter: (columnId: string) => void;
  openRow: (row: ViewRow) => void;
  readDate: (text: string) => Promise<string | null>;
  columnPicker: ReactNode;
}

/** The picker of how a note is shown: as itself, or as one of the database layouts. */
export function LayoutPicker({ layout, onPick }: { layout: ViewLayout; onPick: (layout: ViewLayout) => void }) {
  const shown = drawnLayout(layout);
  return (
    <div className="db-layouts" role="radiogroup" aria-label="Show as" data-testid="layout-picker">
      {kLayouts.map((item) => (
        <button
          key={item.layout}
          role="radio"
          aria-checked={shown === item.layout}
          className={shown === item.layout ? "db-layout selected" : "db-layout"}
          data-testid={`layout-${item.layout}`}
          onClick={() => shown !== item.layout && onPick(item.layout)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}

/** Writes a view change to the note; the note's answer and the view are read again after it. */
export async function changeNoteView(store: PageStore, noteId: string, patch: Record<string, unknown>): Promise<void> {
  await store.op("changeNoteView", { noteId, view: patch });
}

/** A note shown as a database: the bar of search, filters, sorting and grouping, then the layout. */
export function DatabaseView({ store, noteId, layout }: { store: PageStore; noteId: string; layout: ViewLayout }) {
  const [search, setSearch] = useState("");
  const [typed, setTyped] = useState("");
  // Typing in the search waits for a pause before the view is asked again.
  useEffect(() => {
    const timer = setTimeout(() => setSearch(typed.trim()), 200);
    return () => clearTimeout(timer);
  }, [typed]);
  const drawn = drawnLayout(layout);
  const rows = useViewRows(store, noteId, search, drawn === "table" ? kRowBlock : 2000);
  const tags = usePageState(store, (state) => state.tags);
  const tree = usePageState(store, (state) => state.tree);
  const properties = usePageState(store, (state) => state.properties);
  const vaultRoot = usePageState(store, openVaultRoot);
  const names = useMemo(() => ({ tags, tree }), [tags, tree]);
  const [catalogue, setCatalogue] = useState<ColumnChoice[]>([]);
  const [newFilter, setNewFilter] = useState<string | null>(null);
  useEffect(() => {
    store
      .engineRequest("databaseColumns", {})
      .then((answer) => setCatalogue(answer.columns))
      .catch((error: unknown) => console.warn("[database] couldn’t read the columns:", error));
  }, [store, properties]);
  const answer = rows.answer;
  if (!answer) {
    return rows.failure ? (
      <p className="db-empty">Couldn’t show this view: {rows.failure}</p>
    ) : (
      <div className="db-empty">…</div>
    );
  }
  const changeView = (patch: Record<string, unknown>) => changeNoteView(store, noteId, patch);
  const actions: DatabaseActions = {
    mayEdit: answer.mayEdit,
    changeView,
    editCell: async (rowId, columnId, value) => {
      await store.op("editCells", { edits: [{ rowId, columnId, value }] });
    },
    newRow: async (where = {}) => {
      await store.op("createViewRow", { noteId, ...where });
    },
    moveToGroup: async (rowId, from, to) => {
      const move = groupMove(noteId, rowId, from, to);
      if (move) await store.op("moveRowToGroup", move);
    },
    addFilter: (columnId) => setNewFilter(columnId),
    openRow: (row) => {
      if (row.kind === "note") void store.openNote(row.recordId);
    },
    readDate: (text) => readDateText(store, text),
    columnPicker: <ColumnPicker store={store} answer={answer} catalogue={catalogue} changeView={changeView} />,
  };
  const groupChoices =
    drawn === "board"
      ? boardGroupings(properties)
      : catalogue.filter((column) => column.id !== "native:title" && column.id !== "native:content");
  const groupPicker = (
    <label className="db-bar-field">
      Group by{" "}
      <select
        className="plain-select"
        data-testid="db-group-by"
        value={answer.view.group?.by ?? ""}
        onChange={(event) => void changeView({ group: event.target.value ? { by: event.target.value } : null })}
      >
        <option value="">{drawn === "board" ? "Choose…" : "Nothing"}</option>
        {groupChoices.map((column) => (
          <option key={column.id} value={column.id}>
            {column.name}
          </option>
        ))}
      </select>
    </label>
  );
  const undo = async () => {
    const outcome = await store.op("undoCellEdits");
    if (!outcome) return;
    const skipped = Array.isArray(outcome.skipped) ? outcome.skipped.length : 0;
    notify({
      kind: "info",
      title: outcome.restored ? `${String(outcome.restored)} cell(s) put back` : "Nothing to undo",
      ...(skipped > 0 ? { description: `${skipped} changed since and left as they are.` } : {}),
    });
  };
  return (
    <section className="database" data-testid="database" data-layout={drawn}>
      <div className="db-bar">
        <input
          className="db-search"
          data-testid="db-search"
          aria-label="Search this view"
          placeholder="Search"
          value={typed}
          onChange={(event) => setTyped(event.target.value)}
        />
        <FilterBar
          answer={answer}
          catalogue={catalogue}
          properties={properties}
          tags={tags}
          adding={newFilter}
          onAdded={() => setNewFilter(null)}
          onChange={(filter: FilterRule[]) => void changeView({ filter: filter.length > 0 ? filter : null })}
        />
        {drawn !== "board" && groupPicker}
        {drawn === "board" && answer.groups && groupPicker}
        {drawn === "timeline" && (
          <label className="db-bar-field">
            Place by{" "}
            <select
              className="plain-select"
              data-testid="db-place-by"
              value={answer.view.placeBy ?? "native:date"}
              onChange={(event) => void changeView({ placeBy: event.target.value })}
            >
              {timelinePlacings(properties).map((column) => (
                <option key={column.id} value={column.id}>
                  {column.name}
                </option>
              ))}
            </select>
          </label>
        )}
        {answer.view.sort && answer.view.sort.length > 0 && (
          <button
            className="plain-button db-chip"
            data-testid="db-clear-sort"
            onClick={() => void changeView({ sort: null })}
          >
            Sorted by{" "}
            {catalogue.find((column) => column.id === answer.view.sort![0].by)?.name ?? answer.view.sort[0].by}{" "}
            {answer.view.sort[0].dir === "asc" ? "↑" : "↓"} ×
          </button>
        )}
        <span className="db-count" data-testid="db-count">
          {answer.rowCount === 1 ? "1 row" : `${answer.rowCount} rows`}
        </span>
        <PopupMenu
          label="More"
          testId="db-more"
          items={[
            { label: "Undo the last cell edit", testId: "db-undo-cells", run: () => void undo() },
            ...(["small", "medium", "large"] as const).map((size) => ({
              label: `Cards ${size}`,
              checked: (answer.view.cardSize ?? "medium") === size,
              run: () => void changeView({ cardSize: size }),
            })),
          ]}
        />
        {answer.mayEdit && (
          <button
            className="primary-button"
            data-testid="db-new-row"
            onClick={() =>
              void actions.newRow(drawn === "timeline" ? { date: new Date().toLocaleDateString("sv") } : {})
            }
          >
            {drawn === "timeline" ? "New entry today" : "New row"}
          </button>
        )}
      </div>
      {drawn === "table" && <TableView answer={answer} rows={rows} names={names} actions={actions} />}
      {drawn === "board" && (
        <BoardView answer={answer} rows={rows} names={names} actions={actions} groupPicker={groupPicker} />
      )}
      {drawn === "gallery" && (
        <GalleryView answer={answer} rows={rows} names={names} pictureUrl={(path) => pictureUrl(path, vaultRoot)} />
      )}
      {drawn === "timeline" && <TimelineView answer={answer} rows={rows} />}
      {answer.rowCount > 2000 && drawn !== "table" && (
        <p className="settings-hint">The first 2000 of {answer.rowCount} rows show here; the table shows them all.</p>
      )}
    </section>
  );
}

/** The "+" at the end of the table's headers: a column not shown yet, or a new property. */
function ColumnPicker({
  store,
  answer,
  catalogue,
  changeView,
}: {
  store: PageStore;
  answer: DatabaseViewAnswer;
  catalogue: ColumnChoice[];
  changeView: (patch: Record<string, unknown>) => Promise<void>;
}) {
  const [making, setMaking] = useState(false);
  const [name, setName] = useState("");
  const [type, setType] = useState("text");
  const shown = new Set(answer.columns.filter((column) => !column.hidden).map((column) => column.id));
  const show = (id: string) => void changeView({ columns: columnsWith(answer, id, { hidden: false }) });
  const make = async (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return;
    const made = await store.op("createPropertyDef", { name: name.trim(), type });
    if (typeof made?.propertyId !== "string") return;
    setMaking(false);
    setName("");
    await changeView({ columns: columnsWith(answer, made.propertyId, {}) });
  };
  return (
    <>
      <PopupMenu
        label="Add a column"
        testId="db-add-column"
        items={[
          { label: "New property…", testId: "db-new-property", run: () => setMaking(true) },
          ...catalogue
            .filter((column) => !shown.has(column.id))
            .map((column) => ({ label: column.name, testId: `db-show-${column.id}`, run: () => show(column.id) })),
        ]}
      />
      {making && (
        <form className="db-new-property" data-testid="db-new-property-form" onSubmit={(event) => void make(event)}>
          <input
            autoFocus
            data-testid="db-new-property-name"
            aria-label="New property’s name"
            placeholder="Property name"
            value={name}
            onChange={(event) => setName(event.target.value)}
            onKeyDown={(event) => event.key === "Escape" && setMaking(false)}
          />
          <NewPropertyType testId="db-new-property-type" value={type} onChange={setType} />
          <button className="primary-button" type="submit" data-testid="db-new-property-add">
            Add
          </button>
          <button className="plain-button" type="button" onClick={() => setMaking(false)}>
            Cancel
          </button>
        </form>
      )}
    </>
  );
}
