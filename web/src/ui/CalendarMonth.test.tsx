import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import type { Root } from "react-dom/client";
import { MemoryEngine } from "../app/memory_engine";
import type { PageStore } from "../app/store";
import { dragEvent, mountCalendar } from "./calendar_test_support";
import { CalendarMonth, monthRowCount, shiftMonth, shownPerCell, zoomedRowHeight } from "./CalendarMonth";
import { today } from "./CommitField";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("moving months", () => {
  it.each([
    ["2026-12", 1, "2027-01"],
    ["2026-01", -1, "2025-12"],
    ["2026-05", 14, "2027-07"],
  ])("moves %s by %i months to %s", (month, by, moved) => {
    expect(shiftMonth(month, by)).toBe(moved);
  });
});

describe("zooming the month's rows", () => {
  it.each([
    [96, true, 110],
    [96, false, 83],
    [400, true, 420],
    [70, false, 64],
  ])("a row of %i pixels zoomed (in: %s) is %i", (height, zoomIn, zoomed) => {
    expect(zoomedRowHeight(height, zoomIn)).toBe(zoomed);
  });

  it.each([
    [120, 4],
    [96, 3],
    [64, 1],
    [192, 7],
  ])("a row of %i pixels shows %i entries a day", (height, shown) => {
    expect(shownPerCell(height)).toBe(shown);
  });
});

describe("the calendar's month", () => {
  let engine: MemoryEngine;
  let store: PageStore;
  let root: Root;
  let host: HTMLDivElement;
  const month = today().slice(0, 7);
  const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLElement | null;

  beforeEach(async () => {
    engine = new MemoryEngine();
    engine.notes.a.entries[0] = { ...engine.notes.a.entries[0], date: `${month}-10`, dateEnd: `${month}-11` };
    engine.notes.b.entries = [
      { id: "e2", noteId: "b", date: `${month}-11`, timeStart: "09:30", label: "Dentist", content: "" },
    ];
    ({ store, host, root } = await mountCalendar(engine, (shown) => <CalendarMonth store={shown} />));
  });

  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  it("shows each day's entries, an entry of several days as a bar, today marked, and opens a note", async () => {
    const names = (date: string) =>
      [...($(`calendar-day-${date}`)?.querySelectorAll("[data-testid=calendar-entry]") ?? [])].map(
        (chip) => chip.textContent,
      );
    expect(names(`${month}-11`)).toEqual(["09:30Dentist"]);
    expect(names(`${month}-10`)).toEqual([]);
    const row = $(`calendar-day-${month}-10`)!.parentElement!;
    const bars = [...row.querySelectorAll(":scope > [data-testid=calendar-entry]")] as HTMLElement[];
    expect(bars.map((bar) => bar.textContent)).toEqual(["Alpha"]);
    expect(bars[0].style.position).toBe("absolute");
    expect($(`calendar-day-${today()}`)?.getAttribute("aria-current")).toBe("date");
    const dentist = $(`calendar-day-${month}-11`)!.querySelector("button") as HTMLButtonElement;
    await act(async () => dentist.click());
    expect(store.getState().mainView).toBe("note");
    expect(store.getState().openNoteId).toBe("b");
  });

  it("shows as many entries as fit in a day and the rest after +N more", async () => {
    engine.notes.b.entries = Array.from({ length: 8 }, (_, index) => ({
      id: `busy-${index}`,
      noteId: "b",
      date: `${month}-25`,
      timeStart: `1${index}:00`,
      label: `Slot ${index}`,
      content: "",
    }));
    await act(async () => store.receive({ collections: ["entries"], noteIds: [], notifications: [] }));
    const cell = () => $(`calendar-day-${month}-25`)!;
    const chips = () => [...cell().querySelectorAll("[data-testid=calendar-entry]")].map((chip) => chip.textContent);
    // A row of 120 pixels holds four entries: three and "+N more".
    expect(chips()).toEqual(["10:00Slot 0", "11:00Slot 1", "12:00Slot 2"]);
    expect(cell().querySelector("[data-testid=calendar-more]")?.textContent).toBe("+5 more");
    // Only what a cell shows is asked for; the day opened is asked for whole.
    const reads = () =>
      engine.log
        .filter(({ method, args }) => method === "calendarMonth" && args.month === month)
        .map(({ args }) => args);
    expect(reads().at(-1)).toEqual({ month, cellLimit: 4 });
    await act(async () => (cell().querySelector("[data-testid=calendar-more]") as HTMLButtonElement).click());
    expect(reads().at(-1)).toEqual({ month, cellLimit: 4, fullDay: `${month}-25` });
    expect(chips()).toHaveLength(8);
    expect(cell().querySelector("[data-testid=calendar-more]")).toBeNull();
  });

  it("opens a day's note or the month's with Ctrl and a click on its number or heading", async () => {
    const ctrlClick = (element: HTMLElement) =>
      act(async () => element.dispatchEvent(new MouseEvent("click", { bubbles: true, ctrlKey: true })));
    const opened = () => engine.log.filter(({ method }) => method === "note").map(({ args }) => args.noteId);
    await ctrlClick($(`calendar-day-number-${month}-12`)!);
    expect(opened().at(-1)).toBe(`time-${month}-12`);
    await act(async () => store.showCalendar());
    await ctrlClick($(`month-heading-${month}`)!);
    expect(opened().at(-1)).toBe(`time-${month}`);
  });

  it("makes an entry on a day clicked in a new note, and opens it", async () => {
    await act(async () => $(`calendar-day-${month}-20`)!.click());
    const made = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(made.map(({ op }) => op)).toEqual(["createNote", "createEntry", "rememberCalendarCreation"]);
    expect(made[1]).toMatchObject({ noteId: store.getState().openNoteId, date: `${month}-20` });
    // The undo key can take the entry back, and the note made for it.
    expect(made[2]).toEqual({
      op: "rememberCalendarCreation",
      entryId: `entry-0-${store.getState().openNoteId}`,
      wasNewNote: true,
    });
    expect(store.getState().mainView).toBe("note");
  });

  it("makes an entry on a day clicked in the open note while the pen is on, and opens it", async () => {
    await act(async () => store.openNote("b"));
    await act(async () => store.showCalendar());
    await act(async () => store.updateCalendarSettings({ penActive: true }));
    await act(async () => $(`calendar-day-${month}-20`)!.click());
    const made = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(made).toEqual([
      { op: "createEntry", noteId: "b", date: `${month}-20` },
      { op: "rememberCalendarCreation", entryId: "entry-1-b", wasNewNote: false },
    ]);
    expect(store.getState().mainView).toBe("note");
    expect(store.getState().openNoteId).toBe("b");
  });

  it("opens a repeat's note with the repeat kept to be written in", async () => {
    engine.notes.b.entries.push({
      id: `b__recur__${month}-25`,
      noteId: "b",
      date: `${month}-25`,
      content: "",
      generated: true,
    });
    await act(async () => store.receive({ collections: ["entries"], noteIds: [], notifications: [] }));
    const chip = $(`calendar-day-${month}-25`)!.querySelector("[data-testid=calendar-entry]") as HTMLElement;
    expect(chip.getAttribute("draggable")).toBe("false");
    await act(async () => chip.click());
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([{ op: "ensureOccurrence", noteId: "b", date: `${month}-25` }]);
    expect(store.getState().openNoteId).toBe("b");
    expect(store.getState().shownEntryId).toBe(`b__recur__${month}-25`);
    expect(engine.log.filter(({ method }) => method === "note").at(-1)?.args).toEqual({
      noteId: "b",
      showEntryId: `b__recur__${month}-25`,
    });
  });

  it("moves an entry dragged to another day, keeping its span", async () => {
    const chip = $(`calendar-day-${month}-10`)!.parentElement!.querySelector(":scope > [data-testid=calendar-entry]")!;
    const data = new Map<string, string>();
    await act(async () => {
      chip.dispatchEvent(dragEvent("dragstart", data));
      $(`calendar-day-${month}-20`)!.dispatchEvent(dragEvent("dragover", data));
      $(`calendar-day-${month}-20`)!.dispatchEvent(dragEvent("drop", data));
    });
    const moved = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(moved).toEqual([{ op: "updateEntryDate", entryId: "e1", date: `${month}-20`, dateEnd: `${month}-21` }]);
  });

  it("copies an entry dropped with Alt held into its note on that day, its span kept", async () => {
    const chip = $(`calendar-day-${month}-10`)!.parentElement!.querySelector(":scope > [data-testid=calendar-entry]")!;
    const data = new Map<string, string>();
    await act(async () => {
      chip.dispatchEvent(dragEvent("dragstart", data));
      $(`calendar-day-${month}-20`)!.dispatchEvent(dragEvent("dragover", data, 0, true));
      $(`calendar-day-${month}-20`)!.dispatchEvent(dragEvent("drop", data, 0, true));
    });
    const ops = engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
    expect(ops).toEqual([
      {
        op: "createEntry",
        noteId: "a",
        sourceEntryId: "e1",
        date: `${month}-20`,
        dateEnd: `${month}-21`,
      },
      { op: "rememberCalendarCreation", entryId: "entry-1-a", wasNewNote: false },
    ]);
  });

  it("lays the weeks out from the week start chosen in the settings", async () => {
    const heads = () => [...host.querySelectorAll(".calendar-weekday")].map((head) => head.textContent);
    expect(heads()).toEqual(["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]);
    await act(async () => store.updateCalendarSettings({ weekStartDay: 1 }));
    expect(heads()).toEqual(["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]);
    // The first of the month stands in the column of its weekday counted from Monday.
    const firstRow = $(`calendar-day-${month}-01`)!.parentElement!;
    const column = [...firstRow.children].indexOf($(`calendar-day-${month}-01`)!);
    expect(column).toBe((new Date(`${month}-01T12:00:00Z`).getUTCDay() + 6) % 7);
  });

  it("colours the month's heading and its day numbers by the date colours, today's number aside", async () => {
    engine.dateColor = "#112233";
    await act(async () => store.receive({ collections: ["userPrefs"], noteIds: [], notifications: [] }));
    expect($(`month-heading-${month}`)!.style.color).toBe("rgb(17, 34, 51)");
    const other = today().endsWith("-15") ? `${month}-16` : `${month}-15`;
    const number = (date: string) => $(`calendar-day-${date}`)!.querySelector(".calendar-day-number") as HTMLElement;
    expect(number(other).style.color).toBe("rgb(17, 34, 51)");
    expect(number(today()).style.color).toBe("");
  });

  it("lists months one after another, reading those near the one shown, and moves between them", async () => {
    const reads = () => engine.log.filter(({ method }) => method === "calendarMonth").map(({ args }) => args.month);
    const read = () => new Set(reads());
    const pause = () => act(() => new Promise((resolve) => setTimeout(resolve, 60)));
    // The month shown is read first, its neighbours a moment after; the list holds a year before
    // and more after.
    expect(reads()[0]).toBe(month);
    await pause();
    expect(read()).toEqual(new Set([shiftMonth(month, -1), month, shiftMonth(month, 1)]));
    expect($(`month-heading-${shiftMonth(month, -1)}`)).not.toBeNull();
    await act(async () => $("calendar-next")!.click());
    const next = shiftMonth(month, 1);
    expect($("calendar-title")!.textContent).toBe($(`month-heading-${next}`)!.textContent);
    await pause();
    expect(read().has(shiftMonth(month, 2))).toBe(true);
    expect($(`calendar-day-${next}-01`)).not.toBeNull();
    // Far away, the list grows to hold the month asked for.
    for (let step = 0; step < 16; step++) await act(async () => $("calendar-next")!.click());
    expect($(`month-heading-${shiftMonth(month, 17)}`)).not.toBeNull();
    await act(async () => $("calendar-today")!.click());
    expect($(`calendar-day-${month}-10`)?.parentElement?.textContent).toContain("Alpha");
    // Left at once, the calendar comes back on the month it showed.
    await act(async () => $("calendar-next")!.click());
    expect(store.calendarPlace.month).toBe(next);
  });

  it.each([
    ["2026-02", 0, 4],
    ["2026-02", 1, 5],
    ["2026-03", 1, 6],
    ["2026-06", 0, 5],
  ])("%s with weeks from weekday %i takes %i rows", (shown, weekStartDay, rows) => {
    expect(monthRowCount(shown, weekStartDay)).toBe(rows);
  });
});
