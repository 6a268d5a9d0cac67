import { describe, expect, it } from "vitest";
import type { DocNode } from "../../engine/engine";
import { repointHashtags, unwriteHashtags } from "./hashtags";
import { doc, stateOf, treeOf } from "./test_docs";

const tag = (tagId: string, tagName: string, color = "#111111", marks?: DocNode["marks"]): DocNode => ({
  type: "hashtag",
  attrs: { tagId, tagName, color },
  ...(marks ? { marks } : {}),
});
const text = (value: string, marks?: DocNode["marks"]): DocNode => ({
  type: "text",
  text: value,
  ...(marks ? { marks } : {}),
});
const line = (...content: DocNode[]): DocNode => ({ type: "paragraph", attrs: { indent: 0 }, content });
const bold = [{ type: "bold" }];

describe("hashtags following their tag", () => {
  it("re-points a merged tag's hashtags and leaves others", () => {
    const state = stateOf(doc(line(text("a "), tag("t1", "plans"), text(" "), tag("t2", "work"))));
    const tr = repointHashtags(state, "t1", { id: "t9", name: "ideas", color: "#222222" })!;
    expect(tr.getMeta("addToHistory")).toBe(false);
    expect(treeOf(state.apply(tr))).toEqual(
      doc(line(text("a "), tag("t9", "ideas", "#222222"), text(" "), tag("t2", "work"))),
    );
  });

  it("turns a deleted tag's hashtags into text joined with its neighbours", () => {
    const state = stateOf(
      doc(
        line(text("see "), tag("t1", "ideas"), text(" today")),
        line(text("x", bold), tag("t1", "ideas", "#111111", bold)),
      ),
    );
    const tr = unwriteHashtags(state, "t1", "ideas")!;
    expect(tr.getMeta("addToHistory")).toBe(false);
    expect(treeOf(state.apply(tr))).toEqual(doc(line(text("see ideas today")), line(text("xideas", bold))));
  });

  it.each([
    [
      "re-pointing",
      (state: ReturnType<typeof stateOf>) => repointHashtags(state, "t5", { id: "t6", name: "n", color: "" }),
    ],
    ["unwriting", (state: ReturnType<typeof stateOf>) => unwriteHashtags(state, "t5", "n")],
  ])("%s a body without that tag changes nothing", (_name, change) => {
    expect(change(stateOf(doc(line(tag("t1", "a")))))).toBeNull();
  });
});
