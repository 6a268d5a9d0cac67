import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { MemoryEngine, paragraph } from "../app/memory_engine";
import { PageStore, usePageState } from "../app/store";
import type { NoteNode } from "../engine/engine";
import { previewLines } from "./BodyPreview";
import { ConfirmDialogHost, DialogFrame } from "./ConfirmDialog";
import { trashedNotice } from "./engine_notices";
import { NotePage, selectTitleWhenOpened } from "./NotePage";
import { NoteTree } from "./NoteTree";
import { canDropOn, shownChildren } from "./note_tree";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const node = (id: string, title: string, children: NoteNode[] = [], extra: Partial<NoteNode> = {}): NoteNode => ({
  id,
  title,
  children,
  ...extra,
});

// One vault: Alpha holding Child, Beta pinned, and the Jots note the sidebar shows elsewhere.
const vaultTree = (): NoteNode[] => [
  node("note-local-v1", "tamble", [
    node("a", "Alpha", [node("c", "Child")]),
    node("b", "Beta", [], { bookmarkedAt: 1 }),
    node("note-jots", "Jots"),
  ]),
];

const vault = {
  id: "v1",
  name: "tamble",
  root: "/home/someone/Documents/tamble",
  rootNoteId: "note-local-v1",
  home: true,
  state: "ready",
  message: "",
  warnings: [],
};

function Tree({ store }: { store: PageStore }) {
  const tree = usePageState(store, (state) => state.tree);
  const openNoteId = usePageState(store, (state) => state.openNoteId);
  return <NoteTree store={store} tree={tree} vaults={[vault]} openNoteId={openNoteId} />;
}

// A drag event as the browser sends it, with just enough of a DataTransfer.
function drag(target: Element, type: string) {
  const event = new Event(type, { bubbles: true, cancelable: true });
  const data = new Map<string, string>();
  Object.defineProperty(event, "dataTransfer", {
    value: {
      setData: (kind: string, value: string) => data.set(kind, value),
      getData: (kind: string) => data.get(kind) ?? "",
      dropEffect: "none",
      effectAllowed: "all",
    },
  });
  target.dispatchEvent(event);
}

function typeInto(input: HTMLInputElement, value: string) {
  input.focus();
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(input, value);
  input.dispatchEvent(new Event("input", { bubbles: true }));
  input.blur();
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe("the sidebar and the note page", () => {
  let engine: MemoryEngine;
  let store: PageStore;
  let root: Root;
  let host: HTMLDivElement;
  const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLElement;
  const ops = () => engine.log.filter(({ method }) => method === "op").map(({ args }) => args);

  beforeEach(async () => {
    localStorage.clear();
    engine = new MemoryEngine();
    engine.state = { ...engine.state, vaults: [vault] };
    engine.tree = vaultTree();
    engine.notes.a.entries[0] = {
      ...engine.notes.a.entries[0],
      timeStart: "09:00",
      timeEnd: "10:00",
      label: "Standup",
    };
    store = new PageStore(engine);
    await store.start();
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
  });
  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    store.stop();
  });

  it("lists a vault's notes with pinned ones first and system notes left out", async () => {
    await act(async () => root.render(<Tree store={store} />));
    const titles = [...host.querySelectorAll(".tree-title")].map((title) => title.textContent);
    expect(titles).toEqual(["Beta", "Alpha"]);
  });

  it("a level of a thousand notes shows its first rows at once, the open one among them, and the rest soon after", async () => {
    const many = Array.from({ length: 1000 }, (_, index) => node(`n${index}`, `Note ${index}`));
    engine.tree = [node("note-local-v1", "tamble", many)];
    engine.notes.n900 = { note: { id: "n900", title: "Note 900", childIds: [] }, entries: [], handOrder: false };
    await store.start();
    await act(async () => store.openNote("n900"));
    act(() => root.render(<Tree store={store} />));
    const rows = () => host.querySelectorAll(".tree-title").length;
    expect(rows()).toBeLessThan(1000);
    expect($("note-title-n0")).not.toBeNull();
    expect($("note-title-n900")).not.toBeNull();
    for (let turn = 0; turn < 20 && rows() < 1000; turn++) await settle();
    expect(rows()).toBe(1000);
  });

  it("dropping a note onto another moves it inside; onto its own child does nothing", async () => {
    await act(async () => root.render(<Tree store={store} />));
    await act(async () => {
      drag($("note-b"), "dragstart");
      drag($("note-a"), "dragover");
      drag($("note-a"), "drop");
    });
    // Dropping opened Alpha, so its child shows.
    await act(async () => {
      drag($("note-a"), "dragstart");
      drag($("note-c"), "dragover");
      drag($("note-c"), "drop");
    });
    expect(ops()).toEqual([{ op: "moveNote", noteId: "b", parentId: "a" }]);
  });

  it("double-clicking a note renames it in place; Escape leaves it as it was", async () => {
    await act(async () => root.render(<Tree store={store} />));
    const rename = async (key: string) => {
      await act(async () => $("note-b").dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
      const input = $("rename-input") as HTMLInputElement;
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      await act(async () => {
        setter.call(input, "Beta notes");
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await act(async () => input.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true })));
    };
    await rename("Escape");
    await rename("Enter");
    expect(ops()).toEqual([{ op: "updateNoteTitle", noteId: "b", title: "Beta notes" }]);
  });

  it("the tree is reached with Tab and walked with the arrow keys; Enter opens a note", async () => {
    await act(async () => root.render(<Tree store={store} />));
    const key = (name: string) =>
      act(async () => {
        (document.activeElement as HTMLElement).dispatchEvent(
          new KeyboardEvent("keydown", { key: name, bubbles: true }),
        );
      });
    const tabStops = [...host.querySelectorAll<HTMLElement>(".tree-row")].filter((row) => row.tabIndex === 0);
    expect(tabStops).toEqual([$("note-b")]);
    $("note-b").focus();
    await key("ArrowDown");
    expect(document.activeElement).toBe($("note-a"));
    expect($("note-c")).toBeNull();
    await key("ArrowRight");
    expect($("note-c")).not.toBeNull();
    await key("ArrowRight");
    expect(document.activeElement).toBe($("note-c"));
    await key("ArrowLeft");
    expect(document.activeElement).toBe($("note-a"));
    await key("ArrowLeft");
    expect($("note-c")).toBeNull();
    await key("Enter");
    await settle();
    expect(store.getState().openNoteId).toBe("a");
  });

  it("folders open before a restart are open after it", async () => {
    await act(async () => root.render(<Tree store={store} />));
    await act(async () => $("note-a").querySelector<HTMLElement>(".tree-expander")!.click());
    expect($("note-c")).not.toBeNull();
    act(() => root.unmount());
    root = createRoot(host);
    await act(async () => root.render(<Tree store={store} />));
    expect($("note-c")).not.toBeNull();
  });

  it("a note just made opens with its title selected", async () => {
    selectTitleWhenOpened("a");
    await store.openNote("a");
    await act(async () => root.render(<NotePage store={store} />));
    const title = $("note-title") as HTMLInputElement;
    expect(document.activeElement).toBe(title);
    expect([title.selectionStart, title.selectionEnd]).toEqual([0, title.value.length]);
  });

  it("Escape closes a note's menu and gives the focus back to its button", async () => {
    await act(async () => root.render(<Tree store={store} />));
    $("note-menu-a").focus();
    await act(async () => $("note-menu-a").click());
    expect($("menu-delete")).not.toBeNull();
    (document.activeElement as HTMLElement).blur();
    await act(
      async () => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })),
    );
    expect($("menu-delete")).toBeNull();
    expect(document.activeElement).toBe($("note-menu-a"));
  });

  it("a menu that would run past the bottom of the window opens upwards", async () => {
    await act(async () => root.render(<Tree store={store} />));
    const measured = vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (
      this: HTMLElement,
    ) {
      const bottom = this.classList.contains("popup-menu-list") ? window.innerHeight + 40 : 0;
      return new DOMRect(0, bottom - 100, 100, 100);
    });
    await act(async () => $("note-menu-a").click());
    expect(host.querySelector(".popup-menu-list")?.classList.contains("above")).toBe(true);
    measured.mockRestore();
  });

  it("deleting asks with the title, what is inside and where the copy goes", async () => {
    await act(async () =>
      root.render(
        <>
          <Tree store={store} />
          <ConfirmDialogHost />
        </>,
      ),
    );
    await act(async () => $("note-menu-a").click());
    await act(async () => $("menu-delete").click());
    const dialog = $("confirm-dialog");
    expect(dialog.querySelector("h2")?.textContent).toBe("Delete “Alpha” and 1 notebook inside?");
    expect(dialog.querySelector("p")?.textContent).toBe("A copy goes to the folder’s .trash/.");
    expect(ops()).toEqual([]);
    await act(async () => $("confirm-ok").click());
    await settle();
    expect(ops()).toEqual([{ op: "deleteNote", noteId: "a" }]);
  });

  it("an entry's header sends each field it changes", async () => {
    await store.openNote("a");
    await act(async () => root.render(<NotePage store={store} />));
    const header = $("entry-header-e1");
    const field = (testId: string) => header.querySelector(`[data-testid="${testId}"]`) as HTMLInputElement;
    await act(async () => typeInto(field("entry-label"), "Planning"));
    await act(async () => typeInto(field("entry-date"), "2025-02-01"));
    await act(async () => typeInto(field("entry-time-end"), ""));
    await settle();
    expect(ops()).toEqual([
      { op: "updateEntryLabel", entryId: "e1", label: "Planning" },
      { op: "updateEntryDate", entryId: "e1", date: "2025-02-01" },
      // Only clearing removes a time: the end goes with the start, and the start comes back.
      { op: "updateEntryTime", entryId: "e1", clearTime: true },
      { op: "updateEntryTime", entryId: "e1", timeStart: "09:00" },
    ]);
  });

  it.each([
    [
      "a whole time",
      (start: HTMLInputElement) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(start, "14:00");
        start.dispatchEvent(new Event("input", { bubbles: true }));
      },
    ],
    // A 12-hour field has no value until its AM or PM is given.
    [
      "a key before the field has a value",
      (start: HTMLInputElement) => start.dispatchEvent(new KeyboardEvent("keydown", { key: "0", bubbles: true })),
    ],
  ])(
    "a start time being typed (%s) shows the end time next, before the way to make the entry undated",
    async (_how, type) => {
      engine.notes.a.entries[0] = { ...engine.notes.a.entries[0], timeStart: undefined, timeEnd: undefined };
      await store.openNote("a");
      await act(async () => root.render(<NotePage store={store} />));
      const header = $("entry-header-e1");
      const field = (testId: string) => header.querySelector(`[data-testid="${testId}"]`) as HTMLInputElement | null;
      expect(field("entry-time-end")).toBeNull();
      const start = field("entry-time-start")!;
      start.focus();
      await act(async () => type(start));
      const focusable = [...header.querySelectorAll("input, button")];
      expect(focusable.indexOf(field("entry-time-end")!)).toBe(focusable.indexOf(start) + 1);
    },
  );

  it("Enter in the title or an entry's label moves the caret into the text below", async () => {
    // jsdom lays nothing out; an editor taking the focus asks where its caret is drawn.
    Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
    Range.prototype.getBoundingClientRect ??= () => new DOMRect();
    await store.openNote("a");
    await act(async () => root.render(<NotePage store={store} />));
    const enter = async (field: HTMLElement) => {
      field.focus();
      await act(async () => void field.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    };
    await enter($("note-title"));
    expect(document.activeElement).toBe($("note-body"));
    const label = $("entry-header-e1").querySelector('[data-testid="entry-label"]') as HTMLElement;
    await enter(label);
    expect(document.activeElement).toBe($("entry-body-e1"));
    // A field the person goes on to straight after keeps the focus: the body does not take it
    // back a frame later.
    await enter(label);
    const tags = $("entry-header-e1").querySelector('[data-testid="entry-tags-input"]') as HTMLElement;
    tags.focus();
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(document.activeElement).toBe(tags);
  });
});

// A store over `engine`, started, and an empty root to render into.
async function pageOver(engine: MemoryEngine) {
  const store = new PageStore(engine);
  await store.start();
  const host = document.createElement("div");
  document.body.append(host);
  return { store, host, root: createRoot(host) };
}

function closePage({ store, host, root }: { store: PageStore; host: HTMLElement; root: Root }) {
  act(() => root.unmount());
  host.remove();
  store.stop();
}

// Stands in for the browser's IntersectionObserver: the test says which elements came near.
class NearnessDouble {
  static all: NearnessDouble[] = [];
  readonly targets: Element[] = [];
  constructor(private readonly report: (records: { isIntersecting: boolean; target: Element }[]) => void) {
    NearnessDouble.all.push(this);
  }
  observe(target: Element) {
    this.targets.push(target);
  }
  unobserve(target: Element) {
    this.targets.splice(this.targets.indexOf(target) >>> 0, 1);
  }
  disconnect() {
    this.targets.length = 0;
  }
  // As the browser does, the record names the watched element the one that came near is in.
  static comeNear(element: Element) {
    for (const observer of NearnessDouble.all) {
      const near = observer.targets.filter((target) => target.contains(element));
      if (near.length > 0) observer.report(near.map((target) => ({ isIntersecting: true, target })));
    }
  }
}

describe("a note with many entries", () => {
  let engine: MemoryEngine;
  let store: PageStore;
  let root: Root;
  let host: HTMLDivElement;
  const count = 120;

  beforeEach(async () => {
    vi.stubGlobal("IntersectionObserver", NearnessDouble);
    NearnessDouble.all = [];
    engine = new MemoryEngine();
    engine.notes.long = {
      note: { id: "long", title: "Long", childIds: [] },
      entries: Array.from({ length: count }, (_, index) => ({
        id: `x${index}`,
        noteId: "long",
        date: "",
        content: paragraph(`item ${index}`),
      })),
      handOrder: false,
    };
    Object.assign(engine.notes.long.entries[2], { date: "2026-03-05", timeStart: "09:00", timeEnd: "10:30" });
    ({ store, host, root } = await pageOver(engine));
    await store.openNote("long");
  });
  afterEach(() => {
    closePage({ store, host, root });
    vi.unstubAllGlobals();
  });

  const headers = () => host.querySelectorAll("[data-testid^=entry-header-]").length;
  const grown = async () => {
    for (let turn = 0; turn < 30 && headers() < count; turn++) await settle();
    await settle();
  };
  const editors = () => host.querySelectorAll(".ProseMirror").length;
  const preview = (id: string) => host.querySelector(`[data-testid="entry-body-${id}-preview"]`) as HTMLElement;

  it("shows the first cards at once and every header over the next tasks, bodies as text", async () => {
    await act(async () => root.render(<NotePage store={store} />));
    expect(headers()).toBeLessThan(count);
    for (let turn = 0; turn < 30 && headers() < count; turn++) await settle();
    expect(headers()).toBe(count);
    // Only the note's own body has an editor; entries show their text until they come near.
    expect(editors()).toBe(1);
    expect(preview("x7").textContent).toBe("item 7");
  });

  it("shows a far card's date and times as text, and its fields once it comes near", async () => {
    await act(async () => root.render(<NotePage store={store} />));
    const card = host.querySelector('[data-testid="entry-x2"]') as HTMLElement;
    const shown = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "2-digit", day: "2-digit" }).format(
      new Date(2026, 2, 5),
    );
    expect(card.querySelector("[data-testid=entry-when-text]")?.textContent).toContain(shown);
    expect(card.querySelector("[data-testid=entry-date]")).toBeNull();
    expect(card.hasAttribute("data-near")).toBe(false);
    act(() => NearnessDouble.comeNear(card));
    await grown();
    expect(card.hasAttribute("data-near")).toBe(true);
    expect((card.querySelector("[data-testid=entry-date]") as HTMLInputElement).value).toBe("2026-03-05");
    expect((card.querySelector("[data-testid=entry-time-end]") as HTMLInputElement).value).toBe("10:30");
    expect(card.querySelector("[data-testid=entry-when-text]")).toBeNull();
  });

  it("mounts an entry's editor when it comes near the screen once the list has grown, or at once when pressed", async () => {
    await act(async () => root.render(<NotePage store={store} />));
    act(() => NearnessDouble.comeNear(preview("x3")));
    expect(host.querySelector('[data-testid="entry-body-x3"]')).toBeNull();
    await grown();
    expect(host.querySelector('[data-testid="entry-body-x3"]')?.textContent).toBe("item 3");
    await act(async () => preview("x5").focus());
    const editor = host.querySelector('[data-testid="entry-body-x5"]');
    expect(editor?.textContent).toBe("item 5");
    expect(document.activeElement).toBe(editor);
    expect(editors()).toBe(3);
  });
});

describe("body previews", () => {
  it.each<[string, Parameters<typeof previewLines>[0], { text: string; level: number }[]]>([
    ["nothing", undefined, [{ text: "", level: 0 }]],
    [
      "plain text",
      "one\n\nthree",
      [
        { text: "one", level: 0 },
        { text: "", level: 0 },
        { text: "three", level: 0 },
      ],
    ],
    [
      "a heading, a hashtag and a list",
      {
        type: "doc",
        content: [
          { type: "heading", attrs: { level: 2 }, content: [{ type: "text", text: "Plan" }] },
          {
            type: "paragraph",
            content: [
              { type: "text", text: "see " },
              { type: "hashtag", attrs: { tagName: "work" } },
            ],
          },
          {
            type: "bulletList",
            content: [
              { type: "listItem", content: [{ type: "paragraph", content: [{ type: "text", text: "milk" }] }] },
            ],
          },
        ],
      },
      [
        { text: "Plan", level: 2 },
        { text: "see #work", level: 0 },
        { text: "milk", level: 0 },
      ],
    ],
  ])("read %s as lines", (_, body, lines) => {
    expect(previewLines(body)).toEqual(lines);
  });
});

describe("tree rules", () => {
  const tree = vaultTree();
  it.each([
    ["b", "a", true],
    ["c", "b", true],
    ["a", "c", false], // into its own child
    ["c", "a", false], // already there
    ["a", "a", false],
    ["note-jots", "a", false], // system notes keep their place
  ])("dropping %s onto %s moves it: %s", (dragged, target, expected) => {
    expect(canDropOn(tree, dragged, target)).toBe(expected);
  });

  it("pins come first in the order they were pinned", () => {
    const notes = [node("x", "X"), node("y", "Y", [], { bookmarkedAt: 20 }), node("z", "Z", [], { bookmarkedAt: 10 })];
    expect(shownChildren(notes).map((note) => note.id)).toEqual(["z", "y", "x"]);
  });
});

describe("messages", () => {
  it.each([
    [[{ kind: "notebook", title: "Plan" }], "Deleted notebook", "Plan · in Recently deleted for 30 days"],
    [[{ kind: "entry", title: "" }], "Deleted entry", "Untitled · in Recently deleted for 30 days"],
    [[{ kind: "entry" }, { kind: "entry" }, { kind: "entry" }], "Deleted 3 entries", "In Recently deleted for 30 days"],
    [
      [{ kind: "entry" }, { kind: "notebook", foreign: true }],
      "Deleted 2 items",
      "In Recently deleted for 30 days · 1 in the owner’s Recently deleted",
    ],
  ])("a deletion of %j reads %s", (items, title, description) => {
    expect(trashedNotice(items)).toMatchObject({ title, description });
  });
});

describe("dialogs", () => {
  // A button that opens a dialog, which holds a button that opens another over it.
  function Opener() {
    const [open, setOpen] = useState(0);
    return (
      <>
        <button data-testid="open" onClick={() => setOpen(1)} />
        {open >= 1 && (
          <DialogFrame className="one" labelledBy="" testId="first" onDismiss={() => setOpen(0)}>
            <button data-testid="open-second" onClick={() => setOpen(2)} />
          </DialogFrame>
        )}
        {open >= 2 && (
          <DialogFrame className="two" labelledBy="" testId="second" onDismiss={() => setOpen(1)}>
            <p />
          </DialogFrame>
        )}
      </>
    );
  }
  const escape = () =>
    act(() => void document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));

  it("Escape closes the newest dialog wherever the focus is, and the focus goes back", async () => {
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    await act(async () => root.render(<Opener />));
    const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLElement | null;
    $("open")!.focus();
    await act(async () => $("open")!.click());
    expect(document.activeElement).toBe($("first"));

    $("open-second")!.focus();
    await act(async () => $("open-second")!.click());
    (document.activeElement as HTMLElement).blur();
    await escape();
    expect($("second")).toBeNull();
    expect($("first")).not.toBeNull();
    expect(document.activeElement).toBe($("open-second"));

    await escape();
    expect($("first")).toBeNull();
    expect(document.activeElement).toBe($("open"));
    act(() => root.unmount());
    host.remove();
  });
});
