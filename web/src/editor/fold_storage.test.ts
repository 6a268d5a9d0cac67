import { beforeEach, describe, expect, it } from "vitest";
import { editKey, loadFolds, saveFolds } from "./fold_storage";

describe("remembered folds", () => {
  beforeEach(() => localStorage.clear());

  it("keeps each body's folds under its edit key in the note's map", () => {
    saveFolds(localStorage, "n1", editKey("n1"), ["heading-1-A"]);
    saveFolds(localStorage, "n1", editKey("n1", "e7"), ["list-item-0-x"]);
    expect(JSON.parse(localStorage.getItem("tamble:folds:local:n1")!)).toEqual({
      "__note__:n1": ["heading-1-A"],
      e7: ["list-item-0-x"],
    });
    expect(loadFolds(localStorage, "n1", "e7")).toEqual(["list-item-0-x"]);
  });

  it.each([["not json"], ["[1,2]"], ['{"__note__:n1": "heading-1-A"}']])("reads %s as empty", (stored) => {
    localStorage.setItem("tamble:folds:local:n1", stored);
    expect(loadFolds(localStorage, "n1", editKey("n1"))).toEqual([]);
  });

  it("forgets a body once it has no folds", () => {
    saveFolds(localStorage, "n1", editKey("n1"), ["heading-1-A"]);
    saveFolds(localStorage, "n1", editKey("n1"), []);
    expect(localStorage.getItem("tamble:folds:local:n1")).toBeNull();
  });
});
