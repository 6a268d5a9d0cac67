// The calendar in the page's main part: the week, where it opens, or the month, switched from
// either's header.
import { useState } from "react";
import type { PageStore } from "../app/store";
import { CalendarMonth } from "./CalendarMonth";
import { CalendarWeek } from "./CalendarWeek";

type View = "month" | "week";

export function Calendar({ store }: { store: PageStore }) {
  const [view, setView] = useState<View>("week");
  const switcher = (
    <span className="calendar-views" role="group" aria-label="Calendar view">
      {(["month", "week"] as const).map((name) => (
        <button
          key={name}
          className={view === name ? "chosen" : ""}
          aria-pressed={view === name}
          data-testid={`calendar-view-${name}`}
          onClick={() => setView(name)}
        >
          {name === "month" ? "Month" : "Week"}
        </button>
      ))}
    </span>
  );
  return view === "month" ? (
    <CalendarMonth store={store} switcher={switcher} />
  ) : (
    <CalendarWeek store={store} switcher={switcher} />
  );
}
