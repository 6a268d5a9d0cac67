// The calendar in the page's main part: the week, where it opens, the year, the month or the day
// (two days' grid beside the panel of the first), switched from any view's header or by the keys
// Y, M, W and D. A month chosen in the year opens in the month view. Ctrl+Z (Cmd+Z) takes back
// what the calendar made last. The week and the day keep to the same dates: the day view opens on
// today when the week shown holds it, else on the week's first day, and on today from the month.
import { useEffect, useRef, useState } from "react";
import type { PageStore } from "../app/store";
import { usePageState } from "../app/store";
import { CalendarDayPanel } from "./CalendarDayPanel";
import { CalendarFilter, type VisibleRange } from "./CalendarFilter";
import { CalendarMonth, penNoteOf } from "./CalendarMonth";
import { CalendarWeek } from "./CalendarWeek";
import { CalendarYear } from "./CalendarYear";
import { addDays, daysBetween } from "./calendar_frame";
import { today } from "./CommitField";
import { findNote } from "./note_tree";

export type View = "year" | "month" | "week" | "day";

const kViews: { name: View; label: string; key: string }[] = [
  { name: "year", label: "Year", key: "y" },
  { name: "month", label: "Month", key: "m" },
  { name: "week", label: "Week", key: "w" },
  { name: "day", label: "Day", key: "d" },
];

/** The fewest and most days the week view shows; beside the pinned panel, at most a week and a day. */
export const kDaysInViewMin = 2;
export const kDaysInViewMax = 10;
export const kDaysInViewWeekPinned = 8;

/** The days the week view shows, kept within its bounds. */
export function clampDaysInView(days: number, pinned: boolean): number {
  return Math.min(pinned ? kDaysInViewWeekPinned : kDaysInViewMax, Math.max(kDaysInViewMin, Math.round(days)));
}

/** The day the day view opens on after the week that starts at `weekStart`. */
export function dayAfterWeek(weekStart: string, now: string): string {
  const offset = daysBetween(weekStart, now);
  return offset >= 0 && offset < 7 ? now : weekStart;
}

/** The last day of a month ("YYYY-MM"). */
function lastOfMonth(month: string): string {
  const [year, number] = month.split("-").map(Number);
  return `${month}-${String(new Date(Date.UTC(year, number, 0)).getUTCDate()).padStart(2, "0")}`;
}

/**
 * The days a view shows, for the filter's list: the month of the month view, the days of the week
 * or the day view; the year, which would list too much, gives this month.
 */
export function visibleRange(
  view: View,
  shown: string,
  month: string | undefined,
  now: string,
  weekDays = 7,
): VisibleRange {
  if (view === "week" || view === "day")
    return { from: shown, to: addDays(shown, (view === "day" ? 2 : weekDays) - 1) };
  const chosen = view === "month" && month ? month : now.slice(0, 7);
  return { from: `${chosen}-01`, to: lastOfMonth(chosen) };
}

export function Calendar({ store }: { store: PageStore }) {
  // The view and its period come back as they were left when the calendar shows again.
  const place = store.calendarPlace;
  const [view, setView] = useState<View>(place.view);
  // The first day the week or the day view showed last.
  const [shown, setShown] = useState(() => place.date ?? today());
  // The month the month view opens on: this one, the one it was left on or the one chosen in the year.
  const [month, setMonth] = useState<string | undefined>(place.month);
  const [year, setYear] = useState<number | undefined>(place.year);
  // The day chosen in a view; the pinned panel shows it (else today).
  const [selected, setSelected] = useState<string | undefined>(place.selected);
  useEffect(() => {
    store.calendarPlace = { ...store.calendarPlace, view, date: shown, month, year, selected };
  }, [store, view, shown, month, year, selected]);
  const [filterOpen, setFilterOpen] = useState(false);
  const pinned = usePageState(store, (state) => state.calendarSettings.dayPanelPinned);
  const panelShown = view === "day" || pinned;
  const picked = usePageState(store, (state) => state.calendarSettings.picks.length);
  const penActive = usePageState(store, (state) => state.calendarSettings.penActive);
  const penNoteTitle = usePageState(store, (state) => {
    const pen = penNoteOf(state);
    return pen ? findNote(state.tree, pen)?.title || "Untitled" : null;
  });

  // How many days the week view shows: a week (a day more beside the pinned panel) until narrowed
  // or widened; kept while the window is open.
  const [weekDays, setWeekDays] = useState<number | undefined>(place.daysInView);
  const daysShown = clampDaysInView(weekDays ?? (pinned ? 8 : 7), pinned);
  useEffect(() => {
    store.calendarPlace = { ...store.calendarPlace, daysInView: weekDays };
  }, [store, weekDays]);

  const choose = (next: View) => {
    if (next === view) return;
    if (next === "day") setShown((start) => (view === "week" ? dayAfterWeek(start, today()) : today()));
    // Choosing the week shows a whole week again.
    if (next === "week") setWeekDays(undefined);
    setView(next);
  };
  // Fewer or more days in the week view; narrowed past the least it becomes the day view.
  const widen = (by: -1 | 1) => {
    if (view !== "week") return;
    const next = daysShown + by;
    if (next < kDaysInViewMin) {
      choose("day");
      return;
    }
    setWeekDays(clampDaysInView(next, pinned));
  };
  const widenRef = useRef(widen);
  widenRef.current = widen;
  // The keys work wherever the focus is while the calendar shows (a view's switch replaces the
  // button clicked), except where they are typed into a field or a dialog.
  const chooseRef = useRef(choose);
  chooseRef.current = choose;
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.defaultPrevented) return;
      const target = event.target instanceof Element ? event.target : null;
      if (target?.closest("input, textarea, select, [contenteditable=true], [role=dialog]")) return;
      // The undo key takes back the entry the calendar made last (or the last deletion, if later).
      if ((event.ctrlKey || event.metaKey) && !event.shiftKey && !event.altKey && event.key.toLowerCase() === "z") {
        event.preventDefault();
        void store.op("undo", {});
        return;
      }
      if (event.ctrlKey || event.metaKey || event.altKey) return;
      if (event.key === "-" || event.key === "=" || event.key === "+") {
        event.preventDefault();
        widenRef.current(event.key === "-" ? -1 : 1);
        return;
      }
      const chosen = kViews.find((item) => item.key === event.key.toLowerCase());
      if (!chosen) return;
      event.preventDefault();
      chooseRef.current(chosen.name);
    };
    document.addEventListener("keydown", onKeyDown);
    return () => document.removeEventListener("keydown", onKeyDown);
  }, [store]);

  const switcher = (
    <>
      <button
        className={`calendar-pen-button${penActive ? " chosen" : ""}`}
        aria-pressed={penActive}
        data-testid="calendar-pen"
        title={
          penNoteTitle
            ? `New entries go into “${penNoteTitle}”`
            : "Pen: new entries go into the note open last instead of a new note"
        }
        onClick={() => void store.updateCalendarSettings({ penActive: !penActive })}
      >
        {penNoteTitle ? `Pen: ${penNoteTitle}` : "Pen"}
      </button>
      <button
        className={`calendar-filter-button${filterOpen ? " chosen" : ""}`}
        aria-pressed={filterOpen}
        data-testid="calendar-filter-button"
        title="Show only some notes, or leave some out"
        onClick={() => setFilterOpen(!filterOpen)}
      >
        {picked > 0 ? `Filter (${picked})` : "Filter"}
      </button>
      {view === "week" && (
        <span className="calendar-days-in-view" role="group" aria-label="Days shown">
          <button
            aria-label="Fewer days"
            title="Fewer days (−)"
            data-testid="calendar-fewer-days"
            onClick={() => widen(-1)}
          >
            −
          </button>
          <button
            aria-label="More days"
            title="More days (+)"
            data-testid="calendar-more-days"
            disabled={daysShown >= (pinned ? kDaysInViewWeekPinned : kDaysInViewMax)}
            onClick={() => widen(1)}
          >
            +
          </button>
        </span>
      )}
      <span className="calendar-views" role="group" aria-label="Calendar view">
        {kViews.map(({ name, label, key }) => (
          <button
            key={name}
            className={view === name ? "chosen" : ""}
            aria-pressed={view === name}
            title={`${label} (${key.toUpperCase()})`}
            data-testid={`calendar-view-${name}`}
            onClick={() => choose(name)}
          >
            {label}
          </button>
        ))}
      </span>
    </>
  );
  return (
    <div className={`calendar-frame${filterOpen ? " with-filter" : ""}`}>
      <div className={`calendar-frame-view${panelShown ? " calendar-with-panel" : ""}`}>
        {view === "year" ? (
          <CalendarYear
            store={store}
            switcher={switcher}
            initialYear={year}
            onYearChange={setYear}
            onOpenMonth={(chosen) => {
              setMonth(chosen);
              setView("month");
            }}
          />
        ) : view === "month" ? (
          <CalendarMonth
            store={store}
            switcher={switcher}
            initialMonth={month}
            onMonthChange={setMonth}
            selectedDate={selected}
            onSelectDate={setSelected}
          />
        ) : (
          <CalendarWeek
            // A view of other days starts afresh.
            key={view}
            store={store}
            switcher={switcher}
            // The pinned panel takes the place of no day: the week shows one more.
            days={view === "day" ? 2 : daysShown}
            date={shown}
            onDateChange={setShown}
            selectedDate={selected}
            onSelectDate={setSelected}
          />
        )}
        {panelShown && (
          <CalendarDayPanel
            store={store}
            date={view === "day" ? shown : (selected ?? today())}
            pinned={pinned}
            onPin={(pin) => void store.updateCalendarSettings({ dayPanelPinned: pin })}
          />
        )}
      </div>
      {filterOpen && <CalendarFilter store={store} range={visibleRange(view, shown, month, today(), daysShown)} />}
    </div>
  );
}
