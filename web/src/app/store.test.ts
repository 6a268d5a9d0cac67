import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChangeBatch } from "../engine/engine";
import { MemoryEngine, paragraph } from "./memory_engine";
import { PageStore, kEditPauseMs, type StoreReporter } from "./store";

const vault = {
  id: "v1",
  name: "tamble",
  root: "/x",
  rootNoteId: "note-local-v1",
  home: true,
  state: "ready",
  message: "",
  warnings: [],
};

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function reporter(): StoreReporter & { notices: string[]; names: string[] } {
  const notices: string[] = [];
  const names: string[] = [];
  return {
    notices,
    names,
    guardNotice: (message) => notices.push(message),
    notification: (name) => names.push(name),
    failure: () => undefined,
  };
}

describe("PageStore", () => {
  let engine: MemoryEngine;
  let store: PageStore;
  let told: ReturnType<typeof reporter>;

  beforeEach(async () => {
    engine = new MemoryEngine();
    told = reporter();
    store = new PageStore(engine, told);
    await store.start();
    await store.openNote("a");
  });
  afterEach(() => {
    store.stop();
    vi.useRealTimers();
  });

  it("starts from the engine's state, tree and tags, and opens a note", () => {
    const state = store.getState();
    expect(state.phase).toBe("ready");
    expect(state.tree.map((note) => note.title)).toEqual(["Alpha", "Beta"]);
    expect(state.tags).toEqual([{ id: "t1", name: "work" }]);
    expect(state.open?.note.title).toBe("Alpha");
  });

  it("opens the note that was open last time", async () => {
    const again = new PageStore(engine);
    await again.start();
    expect(again.getState().open?.note.id).toBe("a");
    again.stop();
  });

  it("reads no notebook before the first-run choice", async () => {
    const fresh = new MemoryEngine();
    fresh.state = { ...fresh.state, firstRun: true };
    const firstRun = new PageStore(fresh);
    await firstRun.start();
    expect(fresh.methodsSince(0)).toEqual(["state"]);
    expect(firstRun.getState().engineState?.firstRun).toBe(true);
    firstRun.stop();
  });

  it("leaves the first run when a batch says a folder was opened", async () => {
    const fresh = new MemoryEngine();
    fresh.state = { ...fresh.state, firstRun: true };
    const firstRun = new PageStore(fresh);
    await firstRun.start();
    fresh.state = { ...fresh.state, firstRun: false, vaults: [vault] };
    fresh.emit({ vaults: [vault] });
    for (let turn = 0; turn < 4; turn++) await settle();
    expect(firstRun.getState().engineState).toMatchObject({ firstRun: false, vaults: [vault] });
    expect(firstRun.getState().tree.map((note) => note.title)).toEqual(["Alpha", "Beta"]);
    firstRun.stop();
  });

  it.each<[string, Partial<ChangeBatch>, string[]]>([
    ["notes changed: the tree", { collections: ["notes"], noteIds: ["b"] }, ["tree"]],
    ["tags changed: the tags", { collections: ["tags"] }, ["tags"]],
    ["the open note named: the note", { collections: ["notes"], noteIds: ["a"] }, ["tree", "note"]],
    ["another note's entries: nothing", { collections: ["entries"], noteIds: ["b"] }, []],
    ["entries of unknown notes: the open note", { collections: ["entries"] }, ["note"]],
    ["the open note changed on disk: the note", { outsideChanges: ["a"] }, ["note"]],
    ["another note changed on disk: nothing", { outsideChanges: ["b"] }, []],
    ["only a notification: nothing", { notifications: [{ name: "tamble:trashed", detail: { items: [] } }] }, []],
  ])("re-reads only what a batch names (%s)", async (_, batch, reads) => {
    const mark = engine.log.length;
    engine.emit(batch);
    await settle();
    await settle();
    expect(engine.methodsSince(mark).sort()).toEqual([...reads].sort());
  });

  it("sends typing once it rests, with the text last received as its base", async () => {
    vi.useFakeTimers();
    const mark = engine.log.length;
    store.editBody({ kind: "note", id: "a" }, paragraph("alph"));
    store.editBody({ kind: "note", id: "a" }, paragraph("alpha beta"));
    expect(engine.methodsSince(mark)).toEqual([]);
    await vi.advanceTimersByTimeAsync(kEditPauseMs);
    expect(engine.log.slice(mark)).toEqual([
      {
        method: "op",
        args: {
          op: "updateNoteContent",
          noteId: "a",
          content: paragraph("alpha beta"),
          base: { updatedAt: "t1", content: paragraph("alpha") },
        },
      },
    ]);
    // The next edit starts from what the engine now holds.
    store.editBody({ kind: "note", id: "a" }, paragraph("alpha beta gamma"));
    await store.flushEdits();
    expect(engine.log.at(-1)?.args.base).toEqual({ updatedAt: "t1", content: paragraph("alpha beta") });
  });

  it("sends nothing when the body is what the engine already has", async () => {
    const mark = engine.log.length;
    store.editBody({ kind: "entry", id: "e1" }, paragraph("one"));
    await store.flushEdits();
    expect(engine.methodsSince(mark)).toEqual([]);
  });

  it("on a change from disk merges unsent typing with the file's text before the editors restart", async () => {
    const paragraphs = (...texts: string[]) => ({
      type: "doc",
      content: texts.flatMap((text) => paragraph(text).content!),
    });
    engine.notes.a.entries[0].content = paragraphs("one", "two");
    await store.openNote("b");
    await store.openNote("a");
    // The editor still holds the typing; it hands it over when asked.
    let held = true;
    const unregister = store.registerEditor(() => {
      if (held) store.editBody({ kind: "entry", id: "e1" }, paragraphs("one", "two more"), 0);
      const had = held;
      held = false;
      return had;
    });
    // Another program put a paragraph on top.
    engine.notes.a.entries[0].content = paragraphs("zero", "one", "two");
    const revision = store.getState().revision;
    const mark = engine.log.length;
    engine.emit({ collections: ["entries"], noteIds: ["a"], outsideChanges: ["a"] });
    await vi.waitFor(() => expect(store.getState().revision).toBe(revision + 1));
    expect(engine.methodsSince(mark).slice(0, 2)).toEqual(["note", "op:updateEntryContent"]);
    // Sent against the file's text, holding both.
    expect(engine.log[mark + 1].args).toMatchObject({
      content: paragraphs("zero", "one", "two more"),
      base: { content: paragraphs("zero", "one", "two") },
    });
    expect(store.getState().open?.entries[0].content).toEqual(paragraphs("zero", "one", "two more"));
    expect(store.hasPendingEdits()).toBe(false);
    unregister();
  });

  it("keeps the base of unsent typing when the note is re-read under it", async () => {
    store.editBody({ kind: "note", id: "a" }, paragraph("alpha!"));
    engine.notes.a.note.content = paragraph("alpha from elsewhere");
    engine.emit({ collections: ["notes"], noteIds: ["a"] });
    await settle();
    await settle();
    await store.flushEdits();
    expect(engine.log.at(-1)?.args).toMatchObject({ op: "updateNoteContent", base: { content: paragraph("alpha") } });
  });

  it("shows a refused operation's notice and hands on notifications", async () => {
    engine.emit({
      guardNotice: "Moving a note into its own child does nothing",
      notifications: [{ name: "tamble:trashed", detail: { items: [] } }],
    });
    await settle();
    expect(told.notices).toEqual(["Moving a note into its own child does nothing"]);
    expect(told.names).toEqual(["tamble:trashed"]);
    expect(store.getState().guardNotice?.message).toBe("Moving a note into its own child does nothing");
  });

  it("closes the note when it is gone", async () => {
    delete engine.notes.a;
    engine.emit({ collections: ["notes"], noteIds: ["a"] });
    await vi.waitFor(() => expect(store.getState().openNoteId).toBeNull());
    await store.openNote("b");
    expect(store.getState().open?.note.id).toBe("b");
  });

  it("the closing step takes what editors still hold and sends it before asking the engine to write", async () => {
    const unregister = store.registerEditor(() => {
      store.editBody({ kind: "note", id: "a" }, paragraph("last words"));
      return true;
    });
    const mark = engine.log.length;
    await store.flushAll();
    unregister();
    expect(engine.methodsSince(mark)).toEqual(["op:updateNoteContent", "flush"]);
    expect(engine.notes.a.note.content).toEqual(paragraph("last words"));
  });

  it("keeps the records a re-read did not change as the objects already shown", async () => {
    engine.notes.a.entries.push({ id: "e2", noteId: "a", date: "", content: paragraph("two") });
    engine.emit({ collections: ["entries"], noteIds: ["a"] });
    await settle();
    await settle();
    const before = store.getState().open!;
    engine.notes.a.entries[1].content = paragraph("two, edited");
    engine.emit({ collections: ["entries"], noteIds: ["a"] });
    await settle();
    await settle();
    const after = store.getState().open!;
    expect(after.note).toBe(before.note);
    expect(after.entries[0]).toBe(before.entries[0]);
    expect(after.entries[1]).not.toBe(before.entries[1]);
    expect(after.entries[1].content).toEqual(paragraph("two, edited"));
  });

  it("takes vault statuses from a batch", async () => {
    const failing = { ...vault, state: "error", message: "the folder is gone" };
    engine.emit({ vaults: [failing] });
    await settle();
    expect(store.getState().engineState?.vaults).toEqual([failing]);
  });
});
