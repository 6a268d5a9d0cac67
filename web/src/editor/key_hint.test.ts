import { describe, expect, it } from "vitest";
import { keyHint } from "./key_hint";

describe("shortcut hints", () => {
  it.each([
    ["Mod-Alt-1", true, "⌘⌥1"],
    ["Mod-Alt-1", false, "Ctrl+Alt+1"],
    ["Shift-Tab", true, "⇧⇥"],
    ["Mod-l", false, "Ctrl+L"],
  ])("%s on a Mac: %s", (spec, mac, shown) => {
    expect(keyHint(spec, mac)).toBe(shown);
  });
});
