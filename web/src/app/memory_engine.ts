// An engine in memory for the page's unit tests: a few notes, the queries the store makes, and a
// log of every request in the order it came.
import type {
  CalendarEntry,
  ColumnChoice,
  DatabaseViewAnswer,
  CalendarSettings,
  ChangeBatch,
  DocNode,
  Engine,
  EngineMethod,
  EngineRequests,
  EngineState,
  EventReading,
  NoteNode,
  NoteWithEntries,
  TemplateRecord,
} from "../engine/engine";
import { firstWeekday } from "../ui/calendar_frame";
import { kDefaultCalendarSettings } from "./store";

export const paragraph = (text: string): DocNode => ({
  type: "doc",
  content: [{ type: "paragraph", content: text ? [{ type: "text", text }] : [] }],
});

/** A month's weeks from Sunday, each seven dates ("YYYY-MM-DD") or null outside the month. */
function monthRows(month: string, weekStartDay: number): (string | null)[][] {
  const [year, number] = month.split("-").map(Number);
  const lastDay = new Date(Date.UTC(year, number, 0)).getUTCDate();
  const lead = (new Date(Date.UTC(year, number - 1, 1)).getUTCDay() - firstWeekday(weekStartDay) + 7) % 7;
  const rows = [];
  for (let start = 1 - lead; start <= lastDay; start += 7) {
    rows.push(
      Array.from({ length: 7 }, (_, column) => {
        const day = start + column;
        return day >= 1 && day <= lastDay ? `${month}-${String(day).padStart(2, "0")}` : null;
      }),
    );
  }
  return rows;
}

export class MemoryEngine implements Engine {
  readonly log: { method: EngineMethod; args: Record<string, unknown> }[] = [];
  private readonly handlers = new Set<(batch: ChangeBatch) => void>();
  state: EngineState = {
    vaults: [],
    firstRun: false,
    defaultVaultPath: "/home/someone/Documents/tamble",
    jotsNoteId: "note-jots",
    allNoteId: "note-all",
  };
  notes: Record<string, NoteWithEntries> = {
    a: {
      note: { id: "a", title: "Alpha", childIds: [], content: paragraph("alpha"), updatedAt: "t1" },
      entries: [{ id: "e1", noteId: "a", date: "2025-01-05", content: paragraph("one") }],
      handOrder: false,
    },
    b: { note: { id: "b", title: "Beta", childIds: [] }, entries: [], handOrder: false },
  };

  settings: Record<string, string | null> = {};
  calendar: CalendarSettings = { ...kDefaultCalendarSettings };
  templates: TemplateRecord[] = [];
  /** The colour every date of a month takes, as the engine gives date colours; none by default. */
  dateColor: string | null = null;
  /** What the engine reads in a typed line, by line; any other line reads as its own title. */
  readings: Record<string, EventReading> = {};
  /** Each note's database view, answered from `offset` for `limit` rows; none by default. */
  databaseViews: Record<string, DatabaseViewAnswer> = {};
  /** The columns any view can show. */
  databaseColumns: ColumnChoice[] = [];
  /** The tree to answer; by default every note at the top level. */
  tree: NoteNode[] | null = null;

  /** Every dated or undated entry as the calendar queries give it. */
  private calendarEntries(): CalendarEntry[] {
    const { picks, filterMode } = this.calendar;
    const shows = (noteId: string) => picks.length === 0 || picks.includes(noteId) === (filterMode === "in");
    return Object.values(this.notes)
      .filter(({ note }) => shows(note.id))
      .flatMap(({ note, entries }) =>
        entries.map((entry) => ({
          id: entry.id,
          noteId: entry.noteId,
          noteTitle: note.title,
          label: entry.label ?? "",
          title: entry.label || note.title,
          date: entry.date,
          dateEnd: entry.dateEnd,
          timeStart: entry.timeStart,
          timeEnd: entry.timeEnd,
          generated: Boolean(entry.generated),
        })),
      );
  }

  async request<M extends EngineMethod>(method: M, args: EngineRequests[M][0]): Promise<EngineRequests[M][1]> {
    this.log.push({ method, args: args as Record<string, unknown> });
    await Promise.resolve();
    const answer = (value: unknown) => value as EngineRequests[M][1];
    switch (method) {
      case "state":
        return answer(this.state);
      case "tree":
        return answer({
          notes: this.tree ?? Object.values(this.notes).map(({ note }) => ({ ...note, children: [] })),
        });
      case "tags":
        return answer({ tags: [{ id: "t1", name: "work" }] });
      case "properties":
        return answer({ properties: [] });
      case "note": {
        const found = this.notes[(args as { noteId: string }).noteId];
        if (!found) throw new Error("no such note");
        return answer(structuredClone(found));
      }
      case "op": {
        const { op, noteId, entryId, content } = args as {
          op: string;
          noteId?: string;
          entryId?: string;
          content?: DocNode;
        };
        if (op === "updateNoteContent" && noteId) this.notes[noteId].note.content = content;
        if (op === "ensureOccurrence") {
          const { date } = args as { date: string };
          return answer({ entryId: `${noteId}__recur__${date}` });
        }
        if (op === "createNote") {
          const id = `made-${Object.keys(this.notes).length}`;
          this.notes[id] = { note: { id, title: "Blank", childIds: [] }, entries: [], handOrder: false };
          return answer({ noteId: id });
        }
        if (op === "createEntry" && noteId) {
          const { date } = args as { date?: string };
          const id = `entry-${this.notes[noteId].entries.length}-${noteId}`;
          this.notes[noteId].entries.push({ id, noteId, date: date ?? "", content: "" });
          return answer({ entryId: id });
        }
        for (const { entries } of Object.values(this.notes)) {
          for (const entry of entries)
            if (op === "updateEntryContent" && entry.id === entryId && content) entry.content = content;
        }
        return answer({});
      }
      case "calendarWeek": {
        // Every timed entry a lone tile, the untimed ones in their row, no bars.
        const { start, days = 7, hourHeight = 64 } = args as { start: string; days?: number; hourHeight?: number };
        const minutes = (time: string) => Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));
        const grid = Array.from({ length: days }, (_, index) => {
          const date = new Date(Date.parse(`${start}T12:00:00Z`) + index * 86_400_000).toISOString().slice(0, 10);
          const onDay = this.calendarEntries().filter((entry) => entry.date === date && !entry.dateEnd);
          return {
            date,
            untimed: onDay.filter((entry) => !entry.timeStart),
            tiles: onDay
              .filter((entry) => entry.timeStart)
              .map((entry, index) => ({
                ...entry,
                top: (minutes(entry.timeStart!) * hourHeight) / 60,
                height: 28,
                left: 0,
                width: 90,
                z: index + 2,
              })),
          };
        });
        return answer({ start, days: grid, bars: [] });
      }
      case "calendarYear": {
        // Weeks from Sunday; a day's dots a grey of its own per entry on it, three at most.
        const { year } = args as { year: number };
        const all = this.calendarEntries();
        const months = Array.from({ length: 12 }, (_, index) => {
          const month = `${year}-${String(index + 1).padStart(2, "0")}`;
          const weeks = monthRows(month, this.calendar.weekStartDay).map((days) =>
            days.map((date) => {
              if (!date) return null;
              const count = all.filter((entry) => entry.date === date).length;
              return { date, dots: Array.from({ length: Math.min(3, count) }, (_, dot) => `#88888${dot}`) };
            }),
          );
          return { month, weeks };
        });
        return answer({ year, months });
      }
      case "calendar": {
        // Each day's entries, those covering it over several days included: untimed first, then by time.
        const { from, to } = args as { from: string; to: string };
        const days = [];
        for (let time = Date.parse(`${from}T12:00:00Z`); time <= Date.parse(`${to}T12:00:00Z`); time += 86_400_000) {
          const date = new Date(time).toISOString().slice(0, 10);
          const entries = this.calendarEntries()
            .filter((entry) => entry.date !== "" && entry.date <= date && date <= (entry.dateEnd ?? entry.date))
            .sort((a, b) => (a.timeStart ?? "").localeCompare(b.timeStart ?? "") || a.label.localeCompare(b.label));
          days.push({ date, entries });
        }
        return answer({ from, to, days });
      }
      case "calendarMonth": {
        // Weeks from Sunday; every entry of a single day in its cell, every longer one a bar in lane 0.
        const { month, cellLimit, fullDay } = args as { month: string; cellLimit?: number; fullDay?: string };
        const all = this.calendarEntries();
        const weeks = [];
        // In the cell's order: timed entries, timed tasks, untimed tasks, the other untimed; then by time.
        const kind = (entry: CalendarEntry) => (entry.timeStart ? (entry.isTask ? 1 : 0) : entry.isTask ? 2 : 3);
        const inOrder = (entries: CalendarEntry[]) =>
          [...entries].sort((a, b) => kind(a) - kind(b) || (a.timeStart ?? "").localeCompare(b.timeStart ?? ""));
        for (const days of monthRows(month, this.calendar.weekStartDay)) {
          const whole = days.map((date) =>
            date ? inOrder(all.filter((entry) => !entry.dateEnd && entry.date === date)) : [],
          );
          const cells = whole.map((entries, column) =>
            cellLimit === undefined || days[column] === fullDay ? entries : entries.slice(0, cellLimit),
          );
          const more = whole.map((entries, column) => entries.length - cells[column].length);
          const bars = all
            .filter(
              (entry) => entry.dateEnd && days.some((date) => date && entry.date <= date && date <= entry.dateEnd!),
            )
            .map((entry) => {
              const covered = days.map((date) => !!date && entry.date <= date && date <= entry.dateEnd!);
              return { ...entry, firstColumn: covered.indexOf(true), lastColumn: covered.lastIndexOf(true), lane: 0 };
            });
          const lanes = days.map((_, column) =>
            bars.some((bar) => bar.firstColumn <= column && column <= bar.lastColumn) ? 1 : 0,
          );
          weeks.push({ days, cells, more, bars, lanes, dayColors: days.map((date) => (date ? this.dateColor : null)) });
        }
        return answer({ month, weeks, color: this.dateColor });
      }
      case "databaseView": {
        const { noteId, offset = 0, limit = 2000 } = args as { noteId: string; offset?: number; limit?: number };
        const view = this.databaseViews[noteId];
        if (!view) throw new Error(`no note ${noteId}`);
        return answer({ ...structuredClone(view), offset, rows: view.rows.slice(offset, offset + limit) });
      }
      case "databaseColumns":
        return answer({ columns: this.databaseColumns });
      case "templates":
        return answer({ templates: this.templates });
      case "calendarSettings":
        return answer({ ...this.calendar });
      case "setCalendarSettings":
        this.calendar = { ...this.calendar, ...(args as Partial<CalendarSettings>) };
        return answer({ ...this.calendar });
      case "notesInRange": {
        const { from, to } = args as { from: string; to: string };
        const noteIds = Object.values(this.notes)
          .filter(({ entries }) =>
            entries.some((entry) => entry.date && entry.date <= to && (entry.dateEnd ?? entry.date) >= from),
          )
          .map(({ note }) => note.id);
        return answer({ noteIds });
      }
      case "parseEventText": {
        const { text } = args as { text: string };
        return answer(this.readings[text] ?? { spans: [], title: text.trim() });
      }
      case "getSetting":
        return answer({ value: this.settings[(args as { key: string }).key] ?? null });
      case "setSetting": {
        const { key, value } = args as { key: string; value: string | null };
        this.settings[key] = value;
        return answer({});
      }
      default:
        return answer({});
    }
  }

  onChanged(handler: (batch: ChangeBatch) => void): () => void {
    this.handlers.add(handler);
    return () => this.handlers.delete(handler);
  }

  emit(batch: Partial<ChangeBatch>): void {
    for (const handler of this.handlers) handler({ collections: [], noteIds: [], notifications: [], ...batch });
  }

  methodsSince(mark: number): string[] {
    return this.log.slice(mark).map(({ method, args }) => (method === "op" ? `op:${String(args.op)}` : method));
  }
}
