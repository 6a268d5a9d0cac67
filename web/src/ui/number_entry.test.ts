import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import { numberOptionsOf, readNumberEntry, showNumber, type NumberOptions } from "./number_entry";

// The engine's tests read the same table, so both sides read and show numbers alike.
const table = JSON.parse(
  // Tests run from the interface's own folder.
  readFileSync(resolve(process.cwd(), "../tests/fixtures/number_entries.json"), "utf8"),
) as {
  shown: { value: number; options: NumberOptions; shown: string }[];
  typed: { typed: string; options: NumberOptions; value: number | null }[];
};

describe("readNumberEntry", () => {
  it.each(table.typed)("reads $typed with $options", ({ typed, options, value }) => {
    expect(readNumberEntry(typed, options)).toBe(value);
  });
});

describe("showNumber", () => {
  it.each(table.shown)("shows $value with $options", ({ value, options, shown }) => {
    expect(showNumber(value, options)).toBe(shown);
  });
});

describe("numberOptionsOf", () => {
  it("takes the definition's number options and leaves out what says nothing", () => {
    expect(numberOptionsOf({ number: { format: "percent", unit: "", decimals: 1 } })).toEqual({
      format: "percent",
      unit: undefined,
      decimals: 1,
    });
    expect(numberOptionsOf(undefined)).toEqual({ format: undefined, unit: undefined, decimals: undefined });
  });
});
