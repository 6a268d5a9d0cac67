import { describe, expect, it } from "vitest";
import { visibleRange } from "./Calendar";
import { inViewTitle, togglePick } from "./CalendarFilter";

describe("the filter's lists", () => {
  it.each([
    [{ from: "2026-12-01", to: "2026-12-31" }, "In December"],
    [{ from: "2026-12-27", to: "2027-01-02" }, "In December and January"],
  ])("the notes in view of %o are titled %s", (range, title) => {
    expect(inViewTitle(range)).toBe(title);
  });

  it("picks a note, or lets a picked one go", () => {
    expect(togglePick(["a"], "b")).toEqual(["a", "b"]);
    expect(togglePick(["a", "b"], "a")).toEqual(["b"]);
  });

  it.each([
    ["week", "2026-12-27", undefined, { from: "2026-12-27", to: "2027-01-02" }],
    ["day", "2026-12-31", undefined, { from: "2026-12-31", to: "2027-01-01" }],
    ["month", "2026-12-27", "2027-02", { from: "2027-02-01", to: "2027-02-28" }],
    ["year", "2026-12-27", "2027-02", { from: "2026-12-01", to: "2026-12-31" }],
  ] as const)("the %s view on %s (month %s) shows %o", (view, shown, month, range) => {
    expect(visibleRange(view, shown, month, "2026-12-15")).toEqual(range);
  });
});
