import { describe, expect, it } from "vitest";
import { numberOptionsOf, readNumberEntry, showNumber, type NumberOptions } from "./number_entry";

describe("readNumberEntry", () => {
  it.each<[string, NumberOptions, number | null]>([
    ["25%", {}, 0.25],
    ["25", { format: "percent" }, 0.25],
    ["25 %", { format: "percent" }, 0.25],
    ["1,000", {}, 1000],
    ["1h 30m", { format: "duration" }, 90],
    ["45m", { format: "duration" }, 45],
    ["2h", { format: "duration" }, 120],
    ["3 kg", { unit: "kg" }, 3],
    ["2.6", { format: "integer" }, 3],
    ["abc", {}, null],
    ["1h 30m", {}, null],
    ["%", {}, null],
  ])("reads %j with %j as %j", (typed, options, expected) => {
    expect(readNumberEntry(typed, options)).toBe(expected);
  });
});

describe("showNumber", () => {
  it.each<[number, NumberOptions, string]>([
    [0.125, { format: "percent", decimals: 1 }, "12.5%"],
    [0.25, { format: "percent" }, "25%"],
    [90, { format: "duration" }, "1h 30m"],
    [60, { format: "duration" }, "1h"],
    [30, { format: "duration" }, "30m"],
    [2.5, { decimals: 2 }, "2.50"],
    [3, { unit: "kg" }, "3 kg"],
    [2.6, { format: "integer" }, "3"],
    [0.1 + 0.2, {}, "0.3"],
  ])("shows %j with %j as %j", (value, options, expected) => {
    expect(showNumber(value, options)).toBe(expected);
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
