import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import type { Root } from "react-dom/client";
import { MemoryEngine } from "../app/memory_engine";
import type { EventReading, EventSpan } from "../engine/engine";
import { additionOfReading, repeatToSave } from "./add_event";
import { AddForm, type AddFormRequest } from "./AddForm";
import { mountCalendar } from "./calendar_test_support";
import { CommandPalette } from "./CommandPalette";
import { markedPieces } from "./event_reading";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const span = (start: number, end: number, text: string, kind: EventSpan["kind"], gives: EventSpan["gives"]) => ({
  start,
  end,
  text,
  kind,
  gives,
});

describe("the repeat an addition saves", () => {
  it.each([
    [
      "starts on the date, at the times",
      { freq: "weekly" as const, days: [1] },
      { date: "2027-01-04", timeStart: "19:00", timeEnd: "20:00" },
      { freq: "weekly", startDate: "2027-01-04", days: [1], timeStart: "19:00", timeEnd: "20:00" },
    ],
    [
      "drops an end before its start",
      { freq: "daily" as const, until: "2026-12-01" },
      { date: "2027-01-04" },
      { freq: "daily", startDate: "2027-01-04" },
    ],
    [
      "keeps an end after it, as tasks",
      { freq: "monthly" as const, monthDays: [3], until: "2027-06-30" },
      { date: "2027-01-03", isTask: true },
      { freq: "monthly", startDate: "2027-01-03", monthDays: [3], until: "2027-06-30", isTask: true },
    ],
  ])("%s", (_name, repeat, addition, saved) => {
    expect(repeatToSave(repeat, addition)).toEqual(saved);
  });
});

describe("a palette line made at once", () => {
  it("is an event when the line says a date, a time or a repeat; a time without an end lasts an hour", () => {
    const made = additionOfReading(
      { date: "2027-01-06", timeStart: "23:30", location: "Blue Cafe", spans: [], title: "Lunch" },
      "2027-01-05",
    );
    expect(made).toMatchObject({ kind: "event", date: "2027-01-06", timeStart: "23:30", timeEnd: "23:59" });
    expect(made.location).toBe("Blue Cafe");
  });

  it("is a notebook on today when nothing in it is a date", () => {
    expect(additionOfReading({ spans: [], title: "Garden plans" }, "2027-01-05")).toMatchObject({
      kind: "notebook",
      scheduled: false,
      title: "Garden plans",
    });
  });
});

describe("a line cut at what was read in it", () => {
  it.each([
    [
      "pieces in order",
      "Gym every mon at 7",
      [span(4, 13, "every mon", "repeat", ["repeat"]), span(14, 18, "at 7", "when", ["time"])],
      ["Gym ", "[every mon]", " ", "[at 7]"],
    ],
    [
      "a span past the end or over another is left out",
      "abc",
      [span(0, 2, "ab", "when", []), span(1, 3, "bc", "when", []), span(2, 9, "c", "place", [])],
      ["[ab]", "c"],
    ],
  ])("%s", (_name, text, spans, pieces) => {
    expect(markedPieces(text, spans).map((piece) => (piece.span ? `[${piece.text}]` : piece.text))).toEqual(pieces);
  });
});

describe("the add form and the palette", () => {
  let engine: MemoryEngine;
  let root: Root;
  let host: HTMLDivElement;
  const line = "Lunch with Sam tomorrow at noon at Blue Cafe";
  const reading: EventReading = {
    date: "2027-01-06",
    timeStart: "12:00",
    location: "Blue Cafe",
    spans: [
      span(15, 31, "tomorrow at noon", "when", ["date", "time"]),
      span(35, 44, "Blue Cafe", "place", ["location"]),
    ],
    title: "Lunch with Sam",
    hint: "January 6th, 2027 · 12pm · Blue Cafe",
  };
  const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLInputElement | null;
  const ops = () => engine.log.filter(({ method }) => method === "op").map(({ args }) => args);
  const asked = () => engine.log.filter(({ method }) => method === "parseEventText").map(({ args }) => args);
  const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
  const type = async (input: HTMLInputElement, value: string) => {
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await settle();
  };
  const enter = async (input: HTMLElement) => {
    await act(async () => {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    });
    await settle();
    await settle();
  };
  const mountForm = async (request: AddFormRequest) => {
    ({ host, root } = await mountCalendar(engine, (store) => (
      <AddForm store={store} request={request} onClose={() => undefined} />
    )));
  };

  beforeEach(() => {
    engine = new MemoryEngine();
    engine.readings[line] = reading;
  });

  afterEach(() => {
    act(() => root.unmount());
    host.remove();
  });

  it("marks what it read, fills the fields from it, and files the new event under its day", async () => {
    await mountForm({ kind: "event", date: "2027-01-05" });
    await type($("add-title")!, line);
    expect([...host.querySelectorAll('[data-testid="read-span"]')].map((mark) => mark.textContent)).toEqual([
      "tomorrow at noon",
      "Blue Cafe",
    ]);
    expect($("add-date")!.value).toBe("2027-01-06");
    expect([$("add-time-start")!.value, $("add-time-end")!.value]).toEqual(["12:00", "13:00"]);
    expect($("add-place")!.value).toBe("Blue Cafe");
    expect(asked().at(-1)).toMatchObject({ anchor: "2027-01-05", scheduled: true });

    await enter($("add-title")!);
    expect(ops().map(({ op }) => op)).toEqual(["createNote", "createEntry", "updateNoteTitle"]);
    expect(ops()[0]).toMatchObject({ parentId: "time-2027-01-06" });
    expect(ops()[1]).toMatchObject({ date: "2027-01-06", timeStart: "12:00", timeEnd: "13:00", location: "Blue Cafe" });
    expect(ops()[2]).toMatchObject({ title: "Lunch with Sam" });
  });

  it("reads a clicked span no more, and a field set by hand stops being read", async () => {
    await mountForm({ kind: "event", date: "2027-01-05" });
    await type($("add-title")!, line);
    await act(async () => {
      host
        .querySelectorAll('[data-testid="read-span"]')[1]
        .dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    await settle();
    expect(asked().at(-1)).toMatchObject({ ignore: ["blue cafe"] });

    await type($("add-place")!, "Home");
    expect(asked().at(-1)).toMatchObject({ accept: { location: false, date: true } });
  });

  it("adds an event to a notebook without a repeat, labelled with the title", async () => {
    await mountForm({ kind: "entry", noteId: "b" });
    await type($("add-title")!, line);
    expect(asked().at(-1)).toMatchObject({ accept: { repeat: false } });
    expect($("add-repeat")).toBeNull();
    await enter($("add-title")!);
    expect(ops()).toEqual([
      expect.objectContaining({ op: "createEntry", noteId: "b", label: "Lunch with Sam", timeStart: "12:00" }),
    ]);
  });

  it("saves nothing for an empty line, and a notebook needs no date", async () => {
    await mountForm({ kind: "notebook" });
    expect($("add-save")!.disabled).toBe(true);
    await type($("add-title")!, "Garden plans");
    expect($("add-scheduled")!.checked).toBe(false);
    await enter($("add-title")!);
    expect(ops().map(({ op }) => op)).toEqual(["createNote", "updateNoteTitle"]);
    expect(ops()[0]).not.toHaveProperty("parentId");
  });

  it("offers the line as an event in the palette, with its hint, and makes it with Enter", async () => {
    ({ host, root } = await mountCalendar(engine, (store) => (
      <CommandPalette store={store} onClose={() => undefined} openAddForm={() => undefined} />
    )));
    await type($("palette-input")!, line);
    expect($("palette-create")!.textContent).toBe("Create event “Lunch with Sam”");
    expect($("palette-hint")!.textContent).toBe("January 6th, 2027 · 12pm · Blue Cafe");
    await enter($("palette-input")!);
    expect(ops().map(({ op }) => op)).toEqual(["createNote", "createEntry", "updateNoteTitle"]);

    await type($("palette-input")!, "Garden plans");
    expect($("palette-create")!.textContent).toBe("Create notebook “Garden plans”");
  });
});
