// The repeat editor's rules for a note's rule: what each change does to the rule, and the rule as
// it is stored (days sorted and only for their frequency, no empty fields).
import type { RecurrenceRule } from "../engine/engine";

const weekdayOf = (date: string) => new Date(`${date}T12:00:00Z`).getUTCDay();
const dayOf = (date: string) => Number(date.slice(8, 10));

/** The rule as it is stored. */
export function storedRule(rule: RecurrenceRule): RecurrenceRule {
  const stored: RecurrenceRule = { freq: rule.freq, startDate: rule.startDate };
  if (rule.freq === "weekly" && rule.days?.length) stored.days = [...new Set(rule.days)].sort((a, b) => a - b);
  if (rule.freq === "monthly" && rule.monthDays?.length)
    stored.monthDays = [...new Set(rule.monthDays)].sort((a, b) => a - b);
  if (rule.until) stored.until = rule.until;
  if (rule.timeStart) stored.timeStart = rule.timeStart;
  if (rule.timeStart && rule.timeEnd) stored.timeEnd = rule.timeEnd;
  if (rule.isTask) stored.isTask = true;
  return stored;
}

/** A new frequency: weekly or monthly without days pick the start date's weekday or day. */
export function withFrequency(rule: RecurrenceRule, freq: RecurrenceRule["freq"]): RecurrenceRule {
  const next = { ...rule, freq };
  if (freq === "weekly" && !next.days?.length) next.days = [weekdayOf(rule.startDate)];
  if (freq === "monthly" && !next.monthDays?.length) next.monthDays = [dayOf(rule.startDate)];
  return next;
}

/** A weekday or day of the month picked or let go; the last one picked stays. */
export function withDayToggled(rule: RecurrenceRule, day: number): RecurrenceRule {
  const key = rule.freq === "monthly" ? "monthDays" : "days";
  const fallback = rule.freq === "monthly" ? dayOf(rule.startDate) : weekdayOf(rule.startDate);
  const picked = rule[key]?.length ? rule[key]! : [fallback];
  if (picked.includes(day)) {
    return picked.length === 1 ? rule : { ...rule, [key]: picked.filter((value) => value !== day) };
  }
  return { ...rule, [key]: [...picked, day] };
}

/** A new start: an end before it is cleared. */
export function withStart(rule: RecurrenceRule, startDate: string): RecurrenceRule {
  return rule.until && rule.until < startDate ? { ...rule, startDate, until: undefined } : { ...rule, startDate };
}

/** A new end, refused (the rule unchanged) when it is before the start; empty clears it. */
export function withUntil(rule: RecurrenceRule, until: string): RecurrenceRule {
  if (until && until < rule.startDate) return rule;
  return { ...rule, until: until || undefined };
}

/** The present time rounded to 5 minutes ("HH:MM"), which a rule gets when its time is turned on. */
export function roundedNow(now: Date): string {
  const minutes = Math.min(23 * 60 + 55, Math.round((now.getHours() * 60 + now.getMinutes()) / 5) * 5);
  return `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;
}
