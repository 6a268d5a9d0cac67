// What the calendar's views share: day arithmetic, the weekday names and the height of a lane of
// bars, reading their answer from the engine again whenever entries or notes change, and the header
// with the view switch and the moves between periods.
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import { usePageState, type PageStore } from "../app/store";
import { openAddForm } from "./AddForm";

export const kWeekdays = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];

/** The weekday (0 Sunday … 6 Saturday) weeks start on for a stored week start: 0, 1, or Saturday for any other. */
export function firstWeekday(weekStartDay: number): number {
  return weekStartDay === 0 || weekStartDay === 1 ? weekStartDay : 6;
}

/** The weekday numbers of a week in the order it shows them. */
export function weekdayOrder(weekStartDay: number): number[] {
  const first = firstWeekday(weekStartDay);
  return Array.from({ length: 7 }, (_, index) => (first + index) % 7);
}
/** The style of a date's text in its date colour; none where the theme's colour shows. */
export function dateColorStyle(color: string | null | undefined): { color: string } | undefined {
  return color ? { color } : undefined;
}

/** The height of a lane of bars, in pixels. */
export const kLaneHeight = 22;

// Days since 1970-01-01 of a "YYYY-MM-DD" date.
function dayNumber(date: string): number {
  return Date.UTC(Number(date.slice(0, 4)), Number(date.slice(5, 7)) - 1, Number(date.slice(8, 10))) / 86_400_000;
}

/** A date moved by whole days. */
export function addDays(date: string, days: number): string {
  return new Date((dayNumber(date) + days) * 86_400_000).toISOString().slice(0, 10);
}

/** The whole days from one date to another (negative when `to` is earlier). */
export function daysBetween(from: string, to: string): number {
  return dayNumber(to) - dayNumber(from);
}

/** Lets the undo key take back an entry the calendar just made (and its note, when made for it). */
export async function rememberCreation(store: PageStore, made: unknown, wasNewNote: boolean): Promise<void> {
  const entryId = (made as { entryId?: unknown } | undefined)?.entryId;
  if (typeof entryId === "string" && entryId) await store.op("rememberCalendarCreation", { entryId, wasNewNote });
}

/**
 * Calls `zoom` for each turn of the wheel over the element while Ctrl (or Cmd) is held: true to
 * zoom in. The listener is not passive, so the web view's own zoom does not take the gesture.
 */
export function useWheelZoom(element: RefObject<HTMLElement>, zoom: (zoomIn: boolean, event: WheelEvent) => void) {
  const latest = useRef(zoom);
  latest.current = zoom;
  useEffect(() => {
    const target = element.current;
    if (!target) return;
    const onWheel = (event: WheelEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.deltaY === 0) return;
      event.preventDefault();
      latest.current(event.deltaY < 0, event);
    };
    target.addEventListener("wheel", onWheel, { passive: false });
    return () => target.removeEventListener("wheel", onWheel);
  }, [element]);
}

/**
 * The engine's answer for what a view shows, read again when `key` or the notebook's entries
 * change; an answer for a period left meanwhile is not shown.
 */
export function useCalendarRead<T>(
  store: PageStore,
  key: string,
  read: () => Promise<T>,
  /** False while the view may wait: nothing is read until it is true. */
  enabled = true,
): { answer: T | null; failure: string | null } {
  const [answer, setAnswer] = useState<T | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const changes = usePageState(store, (state) => state.entriesRevision);
  useEffect(() => {
    if (!enabled) return;
    let current = true;
    read()
      .then((value) => {
        if (!current) return;
        setAnswer(value);
        setFailure(null);
      })
      .catch((error: unknown) => {
        if (current) setFailure(error instanceof Error ? error.message : String(error));
      });
    return () => {
      current = false;
    };
    // `read` is made anew on every render; `key` says what it reads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [store, key, changes, enabled]);
  return { answer, failure };
}

/** The view's title, the view switch and the buttons to the previous period, today and the next. */
export function CalendarHeader({
  title,
  titleColor,
  unit,
  switcher,
  move,
  failure,
  newEventDate,
}: {
  title: string;
  /** The period's date colour, when it has one. */
  titleColor?: string | null;
  /** "month" or "week", for the buttons' names. */
  unit: string;
  switcher?: ReactNode;
  /** -1, 0 (today) or 1. */
  move: (by: -1 | 0 | 1) => void;
  failure: string | null;
  /** The day the "New event" button makes an event on: today when in view. */
  newEventDate: string;
}) {
  return (
    <>
      <header className="calendar-header">
        <h1 data-testid="calendar-title" style={titleColor ? { color: titleColor } : undefined}>
          {title}
        </h1>
        <div className="calendar-moves">
          <button data-testid="calendar-new-event" onClick={() => openAddForm({ kind: "event", date: newEventDate })}>
            New event
          </button>
          {switcher}
          <button aria-label={`Previous ${unit}`} data-testid="calendar-previous" onClick={() => move(-1)}>
            ‹
          </button>
          <button data-testid="calendar-today" onClick={() => move(0)}>
            Today
          </button>
          <button aria-label={`Next ${unit}`} data-testid="calendar-next" onClick={() => move(1)}>
            ›
          </button>
        </div>
      </header>
      {failure && (
        <div className="page-failure" role="alert">
          Couldn’t read the calendar: {failure}
        </div>
      )}
    </>
  );
}
