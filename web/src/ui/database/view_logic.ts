// What the database layouts work out for themselves from a view's answer: the layouts and the
// changes picking one writes, how a cell reads, what typed text becomes as a cell's new value, the
// lines of a grouped table and which of them are on screen, and where a timeline puts its rows.
import type {
  DatabaseViewAnswer,
  NoteRecord,
  NoteNode,
  PropertyDefRecord,
  SortRule,
  TagRecord,
  ViewColumn,
  ViewDef,
  ViewGroup,
  ViewLayout,
} from "../../engine/engine";
import { numberOptionsOf, readNumberEntry, showNumber } from "../number_entry";
import { choicesOf } from "../PropertyField";

/** The layouts the picker offers, the plain note first. */
export const kLayouts: { layout: ViewLayout; label: string }[] = [
  { layout: "notes", label: "Note" },
  { layout: "table", label: "Table" },
  { layout: "board", label: "Board" },
  { layout: "gallery", label: "Gallery" },
  { layout: "timeline", label: "Timeline" },
];

/** The layout a note is shown with on this device, before the engine has answered its view: the
 * person's own view, else the shared one, else a table for the Everything note. */
export function layoutInForce(note: NoteRecord, allNoteId: string | undefined): ViewLayout {
  const view = note.viewOverride ?? note.viewDef;
  if (view?.layout) return view.layout;
  return note.id === allNoteId ? "table" : "notes";
}

/** How the engine lays out a layout files may carry but this page draws no way of its own. */
export function drawnLayout(layout: ViewLayout): ViewLayout {
  return layout === "wall" || layout === "chart" || layout === "calendar" ? "table" : layout;
}

/** The view change that picking a layout writes: a database layout other than the table is also
 * remembered as the lens, so the picker can return to it. */
export function layoutPatch(layout: ViewLayout): Partial<ViewDef> {
  return layout === "notes" || layout === "table" ? { v: 1, layout } : { v: 1, layout, lens: layout };
}

/** The sort rule after the person clicks a column's header: ascending, then descending, then none. */
export function nextSort(sort: SortRule[] | undefined, columnId: string): SortRule[] | null {
  const current = sort?.[0]?.by === columnId ? sort[0].dir : null;
  if (current === null) return [{ by: columnId, dir: "asc" }];
  if (current === "asc") return [{ by: columnId, dir: "desc" }];
  return null;
}

/** The operators' words as the filter offers them; a checkbox's emptiness reads as being a task. */
export function operatorLabel(op: string, type: string): string {
  const dated = type === "date" || type === "datetime";
  const numeric = type === "number" || type === "time";
  if (type === "checkbox" && op === "isEmpty") return "is not a task";
  if (type === "checkbox" && op === "isNotEmpty") return "is a task";
  const labels: Record<string, string> = {
    is: "is",
    isNot: "is not",
    contains: "contains",
    isEmpty: "is empty",
    isNotEmpty: "is not empty",
    gt: dated ? "is after" : numeric ? "is more than" : "is after",
    gte: dated ? "is on or after" : "is at least",
    lt: dated ? "is before" : numeric ? "is less than" : "is before",
    lte: dated ? "is on or before" : "is at most",
    between: "is between",
    within: "is within",
    anyOf: "is any of",
    allOf: "has all of",
    noneOf: "is none of",
  };
  return labels[op] ?? op;
}

/** The periods a date filter's "is within" offers, with their words. */
export const kPeriods: { value: string; label: string }[] = [
  { value: "today", label: "today" },
  { value: "yesterday", label: "yesterday" },
  { value: "tomorrow", label: "tomorrow" },
  { value: "thisWeek", label: "this week" },
  { value: "thisMonth", label: "this month" },
  { value: "last7", label: "the last 7 days" },
  { value: "next7", label: "the next 7 days" },
  { value: "last30", label: "the last 30 days" },
  { value: "next30", label: "the next 30 days" },
];

/** What a rule's value is for an operator: nothing, one value, a list of choices, or two ends. */
export function operatorValueKind(op: string): "none" | "one" | "list" | "two" | "period" {
  if (op === "isEmpty" || op === "isNotEmpty") return "none";
  if (op === "anyOf" || op === "allOf" || op === "noneOf") return "list";
  if (op === "between") return "two";
  if (op === "within") return "period";
  return "one";
}

/** The names the page knows records by, for cells that hold ids. */
export interface CellNames {
  tags: readonly TagRecord[];
  tree: readonly NoteNode[];
}

function noteTitle(tree: readonly NoteNode[], id: string): string | null {
  for (const node of tree) {
    if (node.id === id) return node.title;
    const inside = noteTitle(node.children, id);
    if (inside !== null) return inside;
  }
  return null;
}

const kKindWords: Record<string, string> = { entry: "entry", note: "notebook" };

/** A cell's value as the table shows it; "" for an empty cell. */
export function cellText(column: ViewColumn, value: unknown, names: CellNames): string {
  if (value === undefined || value === null) return "";
  const list = Array.isArray(value) ? (value as unknown[]).map(String) : [String(value)];
  switch (column.type) {
    case "checkbox":
      return value === true ? "✓" : "";
    case "number":
      return typeof value === "number" ? showNumber(value, numberOptionsOf(column.def?.options)) : String(value);
    case "select":
    case "multi_select": {
      const choices = column.def ? choicesOf(column.def) : [];
      return list.map((id) => choices.find((choice) => choice.id === id)?.name ?? id).join(", ");
    }
    case "tags":
      return list.map((id) => `#${names.tags.find((tag) => tag.id === id)?.name ?? id}`).join(" ");
    case "parent":
      return list.map((id) => noteTitle(names.tree, id) ?? "a notebook").join(", ");
    case "people":
      return list.map((id) => (id ? id : "someone")).join(", ");
    case "files":
      return list.length === 1 ? "1 file" : `${list.length} files`;
    case "kind":
      return kKindWords[String(value)] ?? String(value);
    case "date":
      return String(value).replace("/", " – ");
    case "datetime":
      return showMoment(String(value));
    default:
      return list.join(", ");
  }
}

// A stored moment in the local date and time ("2025-03-04 14:05"); what cannot be read stays as is.
function showMoment(value: string): string {
  const time = Date.parse(value);
  if (Number.isNaN(time)) return value;
  const moment = new Date(time);
  const two = (number: number) => String(number).padStart(2, "0");
  return `${moment.getFullYear()}-${two(moment.getMonth() + 1)}-${two(moment.getDate())} ${two(moment.getHours())}:${two(moment.getMinutes())}`;
}

/** The columns whose cells a person may type or pick into. */
export function isEditable(column: ViewColumn, rowKind: string): boolean {
  if (!column.native) return true;
  switch (column.id) {
    case "native:title":
    case "native:tags":
      return true;
    case "native:color":
      return rowKind !== "media";
    case "native:date":
    case "native:time":
    case "native:done":
      return rowKind === "entry";
    default:
      return false;
  }
}

/** What typed text becomes as a cell's new value, or why it cannot be one. Dates are read by the
 * engine (`readDate`), which knows "tomorrow" and "mar 3 - 5". */
export async function typedCellValue(
  column: ViewColumn,
  typed: string,
  readDate: (text: string) => Promise<string | null>,
): Promise<{ value: unknown } | { problem: string }> {
  const text = typed.trim();
  if (text === "") return { value: column.id === "native:title" ? "" : null };
  switch (column.type) {
    case "number": {
      const number = readNumberEntry(text, numberOptionsOf(column.def?.options));
      return number === null ? { problem: `“${text}” isn’t a number` } : { value: number };
    }
    case "date": {
      const date = await readDate(text);
      return date ? { value: date } : { problem: `“${text}” isn’t a date` };
    }
    case "time": {
      const value = timeSpan(text);
      return value ? { value } : { problem: `“${text}” isn’t a time like 9:30 or 9:30-10:15` };
    }
    default:
      return { value: text };
  }
}

// "9:30", "09:30-10:15" or "9:30/10:15" as the engine's "HH:MM/HH:MM"; a lone start lasts an hour.
function timeSpan(text: string): string | null {
  const match = /^(\d{1,2}):(\d{2})(?:\s*[-–/]\s*(\d{1,2}):(\d{2}))?$/.exec(text);
  if (!match) return null;
  const start = Number(match[1]) * 60 + Number(match[2]);
  const end = match[3] !== undefined ? Number(match[3]) * 60 + Number(match[4]) : Math.min(start + 60, 23 * 60 + 59);
  if (Number(match[2]) > 59 || (match[4] !== undefined && Number(match[4]) > 59)) return null;
  if (start >= 24 * 60 || end >= 24 * 60 || end < start) return null;
  const clock = (minutes: number) =>
    `${String(Math.floor(minutes / 60)).padStart(2, "0")}:${String(minutes % 60).padStart(2, "0")}`;
  return `${clock(start)}/${clock(end)}`;
}

/** One line of the table: a group's heading, or the row at a position of the view. */
export type TableLine = { kind: "group"; group: ViewGroup } | { kind: "row"; position: number };

/** The table's lines: every row in order, or, grouped, each group's heading and then its rows. */
export function tableLines(rowCount: number, groups: ViewGroup[] | undefined): TableLine[] {
  if (!groups) return Array.from({ length: rowCount }, (_, position) => ({ kind: "row", position }));
  return groups.flatMap((group): TableLine[] => [
    { kind: "group", group },
    ...group.rows.map((position): TableLine => ({ kind: "row", position })),
  ]);
}

/** The lines drawn for a scroll position: those on screen and `overscan` more on either side. */
export function visibleLines(
  scrollTop: number,
  viewportHeight: number,
  lineHeight: number,
  lineCount: number,
  overscan = 8,
): { first: number; last: number } {
  const first = Math.max(0, Math.floor(scrollTop / lineHeight) - overscan);
  const last = Math.min(lineCount, Math.ceil((scrollTop + viewportHeight) / lineHeight) + overscan);
  return { first, last: Math.max(first, last) };
}

/** The columns the table draws, with the width each takes. */
export function shownColumns(answer: DatabaseViewAnswer): ViewColumn[] {
  return answer.columns.filter((column) => !column.hidden);
}

export const kMinColumnWidth = 60;
export const kDefaultColumnWidth = 180;

/** A column's width once resized by dragging its edge `delta` pixels. */
export function resizedWidth(column: ViewColumn, delta: number): number {
  return Math.max(kMinColumnWidth, Math.round((column.width ?? kDefaultColumnWidth) + delta));
}

/** The view's columns as settings to store, with one column's setting changed (or added). */
export function columnsWith(
  answer: DatabaseViewAnswer,
  columnId: string,
  change: Partial<ViewColumn> | "remove",
): ViewDef["columns"] {
  const settings: NonNullable<ViewDef["columns"]> = answer.columns.map((column) => ({
    id: column.id,
    ...pickSetting(column),
  }));
  if (change === "remove") return settings.filter((setting) => setting.id !== columnId);
  const index = settings.findIndex((setting) => setting.id === columnId);
  if (index < 0) return [...settings, { id: columnId, ...pickSetting(change) }];
  return settings.map((setting, at) => (at === index ? { ...setting, ...pickSetting(change) } : setting));
}

function pickSetting(change: Partial<ViewColumn>) {
  const { width, hidden, wrap, people, calc } = change;
  return Object.fromEntries(
    Object.entries({ width, hidden, wrap, people, calc }).filter(([, value]) => value !== undefined),
  );
}

/** The columns a board may group by: the person's own select, multi-select and checkbox
 * properties, and whether an entry is a task and done. */
export function boardGroupings(properties: readonly PropertyDefRecord[]): { id: string; name: string }[] {
  return [
    ...properties
      .filter((def) => def.type === "select" || def.type === "multi_select" || def.type === "checkbox")
      .map((def) => ({ id: def.id, name: def.name })),
    { id: "native:done", name: "Done" },
  ];
}

/** What moving a card from one group to another asks of the engine; null when it stays. */
export function groupMove(
  noteId: string,
  rowId: string,
  from: string | null,
  to: string | null,
): Record<string, unknown> | null {
  if (from === to) return null;
  return { noteId, rowId, ...(from !== null ? { from } : {}), ...(to !== null ? { to } : {}) };
}

/** A date cell's span as day numbers since the epoch; null when it holds no date. */
export function daySpan(value: unknown): { start: number; end: number } | null {
  if (typeof value !== "string" || value.length < 10) return null;
  const [first, second] = value.split("/");
  const start = dayNumber(first.slice(0, 10));
  const end = second ? dayNumber(second.slice(0, 10)) : start;
  if (start === null || end === null) return null;
  return end < start ? { start: end, end: start } : { start, end };
}

function dayNumber(date: string): number | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date)) return null;
  const time = Date.parse(`${date}T00:00:00Z`);
  return Number.isNaN(time) ? null : Math.round(time / 86_400_000);
}

/** A day number as "YYYY-MM-DD". */
export function dayText(day: number): string {
  return new Date(day * 86_400_000).toISOString().slice(0, 10);
}

/** One row placed on the timeline: its first and last day and its lane (rows that overlap get
 * lanes of their own). */
export interface TimelineBar {
  position: number;
  start: number;
  end: number;
  lane: number;
}

/** The timeline's bars for rows' cells of the placing column, by their first day, each in the first
 * lane free on that day; and the days the axis spans, a few days' margin either side. */
export function timelineLayout(cells: { position: number; value: unknown }[]): {
  bars: TimelineBar[];
  from: number;
  to: number;
  lanes: number;
} {
  const placed = cells
    .map(({ position, value }) => ({ position, span: daySpan(value) }))
    .filter((item): item is { position: number; span: { start: number; end: number } } => item.span !== null)
    // Lanes are filled from the earliest start, so a lane's last bar is the one that ends latest.
    .sort((a, b) => a.span.start - b.span.start);
  const laneEnds: number[] = [];
  const bars = placed.map(({ position, span }) => {
    let lane = laneEnds.findIndex((end) => end < span.start);
    if (lane < 0) lane = laneEnds.length;
    laneEnds[lane] = span.end;
    return { position, start: span.start, end: span.end, lane };
  });
  if (bars.length === 0) return { bars, from: 0, to: 0, lanes: 0 };
  const from = Math.min(...bars.map((bar) => bar.start)) - 3;
  const to = Math.max(...bars.map((bar) => bar.end)) + 3;
  return { bars, from, to, lanes: laneEnds.length };
}

/** The columns a timeline may place rows by: the date, the person's own dates, created, modified. */
export function timelinePlacings(properties: readonly PropertyDefRecord[]): { id: string; name: string }[] {
  return [
    { id: "native:date", name: "Date" },
    ...properties.filter((def) => def.type === "date").map((def) => ({ id: def.id, name: def.name })),
    { id: "native:created", name: "Created" },
    { id: "native:modified", name: "Modified" },
  ];
}
