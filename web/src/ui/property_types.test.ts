import { describe, expect, it } from "vitest";
import { typeChangePreview } from "./property_types";

describe("typeChangePreview", () => {
  it.each([
    [
      { values: 0, cleared: 0, cut: 0 },
      "Values are converted where they can be read in the new type; the rest are dropped.",
    ],
    [{ values: 1, cleared: 0, cut: 0 }, "All 1 value can be read as Number."],
    [{ values: 4, cleared: 1, cut: 0 }, "1 of 4 values can’t be read as Number and will be deleted."],
    [
      { values: 4, cleared: 0, cut: 1 },
      "All 4 values can be read as Number; 1 with several options keeps only the first.",
    ],
    [
      { values: 5, cleared: 2, cut: 3 },
      "2 of 5 values can’t be read as Number and will be deleted; 3 with several options keep only the first.",
    ],
  ])("%j reads %s", (outcome, sentence) => {
    expect(typeChangePreview(outcome, "Number")).toBe(sentence);
  });
});
