import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { MemoryEngine } from "../app/memory_engine";
import { mountCalendar, type MountedCalendar } from "./calendar_test_support";
import { Calendar } from "./Calendar";
import { listedYears } from "./CalendarYear";
import { today } from "./CommitField";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("the calendar's year", () => {
  let engine: MemoryEngine;
  let mounted: MountedCalendar;
  const day = today();
  const year = Number(day.slice(0, 4));

  beforeEach(async () => {
    engine = new MemoryEngine();
    engine.notes.a.entries[0] = { ...engine.notes.a.entries[0], date: day, label: "Standup" };
    mounted = await mountCalendar(engine, (store) => <Calendar store={store} />);
    await act(async () => mounted.$("calendar-view-year")!.click());
  });

  afterEach(() => {
    act(() => mounted.root.unmount());
    mounted.host.remove();
  });

  it("lists the years around this one, twelve months each, today's entry as a dot on its day", () => {
    const read = engine.log.filter(({ method }) => method === "calendarYear").map(({ args }) => args.year);
    expect(read).toEqual(listedYears(year, year));
    expect(listedYears(year, year)).toEqual(Array.from({ length: 9 }, (_, index) => year - 4 + index));
    expect(mounted.$(`year-${year}`)!.querySelectorAll(".year-month")).toHaveLength(12);
    const shown = mounted.$(`year-day-${day}`)!;
    expect(shown.classList.contains("today")).toBe(true);
    expect(shown.querySelectorAll(".year-dot")).toHaveLength(1);
  });

  it("moves a year at a time, further than it holds too, and opens a month chosen in it", async () => {
    for (let step = 0; step < 5; step++) await act(async () => mounted.$("calendar-next")!.click());
    expect(mounted.$("calendar-title")!.textContent).toBe(String(year + 5));
    expect(mounted.$(`year-${year + 9}`)).not.toBeNull();
    await act(async () => mounted.$("calendar-today")!.click());
    await act(async () => mounted.$("calendar-next")!.click());
    expect(mounted.$("calendar-title")!.textContent).toBe(String(year + 1));
    await act(async () => mounted.$(`open-month-${year + 1}-03`)!.click());
    expect(mounted.$("calendar")).not.toBeNull();
    expect(mounted.$("calendar-title")!.textContent).toBe(mounted.$(`month-heading-${year + 1}-03`)!.textContent);
    expect(engine.log.filter(({ method }) => method === "calendarMonth").map(({ args }) => args)).toContainEqual({
      month: `${year + 1}-03`,
      cellLimit: 4,
    });
  });
});
