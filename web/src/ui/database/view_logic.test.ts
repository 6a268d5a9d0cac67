import { describe, expect, it } from "vitest";
import type { ViewColumn } from "../../engine/engine";
import {
  cellText,
  groupMove,
  layoutPatch,
  nextSort,
  tableLines,
  timelineLayout,
  typedCellValue,
  visibleLines,
} from "./view_logic";

const column = (type: string, extra: Partial<ViewColumn> = {}): ViewColumn => ({
  id: `p-${type}`,
  name: type,
  type,
  native: false,
  kinds: ["entry", "note", "media"],
  ...extra,
});

describe("view logic", () => {
  it("cycles a header's sort: ascending, descending, none; another column starts ascending", () => {
    const cases: [Parameters<typeof nextSort>[0], string, ReturnType<typeof nextSort>][] = [
      [undefined, "a", [{ by: "a", dir: "asc" }]],
      [[{ by: "a", dir: "asc" }], "a", [{ by: "a", dir: "desc" }]],
      [[{ by: "a", dir: "desc" }], "a", null],
      [[{ by: "a", dir: "desc" }], "b", [{ by: "b", dir: "asc" }]],
    ];
    for (const [sort, by, next] of cases) expect(nextSort(sort, by)).toEqual(next);
  });

  it("remembers a layout other than the table as the lens", () => {
    expect(layoutPatch("board")).toEqual({ v: 1, layout: "board", lens: "board" });
    expect(layoutPatch("table")).toEqual({ v: 1, layout: "table" });
    expect(layoutPatch("notes")).toEqual({ v: 1, layout: "notes" });
  });

  it("reads typed cells by their column's type", async () => {
    const readDate = (text: string) => Promise.resolve(text === "tomorrow" ? "2026-03-03" : null);
    const cases: [ViewColumn, string, unknown][] = [
      [column("number"), "42", { value: 42 }],
      [column("number"), "forty", { problem: "“forty” isn’t a number" }],
      [column("number"), "  ", { value: null }],
      [column("date"), "tomorrow", { value: "2026-03-03" }],
      [column("date"), "someday", { problem: "“someday” isn’t a date" }],
      [column("time", { id: "native:time", native: true }), "9:30", { value: "09:30/10:30" }],
      [column("time", { id: "native:time", native: true }), "9:30-10:15", { value: "09:30/10:15" }],
      [column("time", { id: "native:time", native: true }), "23:30", { value: "23:30/23:59" }],
      [
        column("time", { id: "native:time", native: true }),
        "10:00-9:00",
        expect.objectContaining({ problem: expect.any(String) }),
      ],
      [
        column("time", { id: "native:time", native: true }),
        "9:75",
        expect.objectContaining({ problem: expect.any(String) }),
      ],
      [column("title", { id: "native:title", native: true }), "", { value: "" }],
      [column("text"), " Shed ", { value: "Shed" }],
    ];
    for (const [typedColumn, typed, expected] of cases) {
      expect(await typedCellValue(typedColumn, typed, readDate), `${typedColumn.type} “${typed}”`).toEqual(expected);
    }
  });

  it("shows cells by their names, not their ids", () => {
    const names = { tags: [{ id: "t1", name: "work" }], tree: [{ id: "n1", title: "Home", children: [] }] };
    const select = column("select", {
      def: { id: "p", name: "Status", type: "select", options: { choices: [{ id: "c1", name: "Todo" }] } },
    });
    const cases: [ViewColumn, unknown, string][] = [
      [select, "c1", "Todo"],
      [select, "gone", "gone"],
      [column("tags"), ["t1", "t9"], "#work #t9"],
      [column("parent"), ["n1"], "Home"],
      [column("checkbox"), true, "✓"],
      [column("checkbox"), false, ""],
      [column("date"), "2026-03-05/2026-03-08", "2026-03-05 – 2026-03-08"],
      [column("files"), ["m1", "m2"], "2 files"],
      [column("kind"), "note", "notebook"],
      [column("text"), undefined, ""],
    ];
    for (const [shown, value, text] of cases) expect(cellText(shown, value, names), `${shown.type}`).toBe(text);
  });

  it("draws only the lines near the scroll position of a long table", () => {
    expect(visibleLines(0, 340, 34, 10_000)).toEqual({ first: 0, last: 18 });
    expect(visibleLines(34 * 5000, 340, 34, 10_000)).toEqual({ first: 4992, last: 5018 });
    expect(visibleLines(34 * 9995, 340, 34, 10_000)).toEqual({ first: 9987, last: 10_000 });
    expect(visibleLines(0, 340, 34, 0)).toEqual({ first: 0, last: 0 });
  });

  it("puts each group's heading above its rows", () => {
    const groups = [
      { key: "a", label: "A", count: 1, rows: [2] },
      { key: null, label: "No status", count: 2, rows: [0, 1] },
    ];
    expect(tableLines(2, undefined)).toEqual([
      { kind: "row", position: 0 },
      { kind: "row", position: 1 },
    ]);
    expect(tableLines(3, groups).map((line) => (line.kind === "group" ? line.group.label : line.position))).toEqual([
      "A",
      2,
      "No status",
      0,
      1,
    ]);
  });

  it("names a move's groups only when they are not the empty one, and none for the same group", () => {
    expect(groupMove("n", "entry:e", "a", "b")).toEqual({ noteId: "n", rowId: "entry:e", from: "a", to: "b" });
    expect(groupMove("n", "entry:e", null, "b")).toEqual({ noteId: "n", rowId: "entry:e", to: "b" });
    expect(groupMove("n", "entry:e", "a", null)).toEqual({ noteId: "n", rowId: "entry:e", from: "a" });
    expect(groupMove("n", "entry:e", "a", "a")).toBeNull();
  });

  it("gives overlapping spans lanes of their own, whatever order the rows come in", () => {
    const day = (date: string) => Date.parse(`${date}T00:00:00Z`) / 86_400_000;
    const { bars, from, to, lanes } = timelineLayout([
      { position: 0, value: "2026-03-09" },
      { position: 1, value: "2026-03-05/2026-03-08" },
      { position: 2, value: "2026-03-06" },
      { position: 3, value: undefined },
      { position: 4, value: "2026-03-01/2026-03-04" },
    ]);
    const laneOf = Object.fromEntries(bars.map((bar) => [bar.position, bar.lane]));
    expect(laneOf).toEqual({ 4: 0, 1: 0, 2: 1, 0: 0 });
    expect(lanes).toBe(2);
    expect([from, to]).toEqual([day("2026-03-01") - 3, day("2026-03-09") + 3]);
    expect(timelineLayout([{ position: 0, value: "2026-03-05T09:00/2026-03-08T17:00" }]).bars[0]).toMatchObject({
      start: day("2026-03-05"),
      end: day("2026-03-08"),
    });
  });
});
