// The calendar's month: the weeks of a month as rows of seven days from the week start, as the
// engine lays them out: each day with its entries and repeats, an entry of several days a bar across
// them in its lane. Today is
// marked; the arrows, "Today" and the keys Page Up and Page Down move between months; an entry
// opens its note. Clicking an empty part of a day makes an entry on it in a new note, which opens;
// dragging an entry to another day moves it there, its span kept.
import {
  useEffect,
  useRef,
  useState,
  type CSSProperties,
  type DragEvent as ReactDragEvent,
  type KeyboardEvent,
  type MouseEvent as ReactMouseEvent,
  type ReactNode,
} from "react";
import type { CalendarBar, CalendarEntry, CalendarWeek, TemplateRecord } from "../engine/engine";
import { usePageState, type PageState, type PageStore } from "../app/store";
import {
  addDays,
  CalendarHeader,
  dateColorStyle,
  daysBetween,
  kLaneHeight,
  kWeekdays,
  rememberCreation,
  useCalendarRead,
  useWheelZoom,
  weekdayOrder,
} from "./calendar_frame";
import { today } from "./CommitField";
import { isTimeNote } from "./note_tree";
import { draggedTemplate, kTemplateDragType, makeFromTemplate } from "./TemplateList";

/** "YYYY-MM" of a date text, moved by whole months. */
export function shiftMonth(month: string, by: number): string {
  const [year, number] = month.split("-").map(Number);
  const index = year * 12 + (number - 1) + by;
  return `${String(Math.floor(index / 12)).padStart(4, "0")}-${String((index % 12) + 1).padStart(2, "0")}`;
}

function monthTitle(month: string): string {
  const [year, number] = month.split("-").map(Number);
  return new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric", timeZone: "UTC" }).format(
    new Date(Date.UTC(year, number - 1, 1)),
  );
}

export const kEntryDragType = "application/x-tamble-calendar-entry";
/** How far below the top of what was dragged it was grabbed, in pixels. */
export const kGrabOffsetType = "application/x-tamble-grab-offset";

/**
 * What makes an element a place to drop a calendar entry or a template on: it is marked while one
 * is over it (`marked` is the day marked now); `onDrop` gets the entry and whether Alt was held,
 * `onTemplate` the template and the drop.
 */
export function entryDropTarget(
  day: string,
  marked: string | null,
  mark: (update: (shown: string | null) => string | null) => void,
  onDrop: (entry: CalendarEntry, altKey: boolean) => void,
  onTemplate: (template: TemplateRecord, event: ReactDragEvent<HTMLElement>) => void,
) {
  const carries = (types: readonly string[]) => types.includes(kEntryDragType) || types.includes(kTemplateDragType);
  return {
    onDragOver: (event: ReactDragEvent<HTMLElement>) => {
      if (!carries(event.dataTransfer.types)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect =
        event.altKey || event.dataTransfer.types.includes(kTemplateDragType) ? "copy" : "move";
      if (marked !== day) mark(() => day);
    },
    onDragLeave: () => mark((shown) => (shown === day ? null : shown)),
    onDrop: (event: ReactDragEvent<HTMLElement>) => {
      event.preventDefault();
      mark(() => null);
      const template = draggedTemplate(event.dataTransfer);
      if (template) return onTemplate(template, event);
      const dragged = event.dataTransfer.getData(kEntryDragType);
      if (dragged) onDrop(JSON.parse(dragged) as CalendarEntry, event.altKey);
    },
  };
}

/** Moves an entry to another day, its span kept. */
export async function moveEntry(store: PageStore, entry: CalendarEntry, to: string): Promise<void> {
  if (to === entry.date) return;
  await store.op("updateEntryDate", {
    entryId: entry.id,
    date: to,
    ...(entry.dateEnd ? { dateEnd: addDays(entry.dateEnd, daysBetween(entry.date, to)) } : {}),
  });
}

/**
 * Copies an entry, its body, task state and label with it, into its own note on another date (its
 * span kept) at the times given, else at its own.
 */
export async function copyEntry(
  store: PageStore,
  entry: CalendarEntry,
  to: string,
  times: { timeStart?: string; timeEnd?: string } = { timeStart: entry.timeStart, timeEnd: entry.timeEnd },
): Promise<void> {
  const made = await store.op("createEntry", {
    noteId: entry.noteId,
    sourceEntryId: entry.id,
    date: to,
    // A label that only says the old date gives way to the new date's.
    ...(entry.label && entry.label === entry.title ? { label: entry.label } : {}),
    ...(entry.dateEnd ? { dateEnd: addDays(entry.dateEnd, daysBetween(entry.date, to)) } : {}),
    ...(times.timeStart ? { timeStart: times.timeStart } : {}),
    ...(times.timeStart && times.timeEnd ? { timeEnd: times.timeEnd } : {}),
  });
  await rememberCreation(store, made, false);
}

/**
 * The note new calendar entries go into while the pen is on: the open note, unless it is a day,
 * week or month note or the note of everything, which hold no entries of their own.
 */
export function penNoteOf(state: PageState): string | null {
  const noteId = state.openNoteId;
  if (!state.calendarSettings.penActive || !noteId || isTimeNote(noteId)) return null;
  return noteId === state.engineState?.allNoteId ? null : noteId;
}

/**
 * Makes an entry on a date (at a time, when given): in the pen's note while the pen is on, which
 * the month view opens and the time grid does not, else in a new note, which opens.
 */
export async function createOnDay(
  store: PageStore,
  date: string,
  timeStart?: string,
  until?: { timeEnd: string; dateEnd?: string },
  opensPenNote = false,
): Promise<void> {
  const pen = penNoteOf(store.getState());
  if (pen) {
    const made = await store.op("createEntry", {
      noteId: pen,
      date,
      ...(timeStart ? { timeStart } : {}),
      ...(until ?? {}),
    });
    await rememberCreation(store, made, false);
    if (opensPenNote) await store.openNote(pen);
    return;
  }
  const note = await store.op("createNote", {});
  const noteId = typeof note?.noteId === "string" ? note.noteId : null;
  if (!noteId) return;
  const made = await store.op("createEntry", { noteId, date, ...(timeStart ? { timeStart } : {}), ...(until ?? {}) });
  await rememberCreation(store, made, true);
  await store.openNote(noteId);
}

/** Opens a repeat's note with the repeat's card in view, kept from now on so it can be written in. */
export async function openRepeat(store: PageStore, entry: CalendarEntry): Promise<void> {
  const made = await store.op("ensureOccurrence", { noteId: entry.noteId, date: entry.date });
  const entryId = typeof made?.entryId === "string" ? made.entryId : null;
  await store.openNote(entry.noteId, entryId);
}

// The room above the first lane of bars, below the day's number, in pixels.
const kBarsTop = 28;

export function EntryChip({
  store,
  entry,
  style,
  onPress,
}: {
  store: PageStore;
  entry: CalendarEntry;
  style?: CSSProperties;
  /** Given the press on the chip first; true when it took the press, which then neither drags nor opens. */
  onPress?: (event: ReactMouseEvent<HTMLButtonElement>) => boolean;
}) {
  const name = entry.title;
  // A repeat nobody wrote in is not stored anywhere yet: it stays where its rule puts it, and
  // opens with its card to write in.
  const movable = !entry.generated;
  const taken = useRef(false);
  return (
    <button
      className={`calendar-entry${entry.generated ? " repeat" : ""}${entry.dateEnd ? " span" : ""}`}
      data-testid="calendar-entry"
      style={style}
      draggable={movable}
      onMouseDown={(event) => {
        taken.current = movable && (onPress?.(event) ?? false);
      }}
      onDragStart={(event) => {
        if (taken.current) {
          event.preventDefault();
          return;
        }
        event.dataTransfer.setData(kEntryDragType, JSON.stringify(entry));
        event.dataTransfer.setData(
          kGrabOffsetType,
          String(event.clientY - event.currentTarget.getBoundingClientRect().top),
        );
        // Alt held when letting go copies instead.
        event.dataTransfer.effectAllowed = "copyMove";
      }}
      title={entry.title === entry.noteTitle ? entry.noteTitle : `${entry.title} — ${entry.noteTitle}`}
      onClick={() => {
        if (taken.current) {
          taken.current = false;
          return;
        }
        void (entry.generated ? openRepeat(store, entry) : store.openNote(entry.noteId));
      }}
    >
      {entry.timeStart && <span className="calendar-time">{entry.timeStart}</span>}
      <span className="calendar-name">{name}</span>
    </button>
  );
}

function barStyle(bar: CalendarBar): CSSProperties {
  const columns = bar.lastColumn - bar.firstColumn + 1;
  return {
    position: "absolute",
    top: kBarsTop + bar.lane * kLaneHeight,
    left: `calc(${(bar.firstColumn / 7) * 100}% + 3px)`,
    width: `calc(${(columns / 7) * 100}% - 6px)`,
  };
}

// How many entries a day's cell shows before "+N more", bars counted among them, at the rows'
// height before zooming.
const kShownPerCell = 5;
/** Pixels a week row of the month takes at least until it is zoomed, and how far it zooms. */
export const kDefaultMonthRowHeight = 96;
const kMinMonthRowHeight = 64;
const kMaxMonthRowHeight = 420;

/** The row height a zoom step gives, within its bounds. */
export function zoomedRowHeight(current: number, zoomIn: boolean): number {
  const next = Math.round(zoomIn ? current * 1.15 : current / 1.15);
  return Math.min(kMaxMonthRowHeight, Math.max(kMinMonthRowHeight, next));
}

/** How many entries fit a day's cell of a row so high. */
export function shownPerCell(rowHeight: number): number {
  return Math.max(1, Math.round((kShownPerCell * rowHeight) / kDefaultMonthRowHeight));
}

/**
 * A day's entries as far as they fit, and how many more there are; all of them once opened. The
 * engine sends them in the cell's order, as many as a cell shows, and counts the rest (`more`).
 */
function CellEntries({
  store,
  entries,
  more,
  room,
  open,
  onOpen,
}: {
  store: PageStore;
  entries: CalendarEntry[];
  more: number;
  room: number;
  open: boolean;
  onOpen: () => void;
}) {
  const total = entries.length + more;
  // "+N more" takes the place of one entry.
  const shown = open || total <= Math.max(room, 1) ? entries : entries.slice(0, Math.max(room - 1, 0));
  const hidden = total - shown.length;
  return (
    <>
      {shown.map((entry) => (
        <EntryChip key={entry.id} store={store} entry={entry} />
      ))}
      {hidden > 0 && (
        <button className="calendar-more" data-testid="calendar-more" onClick={onOpen}>
          +{hidden} more
        </button>
      )}
    </>
  );
}

export function CalendarMonth({
  store,
  switcher,
  initialMonth,
  onMonthChange,
  selectedDate,
  onSelectDate,
}: {
  store: PageStore;
  switcher?: ReactNode;
  /** The month shown at first ("YYYY-MM"); this month when not given. */
  initialMonth?: string;
  /** Hears of each month shown. */
  onMonthChange?: (month: string) => void;
  /** The day chosen by its number, and who hears of a choice. */
  selectedDate?: string;
  onSelectDate?: (date: string) => void;
}) {
  const [month, setMonth] = useState(() => initialMonth ?? today().slice(0, 7));
  useEffect(() => onMonthChange?.(month), [month, onMonthChange]);
  const [dropDay, setDropDay] = useState<string | null>(null);
  // The day whose cell shows all its entries, not only those that fit.
  const [openDay, setOpenDay] = useState<string | null>(null);
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  // Zoomed with Ctrl (or Cmd) and the wheel over the month; kept while the window is open.
  const [rowHeight, setRowHeight] = useState(() => store.calendarPlace.monthRowHeight ?? kDefaultMonthRowHeight);
  // Only what the cells show comes from the engine: a month of thousands of entries sends a few
  // hundred, and a day opened by "+N more" all of its own.
  const cellLimit = shownPerCell(rowHeight);
  const { answer, failure } = useCalendarRead(store, `${month}/${weekStartDay}/${cellLimit}/${openDay ?? ""}`, () =>
    store.calendarMonth(month, cellLimit, openDay ?? undefined),
  );
  useEffect(() => {
    store.calendarPlace = { ...store.calendarPlace, monthRowHeight: rowHeight };
  }, [store, rowHeight]);
  const gridRef = useRef<HTMLDivElement>(null);
  useWheelZoom(gridRef, (zoomIn) => setRowHeight((height) => zoomedRowHeight(height, zoomIn)));
  const weeks: CalendarWeek[] = answer?.weeks ?? [];

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "PageUp" || event.key === "PageDown") {
      event.preventDefault();
      setMonth((shown) => shiftMonth(shown, event.key === "PageUp" ? -1 : 1));
    }
  };
  const now = today();
  return (
    <section className="calendar" data-testid="calendar" tabIndex={-1} onKeyDown={onKeyDown}>
      <CalendarHeader
        title={monthTitle(month)}
        titleColor={answer?.color}
        unit="month"
        switcher={switcher}
        move={(by) => setMonth(by === 0 ? now.slice(0, 7) : shiftMonth(month, by))}
        failure={failure}
      />
      <div
        className="calendar-grid"
        role="grid"
        aria-label={monthTitle(month)}
        ref={gridRef}
        style={{ ["--month-row-height" as string]: `${rowHeight}px` }}
      >
        <div className="calendar-row calendar-weekdays" role="row">
          {weekdayOrder(weekStartDay).map((weekday) => (
            <div key={weekday} className="calendar-weekday" role="columnheader">
              {kWeekdays[weekday]}
            </div>
          ))}
        </div>
        {weeks.map((week, index) => (
          <div key={index} className="calendar-row" role="row">
            {week.days.map((date, column) =>
              date ? (
                <div
                  key={date}
                  className={`calendar-day${date === now ? " today" : ""}${dropDay === date ? " drop-target" : ""}`}
                  role="gridcell"
                  data-testid={`calendar-day-${date}`}
                  aria-current={date === now ? "date" : undefined}
                  title="Click to add an entry"
                  style={{ paddingTop: kBarsTop + kLaneHeight * (week.lanes[column] ?? 0) }}
                  onClick={(event) => {
                    if (event.target === event.currentTarget) void createOnDay(store, date, undefined, undefined, true);
                  }}
                  {...entryDropTarget(
                    date,
                    dropDay,
                    setDropDay,
                    (entry, altKey) => void (altKey ? copyEntry(store, entry, date) : moveEntry(store, entry, date)),
                    (template) => void makeFromTemplate(store, template, date),
                  )}
                >
                  <span
                    className={`calendar-day-number${date === selectedDate ? " selected" : ""}`}
                    data-testid={`calendar-day-number-${date}`}
                    title="Show this day"
                    onClick={() => onSelectDate?.(date)}
                    style={date === now ? undefined : dateColorStyle(week.dayColors?.[column])}
                  >
                    {Number(date.slice(8))}
                  </span>
                  <CellEntries
                    store={store}
                    entries={week.cells[column] ?? []}
                    more={week.more?.[column] ?? 0}
                    room={shownPerCell(rowHeight) - (week.lanes[column] ?? 0)}
                    open={openDay === date}
                    onOpen={() => setOpenDay(date)}
                  />
                </div>
              ) : (
                <div key={`empty-${column}`} className="calendar-day empty" role="gridcell" />
              ),
            )}
            {week.bars.map((bar) => (
              <EntryChip key={bar.id} store={store} entry={bar} style={barStyle(bar)} />
            ))}
          </div>
        ))}
      </div>
    </section>
  );
}
