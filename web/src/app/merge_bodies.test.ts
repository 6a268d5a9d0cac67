import { describe, expect, it } from "vitest";
import type { DocNode } from "../engine/engine";
import { mergeBodies, sameBlocks } from "./merge_bodies";

// A body of one paragraph per letter; the merge's result read back as letters.
const body = (letters: string): DocNode => ({
  type: "doc",
  content: [...letters].map((letter) => ({ type: "paragraph", content: [{ type: "text", text: letter }] })),
});
const letters = (doc: DocNode) => (doc.content ?? []).map((block) => block.content?.[0]?.text ?? "").join("");

describe("mergeBodies", () => {
  it.each([
    // base, mine, theirs, result, clashes
    ["abc", "axc", "abcd", "axcd", 0],
    ["abc", "axc", "ayc", "axyc", 1],
    ["a", "ax", "ay", "axy", 0],
    ["abc", "abc", "abd", "abd", 0], // only theirs changed
    ["abc", "", "abc", "", 0], // theirs unchanged: mine, even empty
    ["abc", "abd", "abd", "abd", 0], // both made the same change
    ["abcde", "xbcde", "abcdy", "xbcdy", 0], // far apart
    ["abcd", "abd", "abcdz", "abdz", 0], // a deletion and an addition elsewhere
    ["ab", "b", "", "b", 1], // theirs deleted what mine kept: it stays
  ])("base %s, mine %s, theirs %s gives %s", (base, mine, theirs, result, clashes) => {
    const merged = mergeBodies(body(base), body(mine), body(theirs));
    expect(letters(merged.doc)).toBe(result);
    expect(merged.clashes).toBe(clashes);
  });

  it("reads a block the editor wrote with its default attributes as the engine's copy of it", () => {
    const withDefaults: DocNode = {
      type: "doc",
      content: [
        { type: "paragraph", attrs: { indent: 0 }, content: [{ type: "text", text: "a" }] },
        { type: "taskList", content: [{ type: "taskItem", attrs: { checked: false, vtId: "t1" }, content: [] }] },
      ],
    };
    const plain: DocNode = {
      type: "doc",
      content: [
        { type: "paragraph", content: [{ type: "text", text: "a" }] },
        { type: "taskList", content: [{ type: "taskItem", attrs: { vtId: "t2" }, content: [] }] },
      ],
    };
    expect(sameBlocks(withDefaults, plain)).toBe(true);
    expect(sameBlocks(withDefaults, body("a"))).toBe(false);
  });

  it("joins split text runs and treats plain text as paragraphs", () => {
    const split: DocNode = {
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [
            { type: "text", text: "milk " },
            { type: "text", text: "and", marks: [{ type: "bold" }] },
            { type: "text", text: " eggs" },
          ],
        },
      ],
    };
    const joined: DocNode = {
      type: "doc",
      content: [
        {
          type: "paragraph",
          content: [
            { type: "text", text: "milk" },
            { type: "text", text: " and ", marks: [{ type: "bold" }] },
            { type: "text", text: "eggs" },
          ],
        },
      ],
    };
    expect(sameBlocks(split, joined)).toBe(true);
    expect(sameBlocks("a\n\n\nb", body("ab"))).toBe(true);
    expect(sameBlocks("  ", { type: "doc", content: [{ type: "paragraph" }] })).toBe(true);
  });
});
