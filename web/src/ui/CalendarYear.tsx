// The calendar's year: twelve small months, each day with up to three dots in the colours of the
// entries on it. A month's name opens the month view on it.
import { usePageState, type PageStore } from "../app/store";
import type { CalendarYear as YearAnswer } from "../engine/engine";
import { CalendarHeader, dateColorStyle, useCalendarRead, weekdayOrder } from "./calendar_frame";
import { today } from "./CommitField";
import { useEffect, useRef, useState, type ReactNode } from "react";

const kInitials = ["S", "M", "T", "W", "T", "F", "S"];

export function CalendarYear({
  store,
  switcher,
  initialYear,
  onYearChange,
  onOpenMonth,
}: {
  store: PageStore;
  switcher?: ReactNode;
  initialYear?: number;
  /** Hears of each year shown. */
  onYearChange?: (year: number) => void;
  /** Opens the month view on a month ("YYYY-MM"). */
  onOpenMonth: (month: string) => void;
}) {
  const now = today();
  const [year, setYear] = useState(() => initialYear ?? Number(now.slice(0, 4)));
  useEffect(() => onYearChange?.(year), [year, onYearChange]);
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  const { answer, failure } = useCalendarRead<YearAnswer>(store, `${year}/${weekStartDay}`, () =>
    store.calendarYear(year),
  );
  const months = answer?.year === year ? answer.months : [];
  const monthName = new Intl.DateTimeFormat(undefined, { month: "long", timeZone: "UTC" });
  // This year opens scrolled to this month.
  const scrolled = useRef(false);
  const thisMonth = now.slice(0, 7);
  useEffect(() => {
    if (scrolled.current || months.length === 0) return;
    scrolled.current = true;
    document.querySelector(`[data-testid="year-month-${thisMonth}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [months.length, thisMonth]);
  return (
    <section className="calendar calendar-year" data-testid="calendar-year" tabIndex={-1}>
      <CalendarHeader
        title={String(year)}
        titleColor={answer?.year === year ? answer.color : undefined}
        unit="year"
        switcher={switcher}
        move={(by) => setYear(by === 0 ? Number(now.slice(0, 4)) : year + by)}
        failure={failure}
      />
      <div className="year-months">
        {months.map(({ month, weeks, color }) => (
          <div key={month} className="year-month" data-testid={`year-month-${month}`}>
            <button
              className="year-month-name"
              data-testid={`open-month-${month}`}
              style={dateColorStyle(color)}
              onClick={() => onOpenMonth(month)}
            >
              {monthName.format(new Date(`${month}-01T12:00:00Z`))}
            </button>
            <div className="year-month-grid" role="grid" aria-label={month}>
              {weekdayOrder(weekStartDay).map((weekday) => (
                <span key={weekday} className="year-weekday" role="columnheader">
                  {kInitials[weekday]}
                </span>
              ))}
              {weeks.flat().map((day, index) =>
                day ? (
                  <span
                    key={day.date}
                    className={`year-day${day.date === now ? " today" : ""}`}
                    role="gridcell"
                    data-testid={`year-day-${day.date}`}
                    title={day.dots.length > 0 ? "Has entries" : undefined}
                    style={day.date === now ? undefined : dateColorStyle(day.color)}
                  >
                    {Number(day.date.slice(8))}
                    <span className="year-dots">
                      {day.dots.map((color) => (
                        <i key={color} className="year-dot" style={{ background: color }} />
                      ))}
                    </span>
                  </span>
                ) : (
                  <span key={`empty-${index}`} className="year-day empty" role="gridcell" />
                ),
              )}
            </div>
          </div>
        ))}
      </div>
    </section>
  );
}
