import { describe, expect, it } from "vitest";
import { bestMatches } from "./matching";

const names = ["garden-beds", "Seed list", "overgarden", "Garden", "travel", "sea-garden"];

describe("bestMatches", () => {
  it.each([
    ["garden", ["garden-beds", "Garden", "sea-garden", "overgarden"]],
    ["SEE", ["Seed list"]],
    ["list", ["Seed list"]],
    ["zzz", []],
    ["", names],
  ])("finds %j best first", (query, expected) => {
    expect(bestMatches(names, (name) => name, query, 10)).toEqual(expected);
  });

  it("stops at the limit", () => {
    expect(bestMatches(names, (name) => name, "garden", 2)).toEqual(["garden-beds", "Garden"]);
  });
});
