import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryEngine } from "../../app/memory_engine";
import { PageStore } from "../../app/store";
import type { DatabaseViewAnswer, ViewColumn } from "../../engine/engine";
import { NotePage } from "../NotePage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const columns: ViewColumn[] = [
  { id: "native:title", name: "Title", type: "title", native: true, kinds: ["entry"] },
  { id: "p-cost", name: "Cost", type: "number", native: false, kinds: ["entry"] },
  {
    id: "p-status",
    name: "Status",
    type: "select",
    native: false,
    kinds: ["entry"],
    def: { id: "p-status", name: "Status", type: "select", options: { choices: [{ id: "c1", name: "Todo" }] } },
  },
];

// A view of `count` entries, the table of the note "a" unless `view` says otherwise.
function viewOf(count: number, view: DatabaseViewAnswer["view"] = { v: 1, layout: "table" }): DatabaseViewAnswer {
  return {
    noteId: "a",
    view,
    layout: view.layout ?? "table",
    mayEdit: true,
    tablesOff: false,
    columns,
    rowCount: count,
    gathered: count,
    offset: 0,
    rows: Array.from({ length: count }, (_, index) => ({
      id: `entry:e${index}`,
      kind: "entry",
      recordId: `e${index}`,
      own: true,
      title: `Row ${index}`,
      cells: index % 2 === 0 ? { "p-status": "c1" } : {},
    })),
    calculations: {},
    reorder: { allowed: true },
  };
}

describe("a note shown as a database", () => {
  let engine: MemoryEngine;
  let store: PageStore;
  let host: HTMLDivElement;
  let root: Root;
  const $ = (id: string) => host.querySelector<HTMLElement>(`[data-testid="${id}"]`);
  const settle = () => act(async () => void (await new Promise((resolve) => setTimeout(resolve, 0))));

  async function show(view: DatabaseViewAnswer) {
    engine.notes.a.note.viewDef = view.view;
    engine.databaseViews.a = view;
    await store.start();
    await store.openNote("a");
    await act(async () => root.render(<NotePage store={store} />));
    await settle();
  }

  beforeEach(() => {
    engine = new MemoryEngine();
    store = new PageStore(engine);
    host = document.createElement("div");
    document.body.appendChild(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    store.stop();
  });

  it("draws only the first rows of a table of 10,000 and reads only their block", async () => {
    await show(viewOf(10_000));
    const drawn = host.querySelectorAll('[data-testid="db-row"]');
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(60);
    expect(drawn[0].textContent).toContain("Row 0");
    const reads = engine.log.filter(({ method }) => method === "databaseView").map(({ args }) => args.limit);
    expect(reads.every((limit) => limit === 200)).toBe(true);
    expect($("db-count")?.textContent).toBe("10000 rows");
  });

  it("writes the layout picked, the sort clicked and the column hidden to the note's view", async () => {
    await show(viewOf(3));
    const views = () =>
      engine.log
        .filter(({ method, args }) => method === "op" && args.op === "changeNoteView")
        .map(({ args }) => args.view);
    await act(async () => $("layout-board")!.click());
    await act(async () => host.querySelector<HTMLElement>('[data-testid="db-header-p-cost"] .db-header-name')!.click());
    await act(async () => $("db-column-menu-p-status")!.click());
    await act(async () => $("db-hide-column")!.click());
    expect(views()).toEqual([
      { v: 1, layout: "board", lens: "board" },
      { sort: [{ by: "p-cost", dir: "asc" }] },
      { columns: [{ id: "native:title" }, { id: "p-cost" }, { id: "p-status", hidden: true }] },
    ]);
  });

  it("sends a typed cell as its column's value, and a choice as its id", async () => {
    await show(viewOf(3));
    const cell = (row: number, columnId: string) => {
      const rows = host.querySelectorAll<HTMLElement>('[data-testid="db-row"]');
      return rows[row].querySelector<HTMLElement>(`[data-testid="db-cell-${columnId}"]`)!;
    };
    await act(async () => cell(1, "p-cost").click());
    const input = $("cell-editor-p-cost") as HTMLInputElement;
    await act(async () => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setValue.call(input, "12.5");
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    await act(async () => void input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    await act(async () => cell(1, "p-status").click());
    const select = $("cell-editor-p-status") as HTMLSelectElement;
    await act(async () => {
      select.value = "c1";
      select.dispatchEvent(new Event("change", { bubbles: true }));
    });
    const edits = engine.log
      .filter(({ method, args }) => method === "op" && args.op === "editCells")
      .map(({ args }) => args.edits);
    expect(edits).toEqual([
      [{ rowId: "entry:e1", columnId: "p-cost", value: 12.5 }],
      [{ rowId: "entry:e1", columnId: "p-status", value: "c1" }],
    ]);
  });

  it("moves a card dropped on another column of the board to that group", async () => {
    const board = viewOf(2, { v: 1, layout: "board", group: { by: "p-status" } });
    board.groups = [
      { key: "c1", label: "Todo", count: 1, rows: [0] },
      { key: null, label: "No status", count: 1, rows: [1] },
    ];
    await show(board);
    const card = host.querySelector<HTMLElement>('[data-testid="db-card"][data-row-id="entry:e0"]')!;
    const target = host.querySelector<HTMLElement>('[data-testid="db-board-column"][data-group-key="__none__"]')!;
    const dragEvent = (type: string) => {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, "dataTransfer", {
        value: { setData: () => undefined, dropEffect: "none", effectAllowed: "all" },
      });
      return event;
    };
    await act(async () => void card.dispatchEvent(dragEvent("dragstart")));
    await act(async () => void target.dispatchEvent(dragEvent("dragover")));
    await act(async () => void target.dispatchEvent(dragEvent("drop")));
    const moves = engine.log.filter(({ method, args }) => method === "op" && args.op === "moveRowToGroup");
    expect(moves.map(({ args }) => args)).toEqual([
      { op: "moveRowToGroup", noteId: "a", rowId: "entry:e0", from: "c1" },
    ]);
  });
});
