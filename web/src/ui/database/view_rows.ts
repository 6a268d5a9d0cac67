// A note's database view as the page holds it: the engine's answer for its columns, groups and
// calculations, and its rows read in blocks as they come into view, so a view of many thousand
// rows asks only for the rows on screen. Reading again after a change keeps the rows shown until
// their new answer is in, and an answer older than the last read is dropped.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import type { PageStore } from "../../app/store";
import type { DatabaseViewAnswer, ViewRow } from "../../engine/engine";

/** How many rows one read brings. */
export const kRowBlock = 200;

export class ViewRows {
  answer: DatabaseViewAnswer | null = null;
  failure: string | null = null;
  private blocks = new Map<number, ViewRow[]>();
  private asked = new Set<number>();
  private reads = 0;
  private readonly listeners = new Set<() => void>();
  private version = 0;

  constructor(
    private readonly store: PageStore,
    private readonly noteId: string,
    private readonly search: string,
    /** Layouts that draw every row at once (boards, galleries, timelines) read them in one go. */
    private readonly blockSize = kRowBlock,
  ) {}

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getVersion = (): number => this.version;

  /** The row at a position of the view's order, when its block has been read. */
  rowAt(position: number): ViewRow | undefined {
    return this.blocks.get(Math.floor(position / this.blockSize))?.[position % this.blockSize];
  }

  /** Every row read so far, in order, for layouts that show them all. */
  loadedRows(): { position: number; row: ViewRow }[] {
    const rows: { position: number; row: ViewRow }[] = [];
    const count = this.answer?.rowCount ?? 0;
    for (let position = 0; position < count; position++) {
      const row = this.rowAt(position);
      if (row) rows.push({ position, row });
    }
    return rows;
  }

  /** Reads the blocks holding the positions `first` to `last` (exclusive) not yet asked for. */
  ensure(first: number, last: number): void {
    const count = this.answer?.rowCount ?? 0;
    for (let block = Math.floor(first / this.blockSize); block * this.blockSize < Math.min(last, count); block++) {
      if (!this.asked.has(block)) void this.readBlock(block, this.reads);
    }
  }

  /** Reads the view again from its first block (and those already shown), after a change. */
  async reload(): Promise<void> {
    const read = ++this.reads;
    const shown = [...this.blocks.keys()];
    try {
      const answer = await this.fetch(0);
      if (read !== this.reads) return;
      const blocks = new Map([[0, answer.rows]]);
      this.asked = new Set([0]);
      this.answer = answer;
      this.failure = null;
      // The other blocks on screen are read again, and meanwhile still show what they held.
      for (const block of shown) {
        if (block === 0 || block * this.blockSize >= answer.rowCount) continue;
        const kept = this.blocks.get(block);
        if (kept) blocks.set(block, kept);
        void this.readBlock(block, read);
      }
      this.blocks = blocks;
    } catch (error) {
      if (read !== this.reads) return;
      this.failure = error instanceof Error ? error.message : String(error);
    }
    this.changed();
  }

  private fetch(block: number): Promise<DatabaseViewAnswer> {
    return this.store.engineRequest("databaseView", {
      noteId: this.noteId,
      offset: block * this.blockSize,
      limit: this.blockSize,
      ...(this.search ? { search: this.search } : {}),
    });
  }

  private async readBlock(block: number, read: number): Promise<void> {
    this.asked.add(block);
    try {
      const answer = await this.fetch(block);
      if (read !== this.reads) return;
      this.blocks.set(block, answer.rows);
      this.changed();
    } catch (error) {
      this.asked.delete(block);
      console.warn("[database] couldn’t read rows:", error);
    }
  }

  private changed(): void {
    this.version++;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The view of a note, read again whenever notes, entries or properties change. */
export function useViewRows(store: PageStore, noteId: string, search: string, blockSize: number): ViewRows {
  const rows = useMemo(() => new ViewRows(store, noteId, search, blockSize), [store, noteId, search, blockSize]);
  useSyncExternalStore(rows.subscribe, rows.getVersion);
  const revision = useSyncExternalStore(store.subscribe, () => store.getState().entriesRevision);
  const properties = useSyncExternalStore(store.subscribe, () => store.getState().properties);
  const tags = useSyncExternalStore(store.subscribe, () => store.getState().tags);
  useEffect(() => {
    void rows.reload();
  }, [rows, revision, properties, tags]);
  return rows;
}
