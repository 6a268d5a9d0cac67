import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryEngine } from "../app/memory_engine";
import type { PageStore } from "../app/store";
import { dragEvent, mountCalendar } from "./calendar_test_support";
import { Calendar, dayAfterWeek } from "./Calendar";
import type { CalendarEntry } from "../engine/engine";
import { addDays } from "./calendar_frame";
import {
  droppedTimes,
  minuteAt,
  resizedTimes,
  sweptEntry,
  timeAt,
  weekStartOf,
  zoomedHourHeight,
} from "./CalendarWeek";
import { today } from "./CommitField";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("week arithmetic", () => {
  it.each([
    ["2026-12-16", "2026-12-13"],
    ["2026-12-13", "2026-12-13"],
    ["2027-01-01", "2026-12-27"],
    ["2024-03-02", "2024-02-25"],
  ])("the week of %s starts on Sunday %s", (date, start) => {
    expect(weekStartOf(date)).toBe(start);
  });

  it.each([
    ["2026-12-16", 1, "2026-12-14"],
    ["2026-12-13", 1, "2026-12-07"],
    ["2026-12-16", 6, "2026-12-12"],
    ["2026-12-19", 6, "2026-12-19"],
    // Any other stored value starts weeks on Saturday.
    ["2026-12-16", 3, "2026-12-12"],
  ])("the week of %s from weekday %i starts on %s", (date, weekStartDay, start) => {
    expect(weekStartOf(date, weekStartDay)).toBe(start);
  });

  it.each([
    [64, true, 0, 74],
    [64, false, 0, 56],
    [190, true, 0, 200],
    [34, false, 0, 32],
    // Never smaller than the height at which the whole day fills the view.
    [40, false, 37.5, 38],
  ])("an hour of %i pixels zoomed (in: %s, day fitting at %i) is %i", (height, zoomIn, fitting, zoomed) => {
    expect(zoomedHourHeight(height, zoomIn, fitting)).toBe(zoomed);
  });

  it("adds days across months and years", () => {
    expect(addDays("2024-02-28", 1)).toBe("2024-02-29");
    expect(addDays("2026-12-27", 7)).toBe("2027-01-03");
    expect(addDays("2026-01-03", -7)).toBe("2025-12-27");
  });

  it.each([
    [0, "00:00"],
    [7, "00:00"],
    [8, "00:15"],
    [14 * 64 + 10, "14:15"],
    [24 * 64, "23:45"],
    [-20, "00:00"],
  ])("a spot %i pixels down is %s", (offset, time) => {
    expect(timeAt(offset)).toBe(time);
  });
});

describe("an entry dropped on the grid", () => {
  const entry = (timeStart?: string, timeEnd?: string): CalendarEntry => ({
    id: "e",
    noteId: "n",
    noteTitle: "N",
    label: "",
    title: "N",
    date: "2026-12-14",
    timeStart,
    timeEnd,
    generated: false,
  });
  it.each([
    ["keeps an hour's length", entry("09:00", "10:00"), 14 * 64, { timeStart: "14:00", timeEnd: "15:00" }],
    ["stays within the day", entry("09:00", "10:00"), 23.5 * 64, { timeStart: "22:59", timeEnd: "23:59" }],
    ["of no length stays so", entry("09:00"), 10 * 64 + 10, { timeStart: "10:15" }],
    ["untimed gets half an hour", entry(), 8 * 64, { timeStart: "08:00", timeEnd: "08:30" }],
    ["untimed starts at 23:30 at the latest", entry(), 23.9 * 64, { timeStart: "23:30", timeEnd: "23:59" }],
  ])("%s", (_name, dropped, offset, times) => {
    expect(droppedTimes(dropped, offset)).toEqual(times);
  });
});

describe("a tile's edge dragged", () => {
  it.each<[string, "top" | "bottom", number, { timeStart: string; timeEnd: string }]>([
    ["bottom down an hour", "bottom", 60, { timeStart: "09:00", timeEnd: "11:00" }],
    ["bottom rounds to 15 minutes", "bottom", 37, { timeStart: "09:00", timeEnd: "10:30" }],
    ["bottom stops within the day", "bottom", 900, { timeStart: "09:00", timeEnd: "23:59" }],
    ["bottom stops a quarter of an hour after the start", "bottom", -120, { timeStart: "09:00", timeEnd: "09:15" }],
    ["top up half an hour", "top", -30, { timeStart: "08:30", timeEnd: "10:00" }],
    ["top stops at midnight", "top", -900, { timeStart: "00:00", timeEnd: "10:00" }],
    ["top stops a quarter of an hour before the end", "top", 300, { timeStart: "09:45", timeEnd: "10:00" }],
  ])("%s", (_name, edge, minutes, times) => {
    expect(resizedTimes("09:00", "10:00", edge, minutes)).toEqual(times);
  });
});

describe("an entry swept out on the grid", () => {
  it.each([
    [
      "down one day",
      { date: "2026-12-15", minute: 9 * 60 + 7 },
      { date: "2026-12-15", minute: 10 * 60 + 30 },
      { date: "2026-12-15", timeStart: "09:07", timeEnd: "10:30" },
    ],
    [
      "upwards",
      { date: "2026-12-15", minute: 11 * 60 },
      { date: "2026-12-15", minute: 10 * 60 },
      { date: "2026-12-15", timeStart: "10:00", timeEnd: "11:00" },
    ],
    [
      "across days, back in time",
      { date: "2026-12-17", minute: 8 * 60 },
      { date: "2026-12-15", minute: 14 * 60 },
      { date: "2026-12-15", timeStart: "14:00", timeEnd: "08:00", dateEnd: "2026-12-17" },
    ],
  ])("%s", (_name, pressed, released, entry) => {
    expect(sweptEntry(pressed, released)).toEqual(entry);
  });

  it.each([
    [-5, 0],
    [9.5 * 64, 570],
    [25 * 64, 23 * 60 + 59],
  ])("a spot %f pixels down is minute %i", (offset, minute) => {
    expect(minuteAt(offset)).toBe(minute);
  });
});

describe("the calendar's week", () => {
  let engine: MemoryEngine;
  let store: PageStore;
  let root: Root;
  let host: HTMLDivElement;
  const day = today();
  const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLElement | null;

  beforeEach(async () => {
    engine = new MemoryEngine();
    engine.notes.a.entries[0] = { ...engine.notes.a.entries[0], date: day, timeStart: "09:30", label: "Standup" };
    engine.notes.b.entries = [{ id: "e2", noteId: "b", date: day, label: "Errand", content: "" }];
    ({ store, host, root } = await mountCalendar(engine, (shown) => <Calendar store={shown} />));
    await act(async () => $("calendar-view-week")!.click());
  });

  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  it("draws timed entries as tiles where the engine puts them and the others in the untimed row", () => {
    const tile = $(`week-column-${day}`)!.querySelector("[data-testid=calendar-entry]") as HTMLElement;
    expect(tile.textContent).toBe("09:30Standup");
    expect(tile.style.top).toBe(`${9.5 * 64}px`);
    expect($(`week-untimed-${day}`)!.textContent).toBe("Errand");
    expect(engine.log.filter(({ method }) => method === "calendarWeek").at(-1)?.args).toEqual({
      start: weekStartOf(day),
      days: 7,
      hourHeight: 64,
    });
  });

  it("makes an entry at the time clicked in a new note", async () => {
    const column = $(`week-column-${day}`)!;
    column.getBoundingClientRect = () => new DOMRect(0, 100, 100, 24 * 64);
    await act(async () =>
      column.dispatchEvent(new MouseEvent("click", { bubbles: true, clientY: 100 + 14 * 64 + 10 })),
    );
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops[1]).toMatchObject({ op: "createEntry", date: day, timeStart: "14:15" });
    expect(store.getState().mainView).toBe("note");
  });

  it("makes an entry at the time clicked in the open note while the pen is on, and stays", async () => {
    await act(async () => store.openNote("a"));
    await act(async () => store.showCalendar());
    await act(async () => store.updateCalendarSettings({ penActive: true }));
    expect($("calendar-pen")!.textContent).toBe("Pen: Alpha");
    const column = $(`week-column-${day}`)!;
    column.getBoundingClientRect = () => new DOMRect(0, 100, 100, 24 * 64);
    await act(async () => column.dispatchEvent(new MouseEvent("click", { bubbles: true, clientY: 100 + 10 * 64 })));
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops[0]).toEqual({ op: "createEntry", noteId: "a", date: day, timeStart: "10:00" });
    expect(store.getState().mainView).toBe("calendar");
  });

  // The standup's tile at 09:30 and the column of a day beside it in the same week, laid out 100
  // pixels down the page.
  const standupAndNextDay = () => {
    const tile = $(`week-column-${day}`)!.querySelector("[data-testid=calendar-entry]") as HTMLElement;
    const next = addDays(day, 1 + (new Date(`${day}T12:00:00Z`).getUTCDay() === 6 ? -2 : 0));
    const target = $(`week-column-${next}`)!;
    target.getBoundingClientRect = () => new DOMRect(0, 100, 100, 24 * 64);
    tile.getBoundingClientRect = () => new DOMRect(0, 100 + 9.5 * 64, 100, 28);
    return { tile, next, target };
  };

  it("moves a tile dropped on another day to that day and the time its top landed at", async () => {
    const { tile, next, target } = standupAndNextDay();
    const data = new Map<string, string>();
    await act(async () => {
      // Grabbed 10 pixels below its top, let go with its top at 15:00.
      tile.dispatchEvent(dragEvent("dragstart", data, 100 + 9.5 * 64 + 10));
      target.dispatchEvent(dragEvent("dragover", data, 100 + 15 * 64 + 10));
      target.dispatchEvent(dragEvent("drop", data, 100 + 15 * 64 + 10));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([
      { op: "updateEntryDate", entryId: "e1", date: next },
      { op: "updateEntryTime", entryId: "e1", timeStart: "15:00" },
    ]);
  });

  it.each([
    ["down the grid: only the time", 0, 6 * 64, "y"],
    ["across it: only the day", 120, 10, "x"],
  ])("keeps a drag begun with Ctrl to the first axis it moved along, %s", async (_, dx, dy, axis) => {
    const { tile, next, target } = standupAndNextDay();
    const data = new Map<string, string>();
    const startY = 100 + 9.5 * 64 + 10;
    await act(async () => {
      tile.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, clientX: 50, clientY: startY, ctrlKey: true }));
      tile.dispatchEvent(dragEvent("dragstart", data, startY));
      const over = dragEvent("dragover", data, startY + dy);
      Object.defineProperty(over, "clientX", { value: 50 + dx });
      target.dispatchEvent(over);
      target.dispatchEvent(dragEvent("drop", data, startY + dy));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual(
      axis === "y"
        ? [{ op: "updateEntryTime", entryId: "e1", timeStart: "15:30" }]
        : [{ op: "updateEntryDate", entryId: "e1", date: next }],
    );
  });

  it("makes an entry from where a press on the grid started to where it was let go", async () => {
    const start = weekStartOf(day);
    const next = addDays(start, 1);
    for (const [index, date] of [start, next].entries()) {
      $(`week-column-${date}`)!.getBoundingClientRect = () => new DOMRect(100 * index, 100, 100, 24 * 64);
    }
    await act(async () => {
      $(`week-column-${start}`)!.dispatchEvent(
        new MouseEvent("mousedown", { bubbles: true, button: 0, clientX: 50, clientY: 100 + 15 * 64 }),
      );
      window.dispatchEvent(new MouseEvent("mousemove", { clientX: 150, clientY: 100 + 16.5 * 64 }));
    });
    expect(host.querySelectorAll("[data-testid=week-sweep]")).toHaveLength(2);
    await act(async () => {
      window.dispatchEvent(new MouseEvent("mouseup", { clientX: 150, clientY: 100 + 16.5 * 64 }));
      $(`week-column-${start}`)!.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops.filter(({ op }) => op === "createEntry")).toEqual([
      expect.objectContaining({ date: start, timeStart: "15:00", timeEnd: "16:30", dateEnd: next }),
    ]);
    expect(host.querySelectorAll("[data-testid=week-sweep]")).toHaveLength(0);
  });

  it("copies a tile dropped with Alt held to the time its top landed at", async () => {
    const tile = $(`week-column-${day}`)!.querySelector("[data-testid=calendar-entry]") as HTMLElement;
    const target = $(`week-column-${day}`)!;
    target.getBoundingClientRect = () => new DOMRect(0, 100, 100, 24 * 64);
    tile.getBoundingClientRect = () => new DOMRect(0, 100 + 9.5 * 64, 100, 28);
    const data = new Map<string, string>();
    await act(async () => {
      tile.dispatchEvent(dragEvent("dragstart", data, 100 + 9.5 * 64));
      target.dispatchEvent(dragEvent("dragover", data, 100 + 13 * 64, true));
      target.dispatchEvent(dragEvent("drop", data, 100 + 13 * 64, true));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([
      { op: "createEntry", noteId: "a", sourceEntryId: "e1", date: day, label: "Standup", timeStart: "13:00" },
      { op: "rememberCalendarCreation", entryId: "entry-1-a", wasNewNote: false },
    ]);
  });

  it("gives a tile the end its bottom edge was dragged to", async () => {
    engine.notes.a.entries[0] = { ...engine.notes.a.entries[0], timeEnd: "10:30" };
    await act(async () => $("calendar-next")!.click());
    await act(async () => $("calendar-previous")!.click());
    const tile = $(`week-column-${day}`)!.querySelector("[data-testid=calendar-entry]") as HTMLElement;
    tile.getBoundingClientRect = () => new DOMRect(0, 100, 100, 64);
    await act(async () => {
      tile.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0, clientY: 161 }));
      window.dispatchEvent(new MouseEvent("mousemove", { clientY: 161 + 64 }));
    });
    expect(tile.style.height).toBe("128px");
    await act(async () => {
      window.dispatchEvent(new MouseEvent("mouseup", { clientY: 161 + 64 }));
      tile.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([{ op: "updateEntryTime", entryId: "e1", timeStart: "09:30", timeEnd: "11:30" }]);
    expect(store.getState().mainView).toBe("calendar");
  });

  it("sends the undo key to the engine, but not from a field", async () => {
    const press = (target: EventTarget) =>
      act(async () => {
        target.dispatchEvent(new KeyboardEvent("keydown", { key: "z", ctrlKey: true, bubbles: true }));
      });
    const field = document.createElement("input");
    document.body.append(field);
    await press(field);
    field.remove();
    await press(document.body);
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([{ op: "undo" }]);
  });

  it("comes back in the view and on the period it was left on", async () => {
    await act(async () => $("calendar-view-day")!.click());
    await act(async () => $("calendar-next")!.click());
    await act(async () => root.unmount());
    root = createRoot(host);
    await act(async () => root.render(<Calendar store={store} />));
    expect($("calendar-day-view")).not.toBeNull();
    expect(engine.log.filter(({ method }) => method === "calendarWeek").at(-1)?.args.start).toBe(addDays(day, 1));
  });

  it("takes the time from a tile dropped on a day's untimed row", async () => {
    const tile = $(`week-column-${day}`)!.querySelector("[data-testid=calendar-entry]") as HTMLElement;
    const data = new Map<string, string>();
    await act(async () => {
      tile.dispatchEvent(dragEvent("dragstart", data));
      $(`week-untimed-${day}`)!.dispatchEvent(dragEvent("dragover", data));
      $(`week-untimed-${day}`)!.dispatchEvent(dragEvent("drop", data));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([{ op: "updateEntryTime", entryId: "e1", clearTime: true }]);
  });

  it("starts the week on the day the settings say and keeps to it", async () => {
    await act(async () => store.updateCalendarSettings({ weekStartDay: 1 }));
    const reads = () => engine.log.filter(({ method }) => method === "calendarWeek");
    expect(reads().at(-1)?.args.start).toBe(weekStartOf(day, 1));
    expect(host.querySelector(".week-day-name")?.textContent).toMatch(/^Mon /);
    await act(async () => $("calendar-next")!.click());
    expect(reads().at(-1)?.args.start).toBe(addDays(weekStartOf(day, 1), 7));
  });

  it("filters the notes it shows by the picks, In or Out, from the notes in view", async () => {
    await act(async () => $("calendar-filter-button")!.click());
    const panel = () => $("calendar-filter")!;
    expect(panel().textContent).toContain("Filter mode");
    const inView = engine.log.filter(({ method }) => method === "notesInRange").at(-1)?.args;
    expect(inView).toEqual({ from: weekStartOf(day), to: addDays(weekStartOf(day), 6) });
    const pick = (noteId: string) => $(`calendar-filter-note-${noteId}`)!.querySelector("input") as HTMLInputElement;
    await act(async () => pick("a").click());
    expect(engine.calendar.picks).toEqual(["a"]);
    expect($("calendar-filter-button")!.textContent).toBe("Filter (1)");
    // Only the picked note's tile is left; the errand's note is not picked.
    expect($(`week-untimed-${day}`)!.textContent).toBe("");
    expect($(`week-column-${day}`)!.textContent).toBe("09:30Standup");
    await act(async () => $("calendar-filter-out")!.click());
    expect(engine.calendar.filterMode).toBe("out");
    expect($(`week-untimed-${day}`)!.textContent).toBe("Errand");
    expect($(`week-column-${day}`)!.textContent).toBe("");
    await act(async () => $("calendar-filter-clear")!.click());
    expect(engine.calendar.picks).toEqual([]);
    expect($("calendar-filter-button")!.textContent).toBe("Filter");
  });

  it("zooms the grid with Ctrl and the wheel, reading the tiles at the new height", async () => {
    const grid = host.querySelector(".week-grid") as HTMLElement;
    const wheel = (deltaY: number, ctrlKey = true) =>
      act(async () => {
        grid.dispatchEvent(new WheelEvent("wheel", { deltaY, ctrlKey, bubbles: true, cancelable: true }));
      });
    const heights = () =>
      engine.log.filter(({ method }) => method === "calendarWeek").map(({ args }) => args.hourHeight);
    await wheel(-100);
    expect(heights().at(-1)).toBe(74);
    expect((host.querySelector(".week-grid-inner") as HTMLElement).style.height).toBe(`${24 * 74}px`);
    // Without Ctrl the wheel only scrolls.
    await wheel(100, false);
    expect(heights().at(-1)).toBe(74);
    await wheel(100);
    expect(heights().at(-1)).toBe(64);
  });

  it("keeps the day's panel beside the week once pinned, of the day chosen, the week one day wider", async () => {
    await act(async () => $("calendar-view-day")!.click());
    await act(async () => $("day-panel-pin")!.click());
    expect(engine.calendar.dayPanelPinned).toBe(true);
    await act(async () => $("calendar-view-week")!.click());
    const reads = () => engine.log.filter(({ method }) => method === "calendarWeek");
    expect(reads().at(-1)?.args).toMatchObject({ start: weekStartOf(day), days: 8 });
    expect($("calendar-day-panel")).not.toBeNull();
    const next = addDays(weekStartOf(day), 3);
    await act(async () => $(`week-day-name-${next}`)!.click());
    expect(engine.log.filter(({ method }) => method === "calendar").at(-1)?.args).toEqual({ from: next, to: next });
    await act(async () => $("calendar-view-month")!.click());
    expect($("calendar-day-panel")).not.toBeNull();
    await act(async () => $("day-panel-pin")!.click());
    expect($("calendar-day-panel")).toBeNull();
  });

  it("shows fewer or more days by the buttons or - and +, a day at a time below a week", async () => {
    const reads = () => engine.log.filter(({ method }) => method === "calendarWeek").map(({ args }) => args);
    const key = (name: string) =>
      act(async () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key: name, bubbles: true })));
    await act(async () => $("calendar-more-days")!.click());
    expect(reads().at(-1)).toMatchObject({ start: weekStartOf(day), days: 8 });
    await key("+");
    await key("=");
    expect(reads().at(-1)).toMatchObject({ days: 10 });
    expect(($("calendar-more-days") as HTMLButtonElement).disabled).toBe(true);
    for (let step = 0; step < 7; step++) await key("-");
    expect(reads().at(-1)).toMatchObject({ start: weekStartOf(day), days: 3 });
    await act(async () => $("calendar-next")!.click());
    expect(reads().at(-1)).toMatchObject({ start: addDays(weekStartOf(day), 1), days: 3 });
    // Narrowed past two days, it is the day view beside its panel.
    await key("-");
    await key("-");
    expect($("calendar-day-panel")).not.toBeNull();
    // Chosen again, the week is a whole week.
    await act(async () => $("calendar-view-week")!.click());
    expect(reads().at(-1)).toMatchObject({ days: 7 });
  });

  it("opens the grid at the hour the settings say", async () => {
    const grid = () => host.querySelector(".week-grid") as HTMLElement;
    expect(grid().scrollTop).toBe(8 * 64);
    await act(async () =>
      store.updateCalendarSettings({ scrollPreference: { mode: "range", rangeStart: 6, rangeEnd: 20 } }),
    );
    await act(async () => $("calendar-view-day")!.click());
    expect(grid().scrollTop).toBe(6 * 64);
  });

  it("moves a week at a time", async () => {
    await act(async () => $("calendar-next")!.click());
    expect(engine.log.filter(({ method }) => method === "calendarWeek").at(-1)?.args.start).toBe(
      addDays(weekStartOf(day), 7),
    );
  });

  it("shows today beside its panel, which lists the day's entries, and moves a day at a time", async () => {
    await act(async () => $("calendar-view-day")!.click());
    const reads = () => engine.log.filter(({ method }) => method === "calendarWeek");
    expect(reads().at(-1)?.args).toEqual({ start: day, days: 2, hourHeight: 64 });
    expect($(`week-column-${day}`)!.textContent).toBe("09:30Standup");
    const listed = () =>
      [...$("calendar-day-panel")!.querySelectorAll("[data-testid=calendar-entry]")].map((chip) => chip.textContent);
    expect(listed()).toEqual(["Errand", "09:30Standup"]);
    await act(async () => $("calendar-next")!.click());
    expect(reads().at(-1)?.args.start).toBe(addDays(day, 1));
    expect(engine.log.filter(({ method }) => method === "calendar").at(-1)?.args).toEqual({
      from: addDays(day, 1),
      to: addDays(day, 1),
    });
    expect(listed()).toEqual([]);
    expect($("calendar-day-panel")!.textContent).toContain("Nothing on this day.");
    // Back to the week of the day shown, then on a week, then the day view again.
    await act(async () => $("calendar-view-week")!.click());
    await act(async () => $("calendar-next")!.click());
    await act(async () => $("calendar-view-day")!.click());
    expect(reads().at(-1)?.args.start).toBe(addDays(weekStartOf(addDays(day, 1)), 7));
  });

  it.each([
    ["m", "calendar", undefined],
    ["y", "calendar-year", undefined],
    ["d", "calendar-day-view", { start: day, days: 2 }],
    ["W", "calendar-week", { start: weekStartOf(day), days: 7 }],
  ])("from the month, the key %s switches to the view %s", async (key, testId, read) => {
    await act(async () => $("calendar-view-month")!.click());
    const before = engine.log.length;
    // Pressed anywhere: the button clicked is gone with the view it was in.
    await act(async () => document.body.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    expect($(testId)).not.toBeNull();
    const reads = engine.log.slice(before).filter(({ method }) => method === "calendarWeek");
    if (read) expect(reads.at(-1)?.args).toMatchObject(read);
    else expect(reads).toEqual([]);
  });
});

describe("the day the day view opens on", () => {
  it.each([
    ["2026-12-13", "2026-12-16", "2026-12-16"],
    ["2026-12-13", "2026-12-19", "2026-12-19"],
    ["2026-12-13", "2026-12-20", "2026-12-13"],
    ["2026-12-13", "2026-12-12", "2026-12-13"],
  ])("after the week of %s, with today %s, is %s", (weekStart, now, opened) => {
    expect(dayAfterWeek(weekStart, now)).toBe(opened);
  });
});
