// The panel of one day beside the day view's grid, or beside every view while pinned (then of the
// day chosen in the view): every entry covering the day, whatever note it is in, untimed first,
// then by time; each opens its note.
import type { PageStore } from "../app/store";
import type { CalendarDayRecord } from "../engine/engine";
import { useCalendarRead } from "./calendar_frame";
import { EntryChip } from "./CalendarMonth";

export function CalendarDayPanel({
  store,
  date,
  pinned,
  onPin,
}: {
  store: PageStore;
  date: string;
  /** Whether the panel stays beside every view, and who is told when the person changes that. */
  pinned: boolean;
  onPin: (pinned: boolean) => void;
}) {
  const { answer, failure } = useCalendarRead<CalendarDayRecord[]>(store, date, () => store.calendarDays(date, date));
  const entries = answer?.[0]?.date === date ? answer[0].entries : [];
  const title = new Intl.DateTimeFormat(undefined, {
    weekday: "long",
    day: "numeric",
    month: "long",
    timeZone: "UTC",
  }).format(new Date(`${date}T12:00:00Z`));
  return (
    <aside className="calendar-day-panel" data-testid="calendar-day-panel" aria-label={title}>
      <div className="calendar-day-panel-head">
        <h2>{title}</h2>
        <button
          className={`icon-button${pinned ? " chosen" : ""}`}
          aria-pressed={pinned}
          data-testid="day-panel-pin"
          title={pinned ? "Unpin: show this panel in the day view only" : "Pin: keep this panel beside every view"}
          onClick={() => onPin(!pinned)}
        >
          📌
        </button>
      </div>
      {failure && <p role="alert">Couldn’t read this day: {failure}</p>}
      {answer && entries.length === 0 && <p className="calendar-day-empty">Nothing on this day.</p>}
      <ul>
        {entries.map((entry) => (
          <li key={entry.id}>
            <EntryChip store={store} entry={entry} />
            {entry.title !== entry.noteTitle && <span className="calendar-day-note">{entry.noteTitle}</span>}
          </li>
        ))}
      </ul>
    </aside>
  );
}
