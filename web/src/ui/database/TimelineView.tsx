import type { DatabaseViewAnswer } from "../../engine/engine";
import type { ViewRows } from "./view_rows";
import { dayText, timelineLayout } from "./view_logic";

// Pixels a day and a lane take on the axis.
const kDayWidth = 28;
const kLaneHeight = 30;

const kMonths = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** The timeline: each row with a date a bar from its first to its last day, overlapping rows in
 * lanes of their own, under an axis of days marked at each month's start. */
export function TimelineView({ answer, rows }: { answer: DatabaseViewAnswer; rows: ViewRows }) {
  rows.ensure(0, answer.rowCount);
  const placeBy = answer.view.placeBy ?? "native:date";
  const loaded = rows.loadedRows();
  const { bars, from, to, lanes } = timelineLayout(
    loaded.map(({ position, row }) => ({ position, value: row.cells[placeBy] })),
  );
  if (bars.length === 0) {
    return (
      <p className="db-empty" data-testid="db-timeline-empty">
        Nothing here has a date yet.
      </p>
    );
  }
  const byPosition = new Map(loaded.map(({ position, row }) => [position, row]));
  const days = Array.from({ length: to - from + 1 }, (_, index) => from + index);
  const today = Math.floor((Date.now() - new Date().getTimezoneOffset() * 60_000) / 86_400_000);
  return (
    <div className="db-timeline-scroller" data-testid="db-timeline">
      <div className="db-timeline" style={{ width: days.length * kDayWidth, minWidth: "100%" }}>
        <div className="db-timeline-axis">
          {days.map((day) => {
            const date = dayText(day);
            // The axis's first day names its month too, unless the next month starts too soon after.
            const monthStart = date.endsWith("-01") || (day === from && Number(date.slice(8, 10)) <= 24);
            return (
              <div
                key={day}
                className={day === today ? "db-timeline-day today" : "db-timeline-day"}
                style={{ left: (day - from) * kDayWidth, width: kDayWidth }}
              >
                {monthStart && (
                  <span className="db-timeline-month">
                    {kMonths[Number(date.slice(5, 7)) - 1]} {date.slice(0, 4)}
                  </span>
                )}
                <span className="db-timeline-date">{Number(date.slice(8, 10))}</span>
              </div>
            );
          })}
        </div>
        <div className="db-timeline-lanes" style={{ height: lanes * kLaneHeight + 8 }}>
          {bars.map((bar) => {
            const row = byPosition.get(bar.position);
            return (
              <div
                key={row?.id ?? bar.position}
                className="db-timeline-bar"
                data-testid="db-timeline-bar"
                title={`${row?.title ?? ""} · ${dayText(bar.start)}${bar.end > bar.start ? ` – ${dayText(bar.end)}` : ""}`}
                style={{
                  left: (bar.start - from) * kDayWidth + 2,
                  width: (bar.end - bar.start + 1) * kDayWidth - 4,
                  top: bar.lane * kLaneHeight + 4,
                  ...(typeof row?.cells["native:color"] === "string" ? { background: row.cells["native:color"] } : {}),
                }}
              >
                {row?.title || "Untitled"}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
