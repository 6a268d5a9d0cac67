// The panel of one day beside the day view's grid: every entry covering the day, whatever note it
// is in, untimed first, then by time; each opens its note.
import type { PageStore } from "../app/store";
import type { CalendarDayRecord } from "../engine/engine";
import { useCalendarRead } from "./calendar_frame";
import { EntryChip } from "./CalendarMonth";

export function CalendarDayPanel({ store, date }: { store: PageStore; date: string }) {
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
      <h2>{title}</h2>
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
