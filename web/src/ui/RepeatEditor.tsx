// The editor of a note's repeat rule, under the note's title: how often (daily, weekly on some
// weekdays, monthly on some days), from when and until when, at what time and whether as tasks.
// Every change is saved at once; "Clear" takes the rule away.
import type { RecurrenceRule } from "../engine/engine";
import { weekdayOrder } from "./calendar_frame";
import { today } from "./CommitField";
import { roundedNow, storedRule, withDayToggled, withFrequency, withStart, withUntil } from "./repeat_rule";

const kFrequencies: { freq: RecurrenceRule["freq"]; label: string }[] = [
  { freq: "daily", label: "Daily" },
  { freq: "weekly", label: "Weekly" },
  { freq: "monthly", label: "Monthly" },
];
const kWeekdayNames = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];

export function RepeatEditor({
  rule,
  weekStartDay = 0,
  onChange,
  onClose,
}: {
  rule: RecurrenceRule | undefined;
  /** The weekday buttons start at the device's first day of the week. */
  weekStartDay?: number;
  onChange: (rule: RecurrenceRule | null) => void;
  onClose: () => void;
}) {
  const save = (next: RecurrenceRule) => onChange(storedRule(next));
  const weekdays = rule?.days?.length ? rule.days : rule ? [new Date(`${rule.startDate}T12:00:00Z`).getUTCDay()] : [];
  const monthDays = rule?.monthDays?.length ? rule.monthDays : rule ? [Number(rule.startDate.slice(8, 10))] : [];
  return (
    <div className="repeat-editor" data-testid="repeat-editor" role="group" aria-label="Repeat">
      <div className="repeat-row" role="group" aria-label="How often">
        {kFrequencies.map(({ freq, label }) => (
          <button
            key={freq}
            className={rule?.freq === freq ? "chosen" : ""}
            aria-pressed={rule?.freq === freq}
            data-testid={`repeat-${freq}`}
            onClick={() => save(withFrequency(rule ?? { freq, startDate: today() }, freq))}
          >
            {label}
          </button>
        ))}
      </div>
      {rule && rule.freq !== "daily" && (
        <DayButtons
          className={rule.freq === "weekly" ? "repeat-days" : "repeat-month-days"}
          days={
            rule.freq === "weekly"
              ? weekdayOrder(weekStartDay).map((value) => ({ value, label: kWeekdayNames[value] }))
              : Array.from({ length: 31 }, (_, index) => ({ value: index + 1, label: String(index + 1) }))
          }
          picked={rule.freq === "weekly" ? weekdays : monthDays}
          testId={rule.freq === "weekly" ? "repeat-weekday" : "repeat-month-day"}
          onToggle={(day) => save(withDayToggled(rule, day))}
        />
      )}
      {rule && (
        <>
          <div className="repeat-row">
            <label>
              From{" "}
              <input
                type="date"
                data-testid="repeat-start"
                value={rule.startDate}
                onChange={(event) => event.target.value && save(withStart(rule, event.target.value))}
              />
            </label>
            <label>
              Until{" "}
              <input
                type="date"
                data-testid="repeat-until"
                min={rule.startDate}
                value={rule.until ?? ""}
                onChange={(event) => save(withUntil(rule, event.target.value))}
              />
            </label>
          </div>
          <div className="repeat-row">
            <label>
              <input
                type="checkbox"
                data-testid="repeat-timed"
                checked={!!rule.timeStart}
                onChange={(event) => {
                  const time = roundedNow(new Date());
                  save(
                    event.target.checked
                      ? { ...rule, timeStart: time, timeEnd: time }
                      : { ...rule, timeStart: undefined, timeEnd: undefined },
                  );
                }}
              />{" "}
              At a time
            </label>
            {rule.timeStart && (
              <>
                <input
                  type="time"
                  aria-label="Starts"
                  data-testid="repeat-time-start"
                  value={rule.timeStart}
                  onChange={(event) => event.target.value && save({ ...rule, timeStart: event.target.value })}
                />
                –
                <input
                  type="time"
                  aria-label="Ends"
                  data-testid="repeat-time-end"
                  value={rule.timeEnd ?? ""}
                  onChange={(event) => save({ ...rule, timeEnd: event.target.value || undefined })}
                />
              </>
            )}
            <label>
              <input
                type="checkbox"
                data-testid="repeat-tasks"
                checked={!!rule.isTask}
                onChange={(event) => save({ ...rule, isTask: event.target.checked })}
              />{" "}
              As tasks
            </label>
          </div>
        </>
      )}
      <div className="repeat-row">
        {rule && (
          <button data-testid="repeat-clear" onClick={() => onChange(null)}>
            Clear
          </button>
        )}
        <button data-testid="repeat-done" onClick={onClose}>
          Done
        </button>
      </div>
    </div>
  );
}

/** The weekdays or days of the month a rule falls on, each a button that picks or lets it go. */
function DayButtons({
  className,
  days,
  picked,
  testId,
  onToggle,
}: {
  className: string;
  days: { value: number; label: string }[];
  picked: number[];
  testId: string;
  onToggle: (day: number) => void;
}) {
  return (
    <div className={`repeat-row ${className}`} role="group" aria-label="On">
      {days.map(({ value, label }) => (
        <button
          key={value}
          className={picked.includes(value) ? "chosen" : ""}
          aria-pressed={picked.includes(value)}
          data-testid={`${testId}-${value}`}
          onClick={() => onToggle(value)}
        >
          {label}
        </button>
      ))}
    </div>
  );
}
