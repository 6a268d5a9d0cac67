// The calendar's week and day: seven days from the week start, or two days from the day chosen, as columns
// of a 24-hour grid, each
// timed entry a tile where the engine lays it out (entries at the same time side by side), the
// untimed ones in a row above, entries of several days as bars across their days. The grid opens at
// 8 o'clock. Clicking an empty spot of a day makes an entry there at the minute clicked, rounded to
// 15 minutes, in a new note, which opens.
import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import type { CalendarEntry, CalendarTimeGrid } from "../engine/engine";
import { usePageState, type PageStore } from "../app/store";
import {
  addDays,
  CalendarHeader,
  dateColorStyle,
  firstWeekday,
  kLaneHeight,
  kWeekdays,
  useCalendarRead,
  useWheelZoom,
} from "./calendar_frame";
import {
  copyEntry,
  createOnDay,
  EntryChip,
  endLockedDrag,
  entryDropTarget,
  firstAxis,
  kEntryDragType,
  kGrabOffsetType,
  lockedDrag,
  moveEntry,
} from "./CalendarMonth";
import { today } from "./CommitField";
import { draggedTemplate, kTemplateDragType, makeFromTemplate } from "./TemplateList";

/** Pixels an hour of the grid takes until it is zoomed. */
export const kDefaultHourHeight = 64;
// How far the grid zooms: out until the whole day fits (but not below 32 pixels an hour), in to 200.
const kMinHourHeight = 32;
const kMaxHourHeight = 200;

/** The hour height a zoom step gives, within its bounds; `fitting` is the height at which the day fills the view. */
export function zoomedHourHeight(current: number, zoomIn: boolean, fitting: number): number {
  const next = Math.round(zoomIn ? current * 1.15 : current / 1.15);
  return Math.min(kMaxHourHeight, Math.max(kMinHourHeight, Math.ceil(fitting), next));
}

/** The first day of the week holding a date: the Sunday on or before it, or the Monday or Saturday. */
export function weekStartOf(date: string, weekStartDay = 0): string {
  const weekday = new Date(`${date}T12:00:00Z`).getUTCDay();
  return addDays(date, -((weekday - firstWeekday(weekStartDay) + 7) % 7));
}

/** The time of a spot `offset` pixels down the grid, rounded to 15 minutes ("HH:MM", at most 23:45). */
export function timeAt(offset: number, hourHeight = kDefaultHourHeight): string {
  const minutes = Math.min(23 * 60 + 45, Math.max(0, Math.round(((offset / hourHeight) * 60) / 15) * 15));
  return `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;
}

const minutesOf = (time: string) => Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));
const timeOf = (minutes: number) =>
  `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;

/**
 * The times an entry dropped on the grid takes when its top lands `offset` pixels down: the start
 * there, rounded to 15 minutes, and the end keeping its length (an entry without times gets 30
 * minutes, starting at 23:30 at the latest); within the day.
 */
export function droppedTimes(
  entry: CalendarEntry,
  offset: number,
  hourHeight = kDefaultHourHeight,
): { timeStart: string; timeEnd?: string } {
  if (!entry.timeStart) {
    const start = Math.min(minutesOf(timeAt(offset, hourHeight)), 23 * 60 + 30);
    return { timeStart: timeOf(start), timeEnd: timeOf(Math.min(start + 30, 23 * 60 + 59)) };
  }
  const length = entry.timeEnd ? minutesOf(entry.timeEnd) - minutesOf(entry.timeStart) : 0;
  let start = minutesOf(timeAt(offset, hourHeight));
  if (length > 0) start = Math.min(start, 23 * 60 + 59 - length);
  return length > 0
    ? { timeStart: timeOf(start), timeEnd: timeOf(start + length) }
    : { timeStart: timeOf(start), ...(entry.timeEnd ? { timeEnd: timeOf(start) } : {}) };
}

/** Hands the pointer's moves to `onMove` until the button is let go, then calls `onRelease`. */
function followPointer(onMove: (move: globalThis.MouseEvent) => void, onRelease: () => void): void {
  const release = () => {
    window.removeEventListener("mousemove", onMove);
    window.removeEventListener("mouseup", release);
    onRelease();
  };
  window.addEventListener("mousemove", onMove);
  window.addEventListener("mouseup", release);
}

/** A point of the grid: a day and a minute of it. */
interface GridPoint {
  date: string;
  minute: number;
}

/** The minute a spot `offset` pixels down the grid stands at, not rounded, within the day. */
export function minuteAt(offset: number, hourHeight = kDefaultHourHeight): number {
  return Math.min(23 * 60 + 59, Math.max(0, Math.round((offset / hourHeight) * 60)));
}

/**
 * The entry a drag over the grid makes: from the earlier of the two points to the later, its end on
 * another day when the drag crossed days.
 */
export function sweptEntry(
  pressed: GridPoint,
  released: GridPoint,
): { date: string; timeStart: string; timeEnd: string; dateEnd?: string } {
  const [from, to] =
    pressed.date < released.date || (pressed.date === released.date && pressed.minute <= released.minute)
      ? [pressed, released]
      : [released, pressed];
  return {
    date: from.date,
    timeStart: timeOf(from.minute),
    timeEnd: timeOf(to.minute),
    ...(to.date !== from.date ? { dateEnd: to.date } : {}),
  };
}

/** How near a tile's top or bottom edge a press takes that edge, in pixels. */
const kEdgeGrip = 8;

/**
 * The times of a tile whose top or bottom edge was dragged `minutes` down (negative: up): the edge
 * kept at least 5 minutes from the other end and within the day, then rounded to 15 minutes, and
 * never onto the other end.
 */
export function resizedTimes(
  timeStart: string,
  timeEnd: string,
  edge: "top" | "bottom",
  minutes: number,
): { timeStart: string; timeEnd: string } {
  const start = minutesOf(timeStart);
  const end = minutesOf(timeEnd);
  const rounded = (value: number) => Math.min(23 * 60 + 59, Math.round(value / 15) * 15);
  // Rounding may bring the edge onto the other end: the tile then keeps a quarter of an hour
  // rather than none.
  if (edge === "top") {
    const moved = rounded(Math.min(end - 5, Math.max(0, start + minutes)));
    return { timeStart: timeOf(moved < end ? moved : Math.max(0, end - 15)), timeEnd };
  }
  const moved = rounded(Math.max(start + 5, Math.min(23 * 60 + 59, end + minutes)));
  return { timeStart, timeEnd: timeOf(moved > start ? moved : Math.min(23 * 60 + 59, start + 15)) };
}

/** Moves an entry dropped on a day of the grid to that day and the time it landed at. */
async function dropOnGrid(
  store: PageStore,
  entry: CalendarEntry,
  date: string,
  offset: number,
  hourHeight: number,
): Promise<void> {
  if (entry.dateEnd) return moveEntry(store, entry, date);
  await moveEntry(store, entry, date);
  const times = droppedTimes(entry, offset, hourHeight);
  if (times.timeStart !== entry.timeStart || times.timeEnd !== entry.timeEnd) {
    await store.op("updateEntryTime", { entryId: entry.id, ...times });
  }
}

/**
 * Moves an entry dropped above the grid to that day; a timed entry of one day becomes untimed there,
 * one of several days keeps its times and span.
 */
async function dropUntimed(store: PageStore, entry: CalendarEntry, date: string): Promise<void> {
  await moveEntry(store, entry, date);
  if (entry.timeStart && !entry.dateEnd) await store.op("updateEntryTime", { entryId: entry.id, clearTime: true });
}

/** The first day a span of `days` days shows for a date: its week's start for a week (or more), else the date itself. */
function spanStartOf(date: string, days: number, weekStartDay: number): string {
  return days >= 7 ? weekStartOf(date, weekStartDay) : date;
}

export function CalendarWeek({
  store,
  switcher,
  days = 7,
  date,
  onDateChange,
  selectedDate,
  onSelectDate,
}: {
  store: PageStore;
  switcher?: ReactNode;
  /** 7 for the week (8 beside the pinned panel), moving a week at a time; 2 for the day view, which moves a day at a time. */
  days?: number;
  /** A day the view shows at first (today when not given), and who hears of the day it moves to. */
  date?: string;
  onDateChange?: (date: string) => void;
  /** The day chosen by its heading, and who hears of a choice. */
  selectedDate?: string;
  onSelectDate?: (date: string) => void;
}) {
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  const [start, setStart] = useState(() => spanStartOf(date ?? today(), days, weekStartDay));
  const step = days >= 7 ? 7 : 1;
  // A week shown when the week start changes moves onto the new start, keeping today when it held it.
  useEffect(() => {
    if (days < 7) return;
    setStart((shown) => {
      const now = today();
      return weekStartOf(now >= shown && now <= addDays(shown, 6) ? now : shown, weekStartDay);
    });
  }, [days, weekStartDay]);
  useEffect(() => onDateChange?.(start), [start, onDateChange]);
  // Zoomed with Ctrl (or Cmd) and the wheel over the grid; kept while the window is open.
  const [hourHeight, setHourHeight] = useState(() => store.calendarPlace.hourHeight ?? kDefaultHourHeight);
  useEffect(() => {
    store.calendarPlace = { ...store.calendarPlace, hourHeight };
  }, [store, hourHeight]);
  const { answer: week, failure } = useCalendarRead<CalendarTimeGrid>(store, `${start}/${days}/${hourHeight}`, () =>
    store.calendarTimeGrid(start, days, hourHeight),
  );
  const grid = useRef<HTMLDivElement>(null);

  // The grid opens at the hour its range starts, or at the present hour, as the settings say.
  const opening = usePageState(store, (state) => state.calendarSettings.scrollPreference);
  const opensAt = opening.mode === "current-time" ? new Date().getHours() : opening.rangeStart;
  useEffect(() => {
    const element = grid.current;
    if (!element) return;
    // A kept height smaller than the view's whole day is raised to it.
    const fitting = element.clientHeight / 24;
    const shown = hourHeight < fitting ? Math.min(kMaxHourHeight, Math.ceil(fitting)) : hourHeight;
    if (shown !== hourHeight) setHourHeight(shown);
    element.scrollTop = opensAt * shown;
    // Only when the grid first shows.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  // The wheel zooms with Ctrl held, keeping the minute under the pointer where it is.
  useWheelZoom(grid, (zoomIn, event) => {
    const element = grid.current!;
    const next = zoomedHourHeight(hourHeight, zoomIn, element.clientHeight / 24);
    if (next === hourHeight) return;
    const pointer = event.clientY - element.getBoundingClientRect().top;
    const minute = ((element.scrollTop + pointer) / hourHeight) * 60;
    setHourHeight(next);
    requestAnimationFrame(() => {
      element.scrollTop = (minute / 60) * next - pointer;
    });
  });

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    if (event.key === "PageUp" || event.key === "PageDown") {
      event.preventDefault();
      setStart((shown) => addDays(shown, event.key === "PageUp" ? -step : step));
    }
  };
  // The day whose untimed row an entry is dragged over.
  const [untimedDrop, setUntimedDrop] = useState<string | null>(null);
  // A tile whose edge is being dragged, with the times it would take if let go now.
  const [resizing, setResizing] = useState<{ id: string; timeStart: string; timeEnd: string } | null>(null);
  const pressTile = (tile: CalendarEntry) => (event: MouseEvent<HTMLButtonElement>) => {
    if (event.button !== 0 || !tile.timeStart || !tile.timeEnd || tile.timeEnd <= tile.timeStart) return false;
    const box = event.currentTarget.getBoundingClientRect();
    const edge =
      event.clientY - box.top <= kEdgeGrip ? "top" : box.bottom - event.clientY <= kEdgeGrip ? "bottom" : null;
    if (!edge) return false;
    const { timeStart, timeEnd } = tile;
    const startY = event.clientY;
    let times = { timeStart, timeEnd };
    followPointer(
      (move) => {
        times = resizedTimes(timeStart, timeEnd, edge, ((move.clientY - startY) / hourHeight) * 60);
        setResizing({ id: tile.id, ...times });
      },
      () => {
        setResizing(null);
        if (times.timeStart !== timeStart || times.timeEnd !== timeEnd) {
          void store.op("updateEntryTime", { entryId: tile.id, ...times });
        }
      },
    );
    return true;
  };
  // A press on an empty spot that then moves sweeps out a new entry's days and times.
  const [sweep, setSweep] = useState<{ pressed: GridPoint; reached: GridPoint } | null>(null);
  const swept = useRef(false);
  const pointAt = (clientX: number, clientY: number): GridPoint | null => {
    const columns = [...(grid.current?.querySelectorAll<HTMLElement>(".week-column") ?? [])];
    const column = columns.find((element) => {
      const box = element.getBoundingClientRect();
      return clientX >= box.left && clientX < box.right;
    });
    const date = column?.dataset.date;
    if (!column || !date) return null;
    return { date, minute: minuteAt(clientY - column.getBoundingClientRect().top, hourHeight) };
  };
  const onGridPress = (date: string) => (event: MouseEvent<HTMLDivElement>) => {
    if (event.button !== 0 || event.target !== event.currentTarget) return;
    // No text is selected while sweeping; a sweep let go over another day left no click behind.
    event.preventDefault();
    swept.current = false;
    const pressed = {
      date,
      minute: minuteAt(event.clientY - event.currentTarget.getBoundingClientRect().top, hourHeight),
    };
    const startX = event.clientX;
    const startY = event.clientY;
    let reached: GridPoint | null = null;
    followPointer(
      (move) => {
        if (!reached && Math.hypot(move.clientX - startX, move.clientY - startY) <= 4) return;
        reached = pointAt(move.clientX, move.clientY) ?? reached ?? pressed;
        setSweep({ pressed, reached });
      },
      () => {
        setSweep(null);
        if (!reached) return;
        swept.current = true;
        const { date: first, timeStart, ...until } = sweptEntry(pressed, reached);
        void createOnDay(store, first, timeStart, until);
      },
    );
  };
  const onGridClick = (date: string) => (event: MouseEvent<HTMLDivElement>) => {
    // The click that ends a sweep made its entry already.
    if (swept.current) {
      swept.current = false;
      return;
    }
    if (event.target !== event.currentTarget) return;
    const offset = event.clientY - event.currentTarget.getBoundingClientRect().top;
    void createOnDay(store, date, timeAt(offset, hourHeight));
  };
  const now = today();
  const dates = Array.from({ length: days }, (_, index) => addDays(start, index));
  const lanes = Math.max(0, ...(week?.bars ?? []).map((bar) => bar.lane + 1));
  const title = new Intl.DateTimeFormat(undefined, { month: "long", year: "numeric", timeZone: "UTC" }).format(
    new Date(`${start}T12:00:00Z`),
  );
  const weekday = (day: string) => kWeekdays[new Date(`${day}T12:00:00Z`).getUTCDay()];
  return (
    <section
      className="calendar calendar-week"
      data-testid={days === 2 ? "calendar-day-view" : "calendar-week"}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      style={{ ["--calendar-columns" as string]: days }}
    >
      <CalendarHeader
        title={title}
        unit={days === 2 ? "day" : "week"}
        switcher={switcher}
        move={(by) => setStart(by === 0 ? spanStartOf(now, days, weekStartDay) : addDays(start, by * step))}
        failure={failure}
        newEventDate={dates.includes(now) ? now : start}
      />
      <div className="week-head">
        <div className="week-gutter" />
        {dates.map((day, column) => (
          <div
            key={day}
            className={`week-day-name${day === now ? " today" : ""}${day === selectedDate ? " selected" : ""}`}
            data-testid={`week-day-name-${day}`}
            onClick={() => onSelectDate?.(day)}
          >
            {weekday(day)}{" "}
            <span
              className="calendar-day-number"
              style={day === now ? undefined : dateColorStyle(week?.days[column]?.color)}
            >
              {Number(day.slice(8))}
            </span>
          </div>
        ))}
      </div>
      <div className="week-bars" style={{ height: lanes * kLaneHeight }}>
        {(week?.bars ?? []).map((bar) => (
          <EntryChip
            key={bar.id}
            store={store}
            entry={bar}
            style={{
              position: "absolute",
              top: bar.lane * kLaneHeight,
              left: `calc(48px + (100% - 48px) * ${bar.firstColumn / days} + 2px)`,
              width: `calc((100% - 48px) * ${(bar.lastColumn - bar.firstColumn + 1) / days} - 4px)`,
            }}
          />
        ))}
      </div>
      <div className="week-untimed">
        <div className="week-gutter" />
        {dates.map((day, column) => (
          <div
            key={day}
            className={`week-untimed-day${untimedDrop === day ? " drop-target" : ""}`}
            data-testid={`week-untimed-${day}`}
            {...entryDropTarget(
              day,
              untimedDrop,
              setUntimedDrop,
              (entry, altKey) => void (altKey ? copyEntry(store, entry, day, {}) : dropUntimed(store, entry, day)),
              (template) => void makeFromTemplate(store, template, day),
            )}
          >
            {(week?.days[column]?.untimed ?? []).map((entry) => (
              <EntryChip key={entry.id} store={store} entry={entry} />
            ))}
          </div>
        ))}
      </div>
      <div className="week-grid" ref={grid}>
        <div className="week-grid-inner" style={{ height: 24 * hourHeight }}>
          <div className="week-gutter week-hours">
            {Array.from({ length: 24 }, (_, hour) => (
              <span key={hour} style={{ top: hour * hourHeight }}>
                {hour === 0 ? "" : `${String(hour).padStart(2, "0")}:00`}
              </span>
            ))}
          </div>
          {dates.map((day, column) => (
            <div
              key={day}
              className={`week-column${day === now ? " today" : ""}`}
              data-testid={`week-column-${day}`}
              data-date={day}
              title="Click to add an entry, or drag to give it a length"
              onMouseDown={onGridPress(day)}
              onClick={onGridClick(day)}
              onDragOver={(event) => {
                const types = event.dataTransfer.types;
                if (!types.includes(kEntryDragType) && !types.includes(kTemplateDragType)) return;
                event.preventDefault();
                if (lockedDrag && !lockedDrag.axis) {
                  lockedDrag.axis = firstAxis(event.clientX - lockedDrag.x, event.clientY - lockedDrag.y);
                }
                event.dataTransfer.dropEffect = event.altKey || types.includes(kTemplateDragType) ? "copy" : "move";
              }}
              onDrop={(event) => {
                event.preventDefault();
                const template = draggedTemplate(event.dataTransfer);
                if (template) {
                  const offset = event.clientY - event.currentTarget.getBoundingClientRect().top;
                  void makeFromTemplate(store, template, day, timeAt(offset, hourHeight));
                  return;
                }
                const dragged = event.dataTransfer.getData(kEntryDragType);
                if (!dragged) return;
                const entry = JSON.parse(dragged) as CalendarEntry;
                // Only a tile keeps where it was grabbed; an untimed entry lands where the pointer is.
                const grabbed = entry.timeStart ? Number(event.dataTransfer.getData(kGrabOffsetType)) || 0 : 0;
                const offset = event.clientY - event.currentTarget.getBoundingClientRect().top - grabbed;
                // A drag locked down the grid keeps the day; one locked across it keeps the times.
                const axis = entry.timeStart ? lockedDrag?.axis : null;
                endLockedDrag();
                const target = axis === "y" ? entry.date : day;
                if (axis === "x") {
                  void (event.altKey ? copyEntry(store, entry, day) : moveEntry(store, entry, day));
                  return;
                }
                void (event.altKey
                  ? copyEntry(store, entry, target, entry.dateEnd ? undefined : droppedTimes(entry, offset, hourHeight))
                  : dropOnGrid(store, entry, target, offset, hourHeight));
              }}
            >
              {sweep && <SweepShade day={day} sweep={sweep} hourHeight={hourHeight} />}
              {(week?.days[column]?.tiles ?? []).map((tile) => {
                // A tile being resized shows where its edges would land.
                const resized = resizing?.id === tile.id ? resizing : null;
                const top = resized ? (minutesOf(resized.timeStart) * hourHeight) / 60 : tile.top;
                const height = resized
                  ? Math.max(28, ((minutesOf(resized.timeEnd) - minutesOf(resized.timeStart)) * hourHeight) / 60)
                  : tile.height;
                return (
                  <EntryChip
                    key={tile.id}
                    store={store}
                    entry={resized ? { ...tile, timeStart: resized.timeStart } : tile}
                    onPress={pressTile(tile)}
                    style={{
                      position: "absolute",
                      top,
                      height,
                      left: `${tile.left}%`,
                      width: `${tile.width}%`,
                      zIndex: resized ? 100 : tile.z,
                    }}
                  />
                );
              })}
            </div>
          ))}
        </div>
      </div>
    </section>
  );
}

/** The part of a day's column a sweep covers, shaded while the pointer moves. */
function SweepShade({
  day,
  sweep,
  hourHeight,
}: {
  day: string;
  sweep: { pressed: GridPoint; reached: GridPoint };
  hourHeight: number;
}) {
  const { date, timeStart, timeEnd, dateEnd } = sweptEntry(sweep.pressed, sweep.reached);
  const last = dateEnd ?? date;
  if (day < date || day > last) return null;
  const top = day === date ? minutesOf(timeStart) : 0;
  const bottom = day === last ? minutesOf(timeEnd) : 24 * 60;
  return (
    <div
      className="week-sweep"
      data-testid="week-sweep"
      style={{ top: (top * hourHeight) / 60, height: Math.max(2, ((bottom - top) * hourHeight) / 60) }}
    />
  );
}
