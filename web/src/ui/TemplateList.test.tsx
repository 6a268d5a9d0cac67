import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import type { Root } from "react-dom/client";
import { MemoryEngine } from "../app/memory_engine";
import type { TemplateRecord } from "../engine/engine";
import { Calendar } from "./Calendar";
import { dragEvent, mountCalendar } from "./calendar_test_support";
import { today } from "./CommitField";
import { endAfter, kTemplateDragType, TemplateList } from "./TemplateList";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("an entry made from a template", () => {
  it.each([
    ["07:00", 45, "07:45"],
    ["23:30", 60, "23:59"],
    ["09:15", 150, "11:45"],
  ])("starting at %s for %i minutes ends at %s", (start, minutes, end) => {
    expect(endAfter(start, minutes)).toBe(end);
  });
});

describe("the sidebar's templates", () => {
  let engine: MemoryEngine;
  let root: Root;
  let host: HTMLDivElement;
  const day = today();
  const swim: TemplateRecord = {
    id: "t1",
    entryId: "e1",
    noteId: "a",
    label: "Swim",
    entryLabel: "Swim",
    duration: 45,
    noteTitle: "Alpha",
    color: "#2f5fd0",
  };
  const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLElement | null;
  const ops = () => engine.log.filter(({ method }) => method === "op").map(({ args }) => args);

  beforeEach(async () => {
    engine = new MemoryEngine();
    engine.templates = [swim];
    ({ host, root } = await mountCalendar(engine, (shown) => (
      <>
        <TemplateList store={shown} />
        <Calendar store={shown} />
      </>
    )));
  });

  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  // Drags the template from the sidebar onto the element, let go `clientY` pixels down the page.
  const dropOn = async (target: HTMLElement, clientY = 0) => {
    const data = new Map<string, string>();
    await act(async () => {
      $("template-t1")!.dispatchEvent(dragEvent("dragstart", data));
      target.dispatchEvent(dragEvent("dragover", data, clientY));
      target.dispatchEvent(dragEvent("drop", data, clientY));
    });
    expect(data.has(kTemplateDragType)).toBe(true);
  };

  it("are named by their note and label in the note's colour", () => {
    expect($("template-t1")!.textContent).toBe("Alpha - Swim");
    expect($("template-t1")!.style.color).toBe("rgb(47, 95, 208)");
  });

  it("make an entry at the minute dropped on the grid for the template's length", async () => {
    await act(async () => $("calendar-view-week")!.click());
    const column = $(`week-column-${day}`)!;
    column.getBoundingClientRect = () => new DOMRect(0, 100, 100, 24 * 64);
    await dropOn(column, 100 + 7 * 64);
    expect(ops()).toEqual([
      {
        op: "createEntry",
        noteId: "a",
        sourceEntryId: "e1",
        date: day,
        label: "Swim",
        timeStart: "07:00",
        timeEnd: "07:45",
      },
      { op: "rememberCalendarCreation", entryId: "entry-1-a", wasNewNote: false },
    ]);
  });

  it("make an entry without a time dropped on a day of the month or the untimed row", async () => {
    await act(async () => $("calendar-view-week")!.click());
    await dropOn($(`week-untimed-${day}`)!);
    await act(async () => $("calendar-view-month")!.click());
    await dropOn($(`calendar-day-${day}`)!);
    const made = ops().filter(({ op }) => op === "createEntry");
    expect(made).toEqual([
      { op: "createEntry", noteId: "a", sourceEntryId: "e1", date: day, label: "Swim" },
      { op: "createEntry", noteId: "a", sourceEntryId: "e1", date: day, label: "Swim" },
    ]);
  });
});
