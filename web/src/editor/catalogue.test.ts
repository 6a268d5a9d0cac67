import { describe, expect, it } from "vitest";
import { moveToolbarItem, slashItems, slashMenu, toolbarOrder, visibleToolbar } from "./catalogue";

const all = () => true;

describe("the slash menu", () => {
  it.each<[string, string[]]>([
    ["", slashItems.map((item) => item.id)],
    ["h2", ["heading2"]],
    ["LIST", ["taskList", "bulletList", "orderedList"]],
    ["todo", ["taskList"]],
    ["photo", ["image", "camera"]],
    ["[[", ["noteLink"]],
    ["ine", []],
    ["hor", ["divider"]],
  ])("offers for %j", (query, ids) => {
    expect(slashMenu(query, all).map((item) => item.id)).toEqual(ids);
  });

  it("leaves out what the editor cannot offer", () => {
    expect(slashMenu("photo", (id) => id !== "camera").map((item) => item.id)).toEqual(["image"]);
  });
});

describe("the toolbar arrangement", () => {
  it("puts named items first and leaves drag out off phones", () => {
    const order = toolbarOrder({ order: ["bold", "undo", "nonsense"] }, false);
    expect(order.slice(0, 4)).toEqual(["bold", "undo", "redo", "indent"]);
    expect(order).not.toContain("drag");
    expect(order).not.toContain("nonsense");
    expect(toolbarOrder({}, true)).toContain("drag");
  });

  it("keeps hidden items in the order but does not show them", () => {
    expect(visibleToolbar({ hidden: ["undo", "redo"] }, false)[0]).toBe("indent");
  });

  it("moves one visible item to another's place, hidden items and drag staying put", () => {
    const arrangement = { order: ["undo", "redo", "indent", "outdent", "drag", "move-up"], hidden: ["redo"] };
    const order = moveToolbarItem(arrangement, "move-up", "undo", false);
    expect(order.slice(0, 7)).toEqual(["move-up", "redo", "undo", "indent", "drag", "outdent", "move-down"]);
  });
});
