// The page's road to the notebook engine: queries and operations by name with JSON arguments,
// answered asynchronously, and the `changed` signal that carries each batch of changes.
import { openChannel } from "../platform/bridge";
import type { RemoteObject } from "../platform/web_channel";

/** A failed engine request; `message` is the engine's short error text. */
export class EngineError extends Error {}

/** The document tree of a note's or entry's text: nodes with type, attrs, content, text, marks. */
export interface DocNode {
  type: string;
  attrs?: Record<string, unknown>;
  content?: DocNode[];
  text?: string;
  marks?: { type: string; attrs?: Record<string, unknown> }[];
}

/** A body as the model keeps it: older plain text, or a document tree. */
/** A note file or folder in a vault's .trash/. */
export interface TrashItem {
  name: string;
  title: string;
  folder: boolean;
  /** The vault path it had, when known. */
  origin: string | null;
  modifiedMs: number;
}

/** A note (or an entry of it) a search found; its snippet marks the words found. */
export interface SearchHit {
  noteId: string;
  /** Empty for the note's own text. */
  entryId: string;
  snippet: { text: string; hit: boolean }[];
}

export type Body = string | DocNode;

/** One note as the tree query gives it: no body, its children nested. */
export interface NoteNode {
  id: string;
  title: string;
  parentId?: string | null;
  color?: string;
  emoji?: string;
  tags?: string[];
  /** Milliseconds since the epoch when pinned; null when unpinned. */
  bookmarkedAt?: number | null;
  vaultId?: string;
  children: NoteNode[];
}

/** One note with its body, as the note query gives it. */
/** A note's repeat rule: its occurrences are entries the calendar shows on the rule's days. */
export interface RecurrenceRule {
  freq: "daily" | "weekly" | "monthly";
  startDate: string;
  /** Weekly: weekdays, 0 for Sunday. */
  days?: number[];
  /** Monthly: days of the month. */
  monthDays?: number[];
  until?: string;
  timeStart?: string;
  timeEnd?: string;
  isTask?: boolean;
}

export interface NoteRecord extends Omit<NoteNode, "children"> {
  content?: Body;
  /** The database view the note is shown with, shared with everyone who sees it. */
  viewDef?: ViewDef;
  /** This user's own view of the note, which goes before the shared one. */
  viewOverride?: ViewDef;
  recurrence?: RecurrenceRule;
  properties?: Record<string, unknown>;
  createdAt?: string;
  updatedAt?: string;
  childIds: string[];
}

export interface EntryRecord {
  id: string;
  noteId: string;
  /** "YYYY-MM-DD", or "" when undated. */
  date: string;
  dateEnd?: string;
  timeStart?: string;
  timeEnd?: string;
  label?: string;
  content: Body;
  isTask?: boolean;
  isCompleted?: boolean;
  location?: string;
  color?: string;
  sortOrder?: number;
  tags?: string[];
  properties?: Record<string, unknown>;
  createdAt?: string;
  updatedAt?: string;
  /** A repeat of its note's rule. */
  generated?: boolean;
}

/** One entry as the calendar shows it; `generated` marks a repeat of a note's rule. */
export interface CalendarEntry {
  id: string;
  noteId: string;
  noteTitle: string;
  label: string;
  /** What the calendar calls it: its label, or its note's title when the label only says the date. */
  title: string;
  date: string;
  dateEnd?: string;
  timeStart?: string;
  timeEnd?: string;
  isTask?: boolean;
  generated: boolean;
}

/** One day of the calendar query: its entries untimed first, then by time, then by label. */
export interface CalendarDayRecord {
  date: string;
  entries: CalendarEntry[];
}

/** A year of small months: each day with the colours of the entries on it, three at most. */
export interface CalendarYear {
  year: number;
  color?: DateColor;
  months: {
    month: string;
    color?: DateColor;
    weeks: ({ date: string; dots: string[]; color?: DateColor } | null)[][];
  }[];
}

/** An entry kept as a pattern for new ones, as the sidebar lists it. */
export interface TemplateRecord {
  id: string;
  entryId: string;
  noteId: string;
  label: string;
  /** The label an entry made from it takes; empty when its entry names itself by nothing but its date. */
  entryLabel: string;
  /** Minutes a new entry from it lasts. */
  duration: number;
  noteTitle: string;
  /** Its note's colour. */
  color: string;
}

/** The user's preferences the page reads. */
export interface UserPrefs {
  dateColorMode: "spectrum" | "custom" | "neutral";
  dateColorCustom: string;
}

/** The calendar's settings on this device: the day weeks start on and the filter's picks and mode. */
export interface CalendarSettings {
  /** 0 starts weeks on Sunday, 1 on Monday, 6 on Saturday. */
  weekStartDay: number;
  /** The notes picked in the filter: with "in" only they (and the notes under them) show; with "out" they don't. */
  picks: string[];
  filterMode: "in" | "out";
  /** New entries made on the calendar go into the open note instead of a new one. */
  penActive: boolean;
  /** The day's panel stays beside the week, month and year. */
  dayPanelPinned: boolean;
  /** Where the time grid opens: at the hour its range starts, or at the present hour. */
  scrollPreference: { mode: "range" | "current-time"; rangeStart: number; rangeEnd: number };
}

/** An entry of several days drawn across a week row of the month, in its lane. */
export interface CalendarBar extends CalendarEntry {
  firstColumn: number;
  lastColumn: number;
  lane: number;
}

/** One week row of the month: its days (null outside the month), each day's single-day entries, the
 * bars of the longer ones and how many lanes of bars each column holds. */
export interface CalendarWeek {
  days: (string | null)[];
  cells: CalendarEntry[][];
  bars: CalendarBar[];
  lanes: number[];
  /** How many more single-day entries each day has than its cell holds. */
  more?: number[];
  /** Each day's colour by the user's date colours; null where the theme's colour shows. */
  dayColors?: (string | null)[];
}

/** A month as its view lays it out, with the month's colour. */
export interface CalendarMonthAnswer {
  month: string;
  weeks: CalendarWeek[];
  color?: DateColor;
}

/** A date's colour by the user's "Date colors"; null (or absent) where the theme's text colour shows. */
export type DateColor = string | null | undefined;

/** A timed entry of the time grid where it is drawn: pixels down, percent across its day. */
export interface CalendarTile extends CalendarEntry {
  top: number;
  height: number;
  left: number;
  width: number;
  z: number;
}

/** The time grid's days from `start`: each day's untimed entries and tiles, and the bars across them. */
export interface CalendarTimeGrid {
  start: string;
  days: { date: string; untimed: CalendarEntry[]; tiles: CalendarTile[]; color?: DateColor }[];
  bars: CalendarBar[];
}

/** What the note query answers: the note, its entries in their shown order. */
export interface NoteWithEntries {
  note: NoteRecord;
  entries: EntryRecord[];
  /** Whether the entries keep the order they were dragged into rather than by date. */
  handOrder: boolean;
  /** A day's note: its entries are every entry covering the day, each in a note of its own. */
  listsDay?: boolean;
  /** The repeat rule in a few words ("Every Mo/We 6pm"), or "Repeat" without one. */
  repeatHeading?: string;
  /** Whether this device leaves the note's entries off the calendar. */
  hiddenOnCalendar?: boolean;
}

/** A piece of a typed line that was read as a repeat, a date or time, or a place. */
export interface EventSpan {
  /** Offsets in the line, in UTF-16 code units as the page counts them. */
  start: number;
  end: number;
  text: string;
  kind: "repeat" | "when" | "place";
  /** What the piece supplied; empty when it was recognised but gave nothing. */
  gives: ("repeat" | "until" | "date" | "time" | "location")[];
}

/** What a typed line says: its date, time, repeat and place, the pieces they came from, the rest. */
export interface EventReading {
  date?: string;
  dateEnd?: string;
  timeStart?: string;
  timeEnd?: string;
  repeat?: Omit<RecurrenceRule, "startDate">;
  location?: string;
  spans: EventSpan[];
  title: string;
  /** The reading in a few words: the repeat or the date, the times and the place, joined by " · ". */
  hint?: string;
}

/** What may be read from a line; each is read unless set false. */
export interface EventAccept {
  date?: boolean;
  time?: boolean;
  repeat?: boolean;
  location?: boolean;
}

export interface TagRecord {
  id: string;
  name: string;
  color?: string;
}

export interface PropertyDefRecord {
  id: string;
  name: string;
  type: string;
  options?: unknown;
}

/** How a note is shown: as itself, or as a database in one of its layouts. */
export type ViewLayout = "notes" | "table" | "board" | "gallery" | "timeline" | "wall" | "chart" | "calendar";

/** One filter rule of a view: the column it reads, how it compares, and with what. */
export interface FilterRule {
  by: string;
  op: string;
  value?: unknown;
}

export interface SortRule {
  by: string;
  dir: "asc" | "desc";
}

/** A view's grouping: by a column, dates put into buckets, with a stored order and hidden groups. */
export interface ViewGrouping {
  by: string;
  bucket?: "day" | "week" | "month" | "year";
  dir?: "asc" | "desc";
  order?: string[];
  hidden?: string[];
  hideEmpty?: boolean;
}

/** A column as a view shows it. */
export interface ColumnSetting {
  id: string;
  width?: number;
  hidden?: boolean;
  wrap?: boolean;
  people?: boolean;
  calc?: string;
}

/** A note's database view as it is stored; keys this page does not know are kept as they were. */
export interface ViewDef {
  v?: number;
  layout?: ViewLayout;
  lens?: ViewLayout;
  scope?: Record<string, unknown>;
  filter?: FilterRule[];
  sort?: SortRule[];
  group?: ViewGrouping;
  columns?: ColumnSetting[];
  cards?: string[];
  cardSize?: "small" | "medium" | "large";
  placeBy?: string;
  newRowsLandIn?: string;
  [key: string]: unknown;
}

/** A column of a view's answer, with the view's settings for it. */
export interface ViewColumn extends ColumnSetting {
  name: string;
  /** "title", "kind", "text", "number", "date", "datetime", "time", "checkbox", "color", "select",
   * "multi_select", "tags", "parent", "people", "files" or "url". */
  type: string;
  native: boolean;
  /** The row kinds it applies to. */
  kinds: string[];
  /** A definition column's property definition. */
  def?: PropertyDefRecord;
}

/** One row of a view: an entry, a note or a file card, with the cells that hold something. */
export interface ViewRow {
  /** "entry:…", "note:…" or "media:…". */
  id: string;
  kind: "entry" | "note" | "media";
  recordId: string;
  /** False for a linked item. */
  own: boolean;
  title: string;
  cells: Record<string, unknown>;
  snippet?: string;
  /** For a card: the note it was found in. */
  in?: string;
  linkId?: string;
  /** The vault path of the row's picture: a picture card itself, or its first attached picture. */
  picture?: string;
}

/** A group of a grouped view: its key (null for empty cells) and its rows' positions in the view. */
export interface ViewGroup {
  key: string | null;
  label: string;
  count: number;
  rows: number[];
}

/** A view in force as the engine lays it out: its rows from `offset`, its columns and groups. */
export interface DatabaseViewAnswer {
  noteId: string;
  view: ViewDef;
  layout: ViewLayout;
  mayEdit: boolean;
  /** This device has the database layouts turned off: the plain note shows. */
  tablesOff: boolean;
  columns: ViewColumn[];
  rowCount: number;
  gathered: number;
  offset: number;
  rows: ViewRow[];
  groups?: ViewGroup[];
  calculations: Record<string, { calc: string; kind: "count" | "share" | "number" | "date"; value: unknown }>;
  reorder: { allowed: boolean; reason?: string };
  /** What a board without a grouping asks for. */
  notice?: string;
}

/** A column any view can show, with the filter operators and calculations of its type. */
export interface ColumnChoice {
  id: string;
  name: string;
  type: string;
  native: boolean;
  operators: string[];
  calculations: string[];
}

/** One open vault and how it is. */
export interface VaultStatus {
  id: string;
  name: string;
  root: string;
  /** The root note every note of the vault lives under. */
  rootNoteId: string;
  home: boolean;
  /** "opening", "ready", "error" or "closed". */
  state: string;
  message: string;
  warnings: string[];
}

/** What the app needs at start: the vaults, and whether a folder was ever chosen. */
export interface EngineState {
  vaults: VaultStatus[];
  /** True until the person has chosen where their notes live. */
  firstRun: boolean;
  defaultVaultPath: string;
  /** The special notes every notebook has. */
  jotsNoteId: string;
  allNoteId: string;
}

/** One batch the `changed` signal carries. */
export interface ChangeBatch {
  /** Model collections that changed: "notes", "entries", "tags", "propertyDefs", "media", … */
  collections: string[];
  /** Ids of notes whose own fields or entries changed in this batch (when known). */
  noteIds: string[];
  /** Notifications by name, e.g. "tamble:trashed" with its items. */
  notifications: { name: string; detail: unknown }[];
  /** The vaults' statuses, when one changed. */
  vaults?: VaultStatus[];
  /** The notice a rule left (an operation refused), shown briefly. */
  guardNotice?: string;
  /** Notes whose file changed on disk (another program); open editors re-read them. */
  outsideChanges?: string[];
}

/** The requests the engine answers, with their arguments and answers. */
export interface EngineRequests {
  state: [Record<string, never>, EngineState];
  tree: [Record<string, never>, { notes: NoteNode[] }];
  /** `showEntryId` takes in a repeat nobody wrote in yet, opened to be written in. */
  note: [{ noteId: string; showEntryId?: string }, NoteWithEntries];
  tags: [Record<string, never>, { tags: TagRecord[] }];
  /** The templates whose entry is still there. */
  templates: [Record<string, never>, { templates: TemplateRecord[] }];
  /** Every day from `from` through `to` (at most 400 days) with the entries and repeats on it. */
  calendar: [{ from: string; to: string }, { from: string; to: string; days: CalendarDayRecord[] }];
  /** A month's weeks from the week start as its view lays them out. */
  calendarMonth: [{ month: string; cellLimit?: number; fullDay?: string }, CalendarMonthAnswer];
  calendarYear: [{ year: number }, CalendarYear];
  setNotesHidden: [{ ids: string[]; hidden: boolean }, { changed: number }];
  calendarSettings: [Record<string, never>, CalendarSettings];
  /** The preferences that follow the user; the page uses the date colours. */
  userPrefs: [Record<string, never>, UserPrefs];
  /** Changes some of the settings; answers all of them. */
  setCalendarSettings: [Partial<CalendarSettings>, CalendarSettings];
  /** The notes with an entry on a day of the range, whatever the filter says (at most 400 days). */
  notesInRange: [{ from: string; to: string }, { noteIds: string[] }];
  /** The time grid of 1 to 10 days from `start` at `hourHeight` pixels an hour (7 and 64 by default). */
  calendarWeek: [{ start: string; days?: number; hourHeight?: number }, CalendarTimeGrid];
  properties: [Record<string, never>, { properties: PropertyDefRecord[] }];
  /** A note's view in force (or `view`, a definition not stored, to preview) from `offset` for
   * `limit` rows (2000 by default), narrowed by `search`. */
  databaseView: [
    { noteId: string; search?: string; offset?: number; limit?: number; view?: ViewDef },
    DatabaseViewAnswer,
  ];
  /** Every column a view can show. */
  databaseColumns: [Record<string, never>, { columns: ColumnChoice[] }];
  /** Every model operation by name: `{op: "updateEntryContent", entryId, content}` … */
  op: [{ op: string } & Record<string, unknown>, Record<string, unknown>];
  /** The first-run choice: the default vault (no path) or a chosen folder. */
  useFolder: [{ path?: string }, EngineState];
  openVault: [{ path: string }, EngineState];
  rereadVault: [{ vaultId: string }, EngineState];
  /** action: "keep" (leave the files), "strip" (remove ids) or "trash" (move the folder to the trash) */
  /** With "strip" or "trash", `notice` is what the person is told the action did. */
  closeVault: [
    { vaultId: string; action: "keep" | "strip" | "trash" },
    EngineState & { notice?: { title: string; description: string } },
  ];
  trashUsage: [{ vaultId: string }, { bytes: number; files: number }];
  emptyTrash: [{ vaultId: string }, { removed: number }];
  /** What the vault's .trash/ holds that can go back, most recent first. */
  trashItems: [{ vaultId: string }, { items: TrashItem[] }];
  /** Puts an item of .trash/ back where it was (or at the top); answers the vault path. */
  restoreFromTrash: [{ vaultId: string; name: string }, { path: string }];
  /** `moved` counts the files moved into .trash/; `message` says what was moved. */
  sweepUnused: [{ vaultId: string }, { moved: number; message?: string }];
  /** Writes every pending change now; the close handshake waits for it. */
  flush: [Record<string, never>, Record<string, never>];
  /** Typed text read as a date value ("tomorrow", "mar 3 - 5"), with how it shows; null when no date. */
  readDate: [{ text: string }, { value: string | null; shown?: string }];
  /**
   * A typed line read for a new event: `now` is the moment it is read against ("YYYY-MM-DDTHH:MM",
   * the machine's clock without it), `anchor` the day from which a repeat's first day is sought,
   * `ignore` texts not to read, `scheduled` that a place may be taken without a date in the line.
   */
  parseEventText: [
    { text: string; now?: string; anchor?: string; accept?: EventAccept; ignore?: string[]; scheduled?: boolean },
    EventReading,
  ];
  /**
   * A folder's notes (or one note with everything under it) as a zip archive in a folder the person
   * chose; the engine names the file. Progress comes as "tamble:export-progress" notifications.
   */
  exportVault: [{ vaultId: string; folder: string }, { path: string; notes: number; media: number }];
  exportNote: [{ noteId: string; folder: string }, { path: string; notes: number; media: number }];
  /** The guide for agents as one page, to copy, save or read. */
  agentGuide: [Record<string, never>, { markdown: string }];
  /** Writes the guide into a folder (AGENTS.md and its topics); answers what to tell the person. */
  addAgentGuide: [
    { vaultId: string },
    { outcome: "written" | "alreadyThere" | "olderGuide"; title: string; description: string },
  ];
  /** Notes and entries holding every word typed, best first, with the words found marked. */
  search: [{ query: string; limit?: number }, { hits: SearchHit[] }];
  /** Shows a note's file selected in the file manager. */
  revealNote: [{ noteId: string }, Record<string, never>];
  /** A piece of a body as Markdown, written as the file of the note (or the entry's note) writes it. */
  bodyMarkdown: [{ noteId?: string; entryId?: string; content: DocNode }, { markdown: string }];
  /** The page's own remembered settings (interface state), kept by the engine's storage. */
  getSetting: [{ key: string }, { value: string | null }];
  setSetting: [{ key: string; value: string | null }, Record<string, never>];
}

export type EngineMethod = keyof EngineRequests;

/** The engine as the page uses it; a test can supply its own. */
export interface Engine {
  request<M extends EngineMethod>(method: M, args: EngineRequests[M][0]): Promise<EngineRequests[M][1]>;
  onChanged(handler: (batch: ChangeBatch) => void): () => void;
}

/** The engine reached over the host's channel as the object `engine`. */
export class ChannelEngine implements Engine {
  private nextId = 1;
  private readonly waiting = new Map<number, { resolve: (value: unknown) => void; reject: (error: Error) => void }>();
  private readonly handlers = new Set<(batch: ChangeBatch) => void>();

  constructor(private readonly remote: RemoteObject) {
    remote.connect("answered", (id, answer) => this.settle(Number(id), String(answer)));
    remote.connect("changed", (batch) => {
      const parsed = JSON.parse(String(batch)) as ChangeBatch;
      for (const handler of this.handlers) handler(parsed);
    });
  }

  request<M extends EngineMethod>(method: M, args: EngineRequests[M][0]): Promise<EngineRequests[M][1]> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.waiting.set(id, { resolve: resolve as (value: unknown) => void, reject });
      this.remote.call("request", id, method, JSON.stringify(args)).catch((error: Error) => {
        this.waiting.delete(id);
        reject(new EngineError(error.message));
      });
    });
  }

  onChanged(handler: (batch: ChangeBatch) => void): () => void {
    this.handlers.add(handler);
    return () => this.handlers.delete(handler);
  }

  private settle(id: number, answer: string) {
    const waiter = this.waiting.get(id);
    if (!waiter) return;
    this.waiting.delete(id);
    const parsed = JSON.parse(answer) as { ok?: unknown; error?: string };
    if (parsed.error !== undefined) waiter.reject(new EngineError(parsed.error));
    else waiter.resolve(parsed.ok);
  }
}

let shared: Promise<Engine> | null = null;

/** The app's one engine connection. */
export function engine(): Promise<Engine> {
  shared ??= openChannel().then((channel) => new ChannelEngine(channel.object("engine")));
  return shared;
}
