// The calendar's month: a scrolling list of months, each its weeks as rows of seven days from the
// week start, as the engine lays them out: each day with its entries and repeats, an entry of
// several days a bar across them in its lane. Today is marked; the arrows, "Today" and the keys
// Page Up and Page Down go from month to month; an entry opens its note. Clicking an empty part of
// a day makes an entry on it in a new note, which opens; dragging an entry to another day moves it
// there, its span kept.
import {
  useEffect,
  useLayoutEffect,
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
  firstWeekday,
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

/**
 * A tile's drag begun with Ctrl (or Cmd) held, which keeps to the axis it first moved along: down
 * the grid it changes only the time, across it only the day. Null for any other drag.
 */
export let lockedDrag: { x: number; y: number; axis: "x" | "y" | null } | null = null;

/** The axis a drag has moved along once it has gone more than 4 pixels, else none yet. */
export function firstAxis(dx: number, dy: number): "x" | "y" | null {
  if (Math.hypot(dx, dy) <= 4) return null;
  return Math.abs(dx) > Math.abs(dy) ? "x" : "y";
}

/** Takes the locked drag once its drop has used it. */
export function endLockedDrag(): void {
  lockedDrag = null;
}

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
        lockedDrag = event.ctrlKey || event.metaKey ? { x: event.clientX, y: event.clientY, axis: null } : null;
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

// The height an entry takes in a day's cell, in pixels.
const kChipHeight = 20;
/** Pixels a week row of the month takes until it is zoomed, and how far it zooms. */
export const kDefaultMonthRowHeight = 120;
const kMinMonthRowHeight = 64;
const kMaxMonthRowHeight = 420;

/** The row height a zoom step gives, within its bounds. */
export function zoomedRowHeight(current: number, zoomIn: boolean): number {
  const next = Math.round(zoomIn ? current * 1.15 : current / 1.15);
  return Math.min(kMaxMonthRowHeight, Math.max(kMinMonthRowHeight, next));
}

/** How many entries fit a day's cell of a row so high, below its number. */
export function shownPerCell(rowHeight: number): number {
  return Math.max(1, Math.floor((rowHeight - kBarsTop - 6) / kChipHeight));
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

/** The months from `first`, `count` of them ("YYYY-MM"). */
export function monthsFrom(first: string, count: number): string[] {
  return Array.from({ length: count }, (_, index) => shiftMonth(first, index));
}

/** How many week rows a month takes with weeks from `weekStartDay`. */
export function monthRowCount(month: string, weekStartDay: number): number {
  const [year, number] = month.split("-").map(Number);
  const days = new Date(Date.UTC(year, number, 0)).getUTCDate();
  const lead = (new Date(Date.UTC(year, number - 1, 1)).getUTCDay() - firstWeekday(weekStartDay) + 7) % 7;
  return Math.ceil((lead + days) / 7);
}

// The height of a month's heading in the scrolling list, in pixels.
const kMonthHeading = 36;
// How many months the list holds before and after the month it opens on, how many it grows by
// when scrolled near either end, and how near (in rows) that is.
const kMonthsBefore = 12;
const kMonthsAfter = 15;
const kMonthsAdded = 6;
const kRowsFromEnd = 6;
// How long a month beside the one in view waits before it is read.
const kDeferredReadMs = 40;
// How long the list rests before the month at its top counts as the month shown.
const kSettleMs = 300;

/**
 * The calendar's month: a scrolling list of months, each a heading and its weeks, read from the
 * engine as they come near; the month at the top of the list is the one the title names. The
 * arrows, "Today" and Page Up and Down go from month to month.
 */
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
  /** Hears of the month shown once the list has rested on it. */
  onMonthChange?: (month: string) => void;
  /** The day chosen by its number, and who hears of a choice. */
  selectedDate?: string;
  onSelectDate?: (date: string) => void;
}) {
  const now = today();
  const [visible, setVisible] = useState(() => initialMonth ?? now.slice(0, 7));
  const [first, setFirst] = useState(() => shiftMonth(visible, -kMonthsBefore));
  const [count, setCount] = useState(kMonthsBefore + 1 + kMonthsAfter);
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  // Zoomed with Ctrl (or Cmd) and the wheel over the month; kept while the window is open.
  const [rowHeight, setRowHeight] = useState(() => store.calendarPlace.monthRowHeight ?? kDefaultMonthRowHeight);
  useEffect(() => {
    store.calendarPlace = { ...store.calendarPlace, monthRowHeight: rowHeight };
  }, [store, rowHeight]);
  const scroller = useRef<HTMLDivElement>(null);
  const months = monthsFrom(first, count);
  const offsets: number[] = [];
  let total = 0;
  for (const month of months) {
    offsets.push(total);
    total += kMonthHeading + monthRowCount(month, weekStartDay) * rowHeight;
  }
  const visibleIndex = Math.max(0, months.indexOf(visible));

  // The list scrolls to a month once it is laid out; months added above keep what shows in place.
  const scrollTarget = useRef<string | null>(visible);
  const shiftBy = useRef(0);
  // Weeks from another day give months other heights: the month at the top stays there.
  const laidOutFrom = useRef(weekStartDay);
  if (laidOutFrom.current !== weekStartDay) {
    laidOutFrom.current = weekStartDay;
    scrollTarget.current = visible;
  }
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    if (shiftBy.current !== 0) {
      element.scrollTop += shiftBy.current;
      shiftBy.current = 0;
    }
    if (scrollTarget.current) {
      const index = months.indexOf(scrollTarget.current);
      if (index >= 0) element.scrollTop = offsets[index];
      scrollTarget.current = null;
    }
  });

  // Zooming keeps the month at the top in its place.
  useWheelZoom(scroller, (zoomIn) => {
    scrollTarget.current = visible;
    setRowHeight((height) => zoomedRowHeight(height, zoomIn));
  });

  // The month shown counts once the list rests on it; the calendar, left before then, still comes
  // back on it.
  useEffect(() => {
    store.calendarPlace = { ...store.calendarPlace, month: visible };
    const timer = setTimeout(() => onMonthChange?.(visible), kSettleMs);
    return () => clearTimeout(timer);
  }, [store, visible, onMonthChange]);

  const onScroll = () => {
    const element = scroller.current;
    if (!element) return;
    const top = element.scrollTop;
    let index = 0;
    while (index + 1 < offsets.length && offsets[index + 1] <= top + 1) index++;
    if (months[index] !== visible) setVisible(months[index]);
    // Near either end the list grows by half a year on that side.
    if (top < kRowsFromEnd * rowHeight) {
      const added = monthsFrom(shiftMonth(first, -kMonthsAdded), kMonthsAdded);
      shiftBy.current = added.reduce(
        (height, month) => height + kMonthHeading + monthRowCount(month, weekStartDay) * rowHeight,
        0,
      );
      setFirst(shiftMonth(first, -kMonthsAdded));
      setCount(count + kMonthsAdded);
    } else if (top + element.clientHeight > total - kRowsFromEnd * rowHeight) {
      setCount(count + kMonthsAdded);
    }
  };

  // To a month from the arrows, Today or the keys: the list grows to hold it and scrolls there.
  const goTo = (month: string) => {
    if (month < first) {
      setCount(count + monthsBetween(month, first) + kMonthsAdded);
      setFirst(shiftMonth(month, -kMonthsAdded));
    } else if (month > shiftMonth(first, count - 1)) {
      setCount(monthsBetween(first, month) + 1 + kMonthsAdded);
    }
    scrollTarget.current = month;
    setVisible(month);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "PageUp" || event.key === "PageDown") {
      event.preventDefault();
      goTo(shiftMonth(visible, event.key === "PageUp" ? -1 : 1));
    }
  };
  // The months near the one at the top are drawn and read; the others keep their place empty.
  const viewport = scroller.current?.clientHeight ?? 0;
  const scrollTop = scroller.current?.scrollTop ?? 0;
  // On the way to a month the list is about to scroll to, only that month and its neighbours: the
  // ones around where the list still is are about to go.
  const jumping = scrollTarget.current !== null;
  const drawn = (index: number) =>
    Math.abs(index - visibleIndex) <= 1 ||
    (!jumping && offsets[index] < scrollTop + 2 * viewport && (offsets[index + 1] ?? total) > scrollTop - viewport);
  return (
    <section className="calendar" data-testid="calendar" tabIndex={-1} onKeyDown={onKeyDown}>
      <CalendarHeader
        title={monthTitle(visible)}
        unit="month"
        switcher={switcher}
        move={(by) => goTo(by === 0 ? now.slice(0, 7) : shiftMonth(visible, by))}
        failure={null}
        newEventDate={visible === now.slice(0, 7) ? now : `${visible}-01`}
      />
      <div className="calendar-grid month-list-frame">
        <div className="calendar-row calendar-weekdays" role="row">
          {weekdayOrder(weekStartDay).map((weekday) => (
            <div key={weekday} className="calendar-weekday" role="columnheader">
              {kWeekdays[weekday]}
            </div>
          ))}
        </div>
        <div
          className="month-list"
          data-testid="month-list"
          ref={scroller}
          onScroll={onScroll}
          style={{ ["--month-row-height" as string]: `${rowHeight}px` }}
        >
          <div style={{ position: "relative", height: total }}>
            {months.map((month, index) =>
              drawn(index) ? (
                <MonthBlock
                  key={month}
                  store={store}
                  month={month}
                  // The month at the top is read first; the others a moment after.
                  deferred={month !== visible}
                  top={offsets[index]}
                  rowHeight={rowHeight}
                  weekStartDay={weekStartDay}
                  selectedDate={selectedDate}
                  onSelectDate={onSelectDate}
                />
              ) : null,
            )}
          </div>
        </div>
      </div>
    </section>
  );
}

/** The whole months from one to another (negative when `to` is earlier). */
function monthsBetween(from: string, to: string): number {
  const index = (month: string) => Number(month.slice(0, 4)) * 12 + Number(month.slice(5, 7));
  return index(to) - index(from);
}

/** One month of the list: its heading and its weeks, as the engine lays them out. */
function MonthBlock({
  store,
  month,
  deferred,
  top,
  rowHeight,
  weekStartDay,
  selectedDate,
  onSelectDate,
}: {
  store: PageStore;
  month: string;
  /** Read a moment after it is drawn, so the month in view is answered first. */
  deferred: boolean;
  top: number;
  rowHeight: number;
  weekStartDay: number;
  selectedDate?: string;
  onSelectDate?: (date: string) => void;
}) {
  const [dropDay, setDropDay] = useState<string | null>(null);
  // The day whose cell shows all its entries, not only those that fit.
  const [openDay, setOpenDay] = useState<string | null>(null);
  // Only what the cells show comes from the engine: a month of thousands of entries sends a few
  // hundred, and a day opened by "+N more" all of its own.
  const cellLimit = shownPerCell(rowHeight);
  const [waited, setWaited] = useState(!deferred);
  useEffect(() => {
    if (waited) return;
    const timer = setTimeout(() => setWaited(true), kDeferredReadMs);
    return () => clearTimeout(timer);
  }, [waited]);
  const { answer, failure } = useCalendarRead(
    store,
    `${month}/${weekStartDay}/${cellLimit}/${openDay ?? ""}`,
    () => store.calendarMonth(month, cellLimit, openDay ?? undefined),
    waited || !deferred,
  );
  const weeks: CalendarWeek[] = answer?.month === month ? answer.weeks : [];
  const now = today();
  return (
    <div className="month-block" role="grid" aria-label={monthTitle(month)} style={{ top }}>
      <h2
        className="month-heading"
        data-testid={`month-heading-${month}`}
        title="With Ctrl: open the month's note"
        style={dateColorStyle(answer?.month === month ? answer.color : undefined)}
        onClick={(event) => {
          if (event.ctrlKey || event.metaKey) void store.openNote(`time-${month}`);
        }}
      >
        {monthTitle(month)}
      </h2>
      {failure && (
        <div className="page-failure" role="alert">
          Couldn’t read {monthTitle(month)}: {failure}
        </div>
      )}
      {weeks.map((week, index) => (
        <div key={index} className="calendar-row" role="row">
          {week.days.map((date, column) =>
            date ? (
              <div
                key={date}
                className={`calendar-day${date === now ? " today" : ""}${dropDay === date ? " drop-target" : ""}${
                  openDay === date ? " open" : ""
                }`}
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
                  title="Show this day (with Ctrl: open its note)"
                  onClick={(event) => {
                    if (event.ctrlKey || event.metaKey) void store.openNote(`time-${date}`);
                    else onSelectDate?.(date);
                  }}
                  style={date === now ? undefined : dateColorStyle(week.dayColors?.[column])}
                >
                  {Number(date.slice(8))}
                </span>
                <CellEntries
                  store={store}
                  entries={week.cells[column] ?? []}
                  more={week.more?.[column] ?? 0}
                  room={cellLimit - (week.lanes[column] ?? 0)}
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
  );
}
