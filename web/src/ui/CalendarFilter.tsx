// The calendar's filter, beside the views: the notes picked, whether only they show ("In") or
// everything but them ("Out"), and the notes with entries in what the view shows, to pick from.
// A picked note takes the notes under it along. The engine keeps the picks on this device and
// every calendar query follows them.
import { usePageState, type PageStore } from "../app/store";
import { useCalendarRead } from "./calendar_frame";
import { findNote, shownColor } from "./note_tree";

/** The days a view shows, for the filter's "In view" list. */
export interface VisibleRange {
  from: string;
  to: string;
}

const monthName = (date: string) =>
  new Intl.DateTimeFormat(undefined, { month: "long", timeZone: "UTC" }).format(new Date(`${date}T12:00:00Z`));

/** "In December", or "In December and January" for a range across two months. */
export function inViewTitle(range: VisibleRange): string {
  const first = monthName(range.from);
  const last = monthName(range.to);
  return range.from.slice(0, 7) === range.to.slice(0, 7) ? `In ${first}` : `In ${first} and ${last}`;
}

/** The picks with one note picked or let go. */
export function togglePick(picks: readonly string[], noteId: string): string[] {
  return picks.includes(noteId) ? picks.filter((id) => id !== noteId) : [...picks, noteId];
}

export function CalendarFilter({ store, range }: { store: PageStore; range: VisibleRange }) {
  const { picks, filterMode } = usePageState(store, (state) => state.calendarSettings);
  const tree = usePageState(store, (state) => state.tree);
  const { answer: inView, failure } = useCalendarRead<string[]>(store, `${range.from}/${range.to}`, () =>
    store.notesInRange(range.from, range.to),
  );
  const change = (next: { picks?: string[]; filterMode?: "in" | "out" }) => void store.updateCalendarSettings(next);
  const titleOf = (noteId: string) => findNote(tree, noteId)?.title || "Untitled";
  const row = (noteId: string) => (
    <li key={noteId}>
      <label className="calendar-filter-note" data-testid={`calendar-filter-note-${noteId}`}>
        <input
          type="checkbox"
          checked={picks.includes(noteId)}
          onChange={() => change({ picks: togglePick(picks, noteId) })}
        />
        <i className="calendar-filter-dot" style={{ background: shownColor(tree, noteId) }} />
        {titleOf(noteId)}
      </label>
    </li>
  );
  const others = (inView ?? []).filter((noteId) => !picks.includes(noteId));
  return (
    <aside className="calendar-filter" data-testid="calendar-filter" aria-label="Filter">
      <h2>Filter</h2>
      <div className="calendar-filter-mode" role="group" aria-label="Filter mode">
        <span>Filter mode</span>
        {(["in", "out"] as const).map((mode) => (
          <button
            key={mode}
            className={filterMode === mode ? "chosen" : ""}
            aria-pressed={filterMode === mode}
            data-testid={`calendar-filter-${mode}`}
            onClick={() => change({ filterMode: mode })}
          >
            {mode === "in" ? "In" : "Out"}
          </button>
        ))}
        <button data-testid="calendar-filter-clear" disabled={picks.length === 0} onClick={() => change({ picks: [] })}>
          Clear
        </button>
      </div>
      <p className="calendar-filter-hint">
        {picks.length === 0
          ? "Pick notes to show only them, or to leave them out."
          : filterMode === "in"
            ? "Only the picked notes and the notes under them show."
            : "The picked notes and the notes under them are left out."}
      </p>
      {picks.length > 0 && (
        <>
          <h3>Picked</h3>
          <ul>{picks.map(row)}</ul>
        </>
      )}
      <h3>{inViewTitle(range)}</h3>
      {failure && <p role="alert">Couldn’t read the notes: {failure}</p>}
      {inView && others.length === 0 && <p className="calendar-filter-hint">No other notes have entries here.</p>}
      <ul>{others.map(row)}</ul>
    </aside>
  );
}
