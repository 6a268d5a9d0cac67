// The page's one view of the engine: the notebook's state, its note tree, its tags and property
// definitions, and the note that is open, each re-read only when a batch of changes names it.
// Body edits pass through here too, so that typing is sent once the person pauses, always with
// the text the engine last held as its base, and is flushed before anything replaces it.
import { useSyncExternalStore } from "react";
import type {
  Body,
  CalendarDayRecord,
  CalendarMonthAnswer,
  CalendarSettings,
  CalendarTimeGrid,
  CalendarYear,
  ChangeBatch,
  DocNode,
  Engine,
  EngineMethod,
  EngineRequests,
  EngineState,
  NoteNode,
  NoteWithEntries,
  PropertyDefRecord,
  TagRecord,
  TemplateRecord,
  UserPrefs,
} from "../engine/engine";
import { mergeBodies } from "./merge_bodies";

/** Which body an edit is for: a note's own text or an entry's. */
export type EditTarget = { kind: "note"; id: string } | { kind: "entry"; id: string };

/** What the page shows; replaced whole on every change so that readers compare by identity. */
export interface PageState {
  phase: "connecting" | "ready" | "failed";
  failure: string | null;
  engineState: EngineState | null;
  tree: NoteNode[];
  tags: TagRecord[];
  properties: PropertyDefRecord[];
  openNoteId: string | null;
  /** An entry of the open note to bring into view and write in: a repeat opened from the calendar. */
  shownEntryId: string | null;
  /** The open note as the engine last answered it; null while it loads or when it is gone. */
  open: NoteWithEntries | null;
  /** Bumped when the open note's text was replaced from outside, so its editors start over. */
  revision: number;
  /** The last notice a refused operation left. */
  guardNotice: { message: string; at: number } | null;
  /** What the page's main part shows: the open note or the calendar. */
  mainView: "note" | "calendar";
  /** Bumped when a batch changed notes or entries, so that views of many of them read again. */
  entriesRevision: number;
  /** The calendar's settings on this device. */
  calendarSettings: CalendarSettings;
  /** The entries kept as patterns for new ones. */
  templates: TemplateRecord[];
  /** The user's preferences the page reads. */
  userPrefs: UserPrefs;
  /** This device has the database layouts turned off ("tamble:tables" set to "0"): notes show as
   * themselves. */
  tablesOff: boolean;
}

/** The calendar's settings before the engine has told them: weeks from Sunday, nothing picked. */
export const kDefaultCalendarSettings: CalendarSettings = {
  weekStartDay: 0,
  picks: [],
  filterMode: "in",
  penActive: false,
  dayPanelPinned: false,
  scrollPreference: { mode: "range", rangeStart: 8, rangeEnd: 20 },
};

// The settings an answer gives, each field checked: what is missing or of another kind stays as it was.
function calendarSettingsOf(answer: unknown, before: CalendarSettings): CalendarSettings {
  const given = (answer ?? {}) as Partial<Record<keyof CalendarSettings, unknown>>;
  return {
    weekStartDay: typeof given.weekStartDay === "number" ? given.weekStartDay : before.weekStartDay,
    picks:
      Array.isArray(given.picks) && given.picks.every((id) => typeof id === "string")
        ? (given.picks as string[])
        : before.picks,
    filterMode: given.filterMode === "in" || given.filterMode === "out" ? given.filterMode : before.filterMode,
    penActive: typeof given.penActive === "boolean" ? given.penActive : before.penActive,
    dayPanelPinned: typeof given.dayPanelPinned === "boolean" ? given.dayPanelPinned : before.dayPanelPinned,
    scrollPreference: scrollPreferenceOf(given.scrollPreference) ?? before.scrollPreference,
  };
}

function scrollPreferenceOf(given: unknown): CalendarSettings["scrollPreference"] | null {
  const preference = given as Partial<CalendarSettings["scrollPreference"]> | null | undefined;
  if (preference?.mode !== "range" && preference?.mode !== "current-time") return null;
  if (typeof preference.rangeStart !== "number" || typeof preference.rangeEnd !== "number") return null;
  return { mode: preference.mode, rangeStart: preference.rangeStart, rangeEnd: preference.rangeEnd };
}

/** The body an edit started from, sent with it so the engine can merge three ways. */
interface BodyBase {
  updatedAt: string | null;
  content: Body | null;
}

interface PendingEdit {
  target: EditTarget;
  content: DocNode;
  timer: ReturnType<typeof setTimeout> | null;
}

/** How the store tells the person about batches: notifications by name and guard notices. */
export interface StoreReporter {
  guardNotice(message: string): void;
  notification(name: string, detail: unknown): void;
  failure(action: string, error: unknown): void;
}

/** How long typing rests before it is sent; the engine's writer adds its own pause after. */
export const kEditPauseMs = 200;

// The page's own setting that remembers which note was open.
const kOpenNoteKey = "tamble:open-note";
// The device setting that turns the database layouts off when "0".
const kTablesKey = "tamble:tables";

const editKey = (target: EditTarget) => (target.kind === "note" ? `__note__:${target.id}` : target.id);

const sameBody = (a: Body | null | undefined, b: Body | null | undefined) => sameJson(a ?? null, b ?? null);

// Whether two JSON values are equal, walked in place: on a long body this is several times
// cheaper than comparing their texts, and it stops at the first difference.
function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let index = 0; index < a.length; index++) if (!sameJson(a[index], b[index])) return false;
    return true;
  }
  if (Array.isArray(b)) return false;
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  // Plain loops: this runs over every node of a long body, and callbacks cost several times more.
  let keys = 0;
  for (const key in left) {
    if (left[key] === undefined) continue;
    if (!sameJson(left[key], right[key])) return false;
    keys++;
  }
  for (const key in right) if (right[key] !== undefined) keys--;
  return keys === 0;
}

const initialState: PageState = {
  phase: "connecting",
  failure: null,
  engineState: null,
  tree: [],
  tags: [],
  properties: [],
  openNoteId: null,
  shownEntryId: null,
  open: null,
  revision: 0,
  guardNotice: null,
  mainView: "note",
  entriesRevision: 0,
  calendarSettings: kDefaultCalendarSettings,
  templates: [],
  userPrefs: { dateColorMode: "spectrum", dateColorCustom: "#7800F0" },
  tablesOff: false,
};

const silentReporter: StoreReporter = {
  guardNotice: () => undefined,
  notification: () => undefined,
  failure: (action, error) => console.warn(`[store] couldn’t ${action}:`, error),
};

/** Where the calendar was left in this window: its view and the period each view showed. */
export interface CalendarPlace {
  view: "year" | "month" | "week" | "day";
  /** The first day the week or the day view showed. */
  date?: string;
  /** The month view's month ("YYYY-MM") and the year view's year. */
  month?: string;
  year?: number;
  /** The days the week view shows once narrowed or widened; a whole week when not. */
  daysInView?: number;
  /** The day chosen in a view, which the pinned day panel shows. */
  selected?: string;
  /** Pixels an hour of the time grid and a week row of the month take, as zoomed. */
  hourHeight?: number;
  monthRowHeight?: number;
}

export class PageStore {
  /** Kept while the window is open, so the calendar comes back as it was left. */
  calendarPlace: CalendarPlace = { view: "week" };
  private state: PageState = initialState;
  private readonly listeners = new Set<() => void>();
  private readonly pending = new Map<string, PendingEdit>();
  private readonly inFlight = new Set<Promise<unknown>>();
  private readonly bases = new Map<string, BodyBase>();
  private readonly editors = new Set<() => boolean>();
  private readonly tagListeners = new Set<(change: TagChange) => void>();
  private outsideWork: Promise<void> = Promise.resolve();
  private stopListening: (() => void) | null = null;
  // Reads of the open note are numbered so that an older answer never replaces a newer one.
  private noteReads = 0;

  constructor(
    private readonly engine: Engine,
    private readonly reporter: StoreReporter = silentReporter,
  ) {}

  getState = (): PageState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Listens for changes and reads what the page starts with; answers when it is loaded. */
  async start(): Promise<void> {
    this.stopListening ??= this.engine.onChanged((batch) => void this.receive(batch));
    try {
      const engineState = await this.engine.request("state", {});
      this.set({ engineState });
      if (!engineState.firstRun) await this.loadNotebook();
      this.set({ phase: "ready" });
      if (!engineState.firstRun) await this.reopenLastNote();
    } catch (error) {
      this.set({ phase: "failed", failure: messageOf(error) });
    }
  }

  stop(): void {
    this.stopListening?.();
    this.stopListening = null;
    for (const edit of this.pending.values()) if (edit.timer) clearTimeout(edit.timer);
  }

  /** Takes the engine's state after a vault request (first run, open, close, re-read). */
  async adoptState(engineState: EngineState): Promise<void> {
    this.set({ engineState });
    if (!engineState.firstRun) await this.loadNotebook();
  }

  private async leaveFirstRun(): Promise<void> {
    try {
      const engineState = await this.engine.request("state", {});
      if (this.state.engineState?.firstRun && !engineState.firstRun) {
        await this.adoptState(engineState);
        await this.reopenLastNote();
      }
    } catch (error) {
      this.reporter.failure("read your notebooks", error);
    }
  }

  /** Shows the calendar in the page's main part; opening a note shows the note again. */
  async showCalendar(): Promise<void> {
    // What was typed is sent first, so the calendar's queries, asked after it, see it; the calendar
    // shows without waiting for a long note's save to be answered.
    const flushed = this.flushEdits();
    this.set({ mainView: "calendar" });
    await flushed;
  }

  private async readCalendarSettings(): Promise<void> {
    try {
      const answer = await this.engine.request("calendarSettings", {});
      this.set({ calendarSettings: calendarSettingsOf(answer, this.state.calendarSettings) });
    } catch (error) {
      // The calendar still works on the defaults.
      console.warn("[store] couldn’t read the calendar’s settings:", messageOf(error));
    }
  }

  /** Changes some of the calendar's settings; the calendar's views read again by the new ones. */
  async updateCalendarSettings(change: Partial<CalendarSettings>): Promise<void> {
    try {
      const answer = await this.engine.request("setCalendarSettings", change);
      this.set({
        calendarSettings: calendarSettingsOf(answer, this.state.calendarSettings),
        entriesRevision: this.state.entriesRevision + 1,
      });
    } catch (error) {
      this.reporter.failure("change the calendar’s settings", error);
    }
  }

  /** The notes with an entry on a day from `from` to `to`, for the filter's lists. */
  notesInRange(from: string, to: string): Promise<string[]> {
    return this.engine.request("notesInRange", { from, to }).then((answer) => answer.noteIds);
  }

  /**
   * Asks the engine for a month's weeks as the calendar lays them out ("YYYY-MM"): at most
   * `cellLimit` entries a day, but for `fullDay`, with the rest counted.
   */
  calendarMonth(month: string, cellLimit?: number, fullDay?: string): Promise<CalendarMonthAnswer> {
    return this.engine.request("calendarMonth", {
      month,
      ...(cellLimit !== undefined ? { cellLimit } : {}),
      ...(fullDay ? { fullDay } : {}),
    });
  }

  /** Leaves notes off this device's calendar, or shows them on it again. */
  async setNotesHidden(ids: string[], hidden: boolean): Promise<void> {
    try {
      await this.engine.request("setNotesHidden", { ids, hidden });
    } catch (error) {
      this.reporter.failure(hidden ? "hide the note from the calendar" : "show the note on the calendar", error);
    }
  }

  /** Asks the engine for a year of small months with each day's colour dots. */
  calendarYear(year: number): Promise<CalendarYear> {
    return this.engine.request("calendarYear", { year });
  }

  /** Asks the engine for every entry covering each day from `from` to `to` ("YYYY-MM-DD"). */
  calendarDays(from: string, to: string): Promise<CalendarDayRecord[]> {
    return this.engine.request("calendar", { from, to }).then((answer) => answer.days);
  }

  /** Asks the engine for the time grid of `days` days from `start` at `hourHeight` pixels an hour. */
  calendarTimeGrid(start: string, days: number, hourHeight: number): Promise<CalendarTimeGrid> {
    return this.engine.request("calendarWeek", { start, days, hourHeight });
  }

  /** Opens a note on the page (null shows none); the next start opens it again. */
  async openNote(noteId: string | null, shownEntryId: string | null = null): Promise<void> {
    if (noteId === this.state.openNoteId) {
      if (this.state.mainView !== "note" || shownEntryId !== this.state.shownEntryId) {
        this.set({ mainView: "note", shownEntryId });
        // A repeat nobody wrote in is in the note's answer only once asked for.
        if (shownEntryId) await this.readOpenNote();
      }
      return;
    }
    await this.flushEdits();
    this.set({ openNoteId: noteId, shownEntryId, open: null, mainView: "note" });
    this.engine.request("setSetting", { key: kOpenNoteKey, value: noteId }).catch((error: unknown) => {
      console.warn("[store] couldn’t remember the open note:", messageOf(error));
    });
    if (noteId) await this.readOpenNote();
  }

  private async reopenLastNote(): Promise<void> {
    try {
      const { value } = await this.engine.request("getSetting", { key: kOpenNoteKey });
      if (value && !this.state.openNoteId) await this.openNote(value);
    } catch (error) {
      console.warn("[store] no remembered note:", messageOf(error));
    }
  }

  /** Runs a model operation; answers what it gives back, or null when it failed (already told). */
  async op(op: string, args: Record<string, unknown> = {}): Promise<Record<string, unknown> | null> {
    try {
      const answer = await this.track(this.engine.request("op", { op, ...args }));
      // A refused operation answers with the rule's notice, too.
      if (typeof answer.guardNotice === "string") {
        this.set({ guardNotice: { message: answer.guardNotice, at: Date.now() } });
        this.reporter.guardNotice(answer.guardNotice);
      }
      return answer;
    } catch (error) {
      this.reporter.failure(describeOp(op), error);
      return null;
    }
  }

  /** Any other engine request (vaults, trash, settings), counted among what a flush waits for. */
  engineRequest<M extends EngineMethod>(method: M, args: EngineRequests[M][0]): Promise<EngineRequests[M][1]> {
    return this.track(this.engine.request(method, args));
  }

  /** Takes the editor's new tree for a body; it is sent once typing has rested `pauseMs`
   * (editors that wait for a pause themselves pass 0). */
  editBody(target: EditTarget, content: DocNode, pauseMs = kEditPauseMs): void {
    const key = editKey(target);
    const earlier = this.pending.get(key);
    if (earlier?.timer) clearTimeout(earlier.timer);
    const edit: PendingEdit = { target, content, timer: null };
    edit.timer = setTimeout(() => void this.send(key), pauseMs);
    this.pending.set(key, edit);
  }

  /** Registers an open editor's way of handing over the typing it still holds (answering whether
   * it held any); the store calls it before every flush. Answers the unregistering function. */
  registerEditor(handOver: () => boolean): () => void {
    this.editors.add(handOver);
    return () => this.editors.delete(handOver);
  }

  /** Registers an open editor's way of showing a tag renamed, recoloured, merged into another or
   * deleted in the hashtags it holds. Answers the unregistering function. */
  onTagChange(listener: (change: TagChange) => void): () => void {
    this.tagListeners.add(listener);
    return () => this.tagListeners.delete(listener);
  }

  private tellEditors(change: TagChange): void {
    for (const listener of [...this.tagListeners]) listener(change);
  }

  // Asks every open editor for the typing it holds; answers whether any had some.
  private takeFromEditors(): boolean {
    let held = false;
    for (const handOver of [...this.editors]) held = handOver() || held;
    return held;
  }

  /** Whether typing is waiting to be sent. */
  hasPendingEdits(): boolean {
    return this.pending.size > 0;
  }

  /** Sends every waiting edit now and waits until the engine has taken all sent ones. */
  async flushEdits(): Promise<void> {
    this.takeFromEditors();
    await Promise.all([...this.pending.keys()].map((key) => this.send(key)));
    await Promise.allSettled([...this.inFlight]);
  }

  /** The closing step: every edit sent, then the engine's pending writes written. */
  async flushAll(): Promise<void> {
    await this.flushEdits();
    await this.engine.request("flush", {});
  }

  /** Handles one batch of changes: re-reads what it names and reports what it says. */
  async receive(batch: ChangeBatch): Promise<void> {
    if (batch.guardNotice) {
      this.set({ guardNotice: { message: batch.guardNotice, at: Date.now() } });
      this.reporter.guardNotice(batch.guardNotice);
    }
    for (const { name, detail } of batch.notifications ?? []) {
      const change = tagChangeOf(name, detail);
      if (change) this.tellEditors(change);
      this.reporter.notification(name, detail);
    }
    const reads: Promise<unknown>[] = [];
    if (batch.vaults && this.state.engineState) {
      // A folder opened while the first run shows (by automation, say) ends the first run: the
      // engine's state says so, and the notebook is read as after the person's own choice.
      if (this.state.engineState.firstRun && batch.vaults.length > 0) reads.push(this.leaveFirstRun());
      this.set({ engineState: { ...this.state.engineState, vaults: batch.vaults } });
    }
    const collections = new Set(batch.collections ?? []);
    // The date colours are in the calendar's answers, which are read again with the entries'.
    if (collections.has("notes") || collections.has("entries") || collections.has("userPrefs")) {
      this.set({ entriesRevision: this.state.entriesRevision + 1 });
    }
    if (collections.has("userPrefs")) reads.push(this.readUserPrefs());
    if (collections.has("notes")) reads.push(this.readTree());
    if (collections.has("tags")) reads.push(this.readTags());
    // A template shows its note's title and colour and leaves with its entry, so while there are
    // any they are read again when notes or entries change too.
    const templatesShown = this.state.templates.length > 0;
    if (collections.has("templates") || (templatesShown && (collections.has("entries") || collections.has("notes"))))
      reads.push(this.readTemplates());
    if (collections.has("propertyDefs")) reads.push(this.readProperties());
    const openId = this.state.openNoteId;
    if (openId) {
      const noteIds = batch.noteIds ?? [];
      if ((batch.outsideChanges ?? []).includes(openId)) {
        reads.push(this.takeOutsideChange());
      } else if (
        noteIds.includes(openId) ||
        // A batch that changed entries without saying whose may have changed the open note's.
        (collections.has("entries") && noteIds.length === 0)
      ) {
        reads.push(this.readOpenNote());
      }
    }
    await Promise.all(reads);
  }

  // A note changed on disk while it is open: typing not yet sent is merged with the file's new
  // text against the text it started from, sent, and the editors start over from the result.
  // Sent as it was, it would replace what the other program wrote.
  private takeOutsideChange(): Promise<void> {
    this.outsideWork = this.outsideWork.then(() => this.mergeOutsideChange());
    return this.outsideWork;
  }

  private async mergeOutsideChange(): Promise<void> {
    const noteId = this.state.openNoteId;
    if (!noteId) return;
    // What the editors' typing grew from: the text they last started from or sent.
    const startedFrom = new Map(this.bases);
    const read = ++this.noteReads;
    let arrival: NoteWithEntries;
    try {
      arrival = await this.engine.request("note", { noteId });
    } catch {
      return this.readOpenNote();
    }
    if (read !== this.noteReads || noteId !== this.state.openNoteId) return;
    // From here on nothing waits until the editors have restarted, so no keystroke falls between
    // taking their typing and giving them the merged text.
    this.takeFromEditors();
    const held = [...this.pending.values()];
    for (const edit of held) if (edit.timer) clearTimeout(edit.timer);
    this.pending.clear();
    this.rememberBases(arrival);
    const shown: NoteWithEntries = { ...arrival, note: { ...arrival.note }, entries: [...arrival.entries] };
    for (const edit of held) {
      const key = editKey(edit.target);
      const entryIndex = shown.entries.findIndex((entry) => entry.id === edit.target.id);
      const isNote = edit.target.kind === "note" && shown.note.id === edit.target.id;
      if (!isNote && (edit.target.kind === "note" || entryIndex < 0)) {
        console.warn(`[store] ${key} is gone from the note; its typing could not be kept`);
        continue;
      }
      const theirs = isNote ? shown.note.content : shown.entries[entryIndex].content;
      const merged = mergeBodies(startedFrom.get(key)?.content, edit.content, theirs);
      if (merged.clashes > 0) console.warn(`[merge] ${key}: merged, ${merged.clashes} clash(es)`);
      if (isNote) shown.note.content = merged.doc;
      else shown.entries[entryIndex] = { ...shown.entries[entryIndex], content: merged.doc };
      this.pending.set(key, { target: edit.target, content: merged.doc, timer: null });
    }
    this.set({ open: shown, revision: this.state.revision + 1 });
    // The merged text goes to the engine against the file's text it was merged with.
    await Promise.all([...this.pending.keys()].map((key) => this.send(key)));
  }

  private async send(key: string): Promise<void> {
    const edit = this.pending.get(key);
    if (!edit) return;
    if (edit.timer) clearTimeout(edit.timer);
    this.pending.delete(key);
    const base = this.bases.get(key) ?? null;
    if (base && sameBody(base.content, edit.content)) return;
    const { target, content } = edit;
    const args =
      target.kind === "note"
        ? { op: "updateNoteContent", noteId: target.id, content, ...(base ? { base } : {}) }
        : { op: "updateEntryContent", entryId: target.id, content, ...(base ? { base } : {}) };
    try {
      await this.track(this.engine.request("op", args));
      // The engine now holds this text; the next edit starts from it.
      this.bases.set(key, { updatedAt: base?.updatedAt ?? null, content });
    } catch (error) {
      this.reporter.failure("save your typing", error);
    }
  }

  private track<T>(request: Promise<T>): Promise<T> {
    this.inFlight.add(request);
    const done = () => this.inFlight.delete(request);
    request.then(done, done);
    return request;
  }

  private async loadNotebook(): Promise<void> {
    await Promise.all([
      this.readTree(),
      this.readTags(),
      this.readProperties(),
      this.readCalendarSettings(),
      this.readTemplates(),
      this.readUserPrefs(),
      this.readTablesSetting(),
    ]);
  }

  private async readTablesSetting(): Promise<void> {
    try {
      const { value } = await this.engine.request("getSetting", { key: kTablesKey });
      this.set({ tablesOff: value === "0" });
    } catch (error) {
      console.warn("[store] couldn’t read whether tables are on:", messageOf(error));
    }
  }

  private async readUserPrefs(): Promise<void> {
    try {
      const prefs = await this.engine.request("userPrefs", {});
      const mode = prefs?.dateColorMode;
      if (mode !== "spectrum" && mode !== "custom" && mode !== "neutral") return;
      this.set({ userPrefs: { dateColorMode: mode, dateColorCustom: String(prefs.dateColorCustom) } });
    } catch (error) {
      console.warn("[store] couldn’t read the preferences:", messageOf(error));
    }
  }

  /** Changes some of the user's preferences; what the engine took comes back in its batch. */
  async updateUserPrefs(fields: Partial<UserPrefs>): Promise<void> {
    await this.op("updateUserPrefs", { fields });
  }

  private async readTemplates(): Promise<void> {
    try {
      const { templates } = await this.engine.request("templates", {});
      // The answer of an engine that has none is no list.
      this.set({ templates: Array.isArray(templates) ? templates : [] });
    } catch (error) {
      this.reporter.failure("read your templates", error);
    }
  }

  private async readTree(): Promise<void> {
    try {
      const { notes } = await this.engine.request("tree", {});
      this.set({ tree: notes });
    } catch (error) {
      this.reporter.failure("read your notebooks", error);
    }
  }

  private async readTags(): Promise<void> {
    try {
      const { tags } = await this.engine.request("tags", {});
      const before = new Map(this.state.tags.map((tag) => [tag.id, tag]));
      this.set({ tags });
      // A tag renamed or recoloured: open editors show its hashtags anew.
      for (const tag of tags) {
        const was = before.get(tag.id);
        if (was && (was.name !== tag.name || (was.color ?? "") !== (tag.color ?? ""))) {
          this.tellEditors({ kind: "retag", fromId: tag.id, to: tag });
        }
      }
    } catch (error) {
      this.reporter.failure("read your tags", error);
    }
  }

  private async readProperties(): Promise<void> {
    try {
      const { properties } = await this.engine.request("properties", {});
      this.set({ properties });
    } catch (error) {
      this.reporter.failure("read your properties", error);
    }
  }

  private async readOpenNote(): Promise<void> {
    const noteId = this.state.openNoteId;
    if (!noteId) return;
    const read = ++this.noteReads;
    try {
      const shown = this.state.shownEntryId;
      const arrival = await this.engine.request("note", shown ? { noteId, showEntryId: shown } : { noteId });
      if (read !== this.noteReads || noteId !== this.state.openNoteId) return;
      this.rememberBases(arrival);
      this.set({ open: keepUnchanged(this.state.open, arrival) });
    } catch (error) {
      if (read !== this.noteReads || noteId !== this.state.openNoteId) return;
      // A note deleted meanwhile, here or by another program, is simply no longer open.
      this.set({ open: null, openNoteId: null });
      console.warn(`[store] the note ${noteId} is gone:`, messageOf(error));
    }
  }

  private rememberBases(open: NoteWithEntries): void {
    const remember = (key: string, base: BodyBase) => {
      // Typing not yet sent keeps the text it started from, whatever arrived since: the engine
      // merges against that base, so a change made meanwhile is kept rather than overwritten.
      if (!this.pending.has(key)) this.bases.set(key, base);
    };
    remember(editKey({ kind: "note", id: open.note.id }), {
      updatedAt: open.note.updatedAt ?? null,
      content: open.note.content ?? null,
    });
    for (const entry of open.entries) {
      remember(entry.id, { updatedAt: entry.updatedAt ?? null, content: entry.content ?? null });
    }
  }

  private set(changes: Partial<PageState>): void {
    this.state = { ...this.state, ...changes };
    for (const listener of [...this.listeners]) listener();
  }
}

// The note as read, with the records that did not change kept as the objects already shown, so
// that the cards of a long note that compare by identity skip rendering again (the read after
// each sent edit would otherwise redo every one of them).
function keepUnchanged(shown: NoteWithEntries | null, arrival: NoteWithEntries): NoteWithEntries {
  if (!shown || shown.note.id !== arrival.note.id) return arrival;
  const before = new Map(shown.entries.map((entry) => [entry.id, entry]));
  const entries = arrival.entries.map((entry) => {
    const earlier = before.get(entry.id);
    return earlier && sameJson(earlier, entry) ? earlier : entry;
  });
  const note = sameJson(shown.note, arrival.note) ? shown.note : arrival.note;
  return { ...arrival, note, entries };
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// "Couldn’t <action>" reads best with the verb of what the person tried to do.
function describeOp(op: string): string {
  if (op.startsWith("create")) return "create that";
  if (op.startsWith("delete")) return "delete that";
  if (op.startsWith("move") || op.startsWith("reorder")) return "move that";
  return "save that change";
}

/** The page state, or the part of it the selector picks, kept current in a component. */
export function usePageState<T>(store: PageStore, select: (state: PageState) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.getState()));
}

/** What an open editor does to the hashtags it shows when a tag changes. */
export type TagChange =
  | { kind: "retag"; fromId: string; to: { id: string; name: string; color?: string } }
  | { kind: "untag"; tagId: string; name: string };

// The engine's word that a tag was merged into another or deleted, as a change for editors.
function tagChangeOf(name: string, detail: unknown): TagChange | null {
  const said = (detail ?? {}) as Record<string, unknown>;
  if (name === "tamble:tag-merged" && typeof said.from === "string" && said.to && typeof said.to === "object") {
    const to = said.to as Record<string, unknown>;
    if (typeof to.id !== "string" || typeof to.name !== "string") return null;
    return {
      kind: "retag",
      fromId: said.from,
      to: { id: to.id, name: to.name, color: typeof to.color === "string" ? to.color : undefined },
    };
  }
  if (name === "tamble:tag-deleted" && typeof said.tagId === "string" && typeof said.name === "string") {
    return { kind: "untag", tagId: said.tagId, name: said.name };
  }
  return null;
}
