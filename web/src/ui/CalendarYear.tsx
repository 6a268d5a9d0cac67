// The calendar's year: a scrolling list of years, from four before the earlier of the year it opens
// on and this year to four after the later, each twelve small months whose days show up to three
// dots in the colours of the entries on them. The title names the year at the top of the list; the
// arrows and "Today" go from year to year, and a month's name opens the month view on it.
import { usePageState, type PageStore } from "../app/store";
import type { CalendarYear as YearAnswer } from "../engine/engine";
import { CalendarHeader, dateColorStyle, useCalendarRead, weekdayOrder } from "./calendar_frame";
import { today } from "./CommitField";
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

const kInitials = ["S", "M", "T", "W", "T", "F", "S"];
// How many years the list holds on either side of the years it opens between.
const kYearsAround = 4;

/** The years the list holds for a year opened and this year. */
export function listedYears(opened: number, current: number): number[] {
  const first = Math.min(opened, current) - kYearsAround;
  const last = Math.max(opened, current) + kYearsAround;
  return Array.from({ length: last - first + 1 }, (_, index) => first + index);
}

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
  /** Hears of each year at the top of the list. */
  onYearChange?: (year: number) => void;
  /** Opens the month view on a month ("YYYY-MM"). */
  onOpenMonth: (month: string) => void;
}) {
  const now = today();
  const thisYear = Number(now.slice(0, 4));
  const [opened] = useState(() => initialYear ?? thisYear);
  const [years, setYears] = useState(() => listedYears(opened, thisYear));
  const [year, setYear] = useState(opened);
  useEffect(() => onYearChange?.(year), [year, onYearChange]);
  const list = useRef<HTMLDivElement>(null);
  // Where the list is to go once the years above it are laid out (their heights are known only
  // once read): the year opened, or this month when that is this year.
  const target = useRef<string | null>(opened === thisYear ? `year-month-${now.slice(0, 7)}` : `year-${opened}`);
  const ready = useRef(new Set<number>());
  const scrollToTarget = () => {
    const element = list.current;
    if (!element || !target.current) return;
    const wanted = Number(target.current.slice(5, 9));
    if (years.some((listed) => listed <= wanted && !ready.current.has(listed))) return;
    const shown = element.querySelector<HTMLElement>(`[data-testid="${target.current}"]`);
    if (!shown) return;
    // Within the list only: the page around it stays where it is.
    element.scrollTop += shown.getBoundingClientRect().top - element.getBoundingClientRect().top;
    target.current = null;
  };
  const onReady = (listed: number) => {
    ready.current.add(listed);
    scrollToTarget();
  };
  useLayoutEffect(scrollToTarget);
  const goTo = (next: number) => {
    if (next < years[0] || next > years[years.length - 1]) setYears(listedYears(next, thisYear));
    target.current = `year-${next}`;
    setYear(next);
  };
  const onScroll = () => {
    const element = list.current;
    if (!element) return;
    const top = element.getBoundingClientRect().top;
    // The last year whose heading is at or above the list's top is the one shown.
    let shown = years[0];
    for (const section of element.querySelectorAll<HTMLElement>("[data-year]")) {
      if (section.getBoundingClientRect().top <= top + 1) shown = Number(section.dataset.year);
    }
    if (shown !== year) setYear(shown);
  };
  return (
    <section className="calendar calendar-year" data-testid="calendar-year" tabIndex={-1}>
      <CalendarHeader
        title={String(year)}
        unit="year"
        switcher={switcher}
        move={(by) => goTo(by === 0 ? thisYear : year + by)}
        failure={null}
        newEventDate={year === thisYear ? today() : `${year}-01-01`}
      />
      <div className="year-list" data-testid="year-list" ref={list} onScroll={onScroll}>
        {years.map((listed) => (
          <YearBlock key={listed} store={store} year={listed} onReady={onReady} onOpenMonth={onOpenMonth} />
        ))}
      </div>
    </section>
  );
}

/** One year of the list: its heading and its twelve small months. */
function YearBlock({
  store,
  year,
  onReady,
  onOpenMonth,
}: {
  store: PageStore;
  year: number;
  /** Told once the year's months are read and laid out. */
  onReady: (year: number) => void;
  onOpenMonth: (month: string) => void;
}) {
  const now = today();
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  const { answer, failure } = useCalendarRead<YearAnswer>(store, `${year}/${weekStartDay}`, () =>
    store.calendarYear(year),
  );
  const months = answer?.year === year ? answer.months : [];
  const monthName = new Intl.DateTimeFormat(undefined, { month: "long", timeZone: "UTC" });
  const laidOut = months.length > 0;
  useLayoutEffect(() => {
    if (laidOut) onReady(year);
  }, [laidOut, onReady, year]);
  return (
    <div className="year-block" data-year={year} data-testid={`year-${year}`}>
      <h2 className="year-heading" style={dateColorStyle(answer?.year === year ? answer.color : undefined)}>
        {year}
      </h2>
      {failure && (
        <div className="page-failure" role="alert">
          Couldn’t read {year}: {failure}
        </div>
      )}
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
                      {day.dots.map((dot) => (
                        <i key={dot} className="year-dot" style={{ background: dot }} />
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
    </div>
  );
}
