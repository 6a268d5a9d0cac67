// Making what the add form and the palette describe: an event in a notebook, a new event (a note
// filed under its day), or a new notebook, with the entry, body and repeat they were given.
import type { PageStore } from "../app/store";
import type { EventReading, RecurrenceRule } from "../engine/engine";
import { plainTextDoc } from "../engine/plain_text";
import { storedRule } from "./repeat_rule";

export type AddKind = "event" | "notebook" | "entry";

export interface Addition {
  kind: AddKind;
  /** What is left of the typed line once the dates, times, repeat and place are taken out. */
  title: string;
  body: string;
  /** Whether the addition has a date (an event always does; a notebook only when scheduled). */
  scheduled: boolean;
  date: string;
  dateEnd?: string;
  timeStart?: string;
  timeEnd?: string;
  repeat?: RecurrenceRule;
  location?: string;
  isTask?: boolean;
  /** The note's colour; "" for none, and for an event without one its day's colour. */
  color?: string;
  /** "entry": the notebook the event goes into. */
  noteId?: string;
  /** "notebook": the note the new notebook goes under (the top level without one). */
  parentId?: string;
}

export function minutesOf(time: string): number {
  return Number(time.slice(0, 2)) * 60 + Number(time.slice(3, 5));
}

export function timeOf(minutes: number): string {
  const clamped = Math.max(0, Math.min(minutes, 23 * 60 + 59));
  return `${String(Math.floor(clamped / 60)).padStart(2, "0")}:${String(clamped % 60).padStart(2, "0")}`;
}

/** A time read without its end lasts an hour, ending at midnight at the latest. */
export function endFor(timeStart: string, timeEnd: string | undefined): string {
  return timeEnd ?? timeOf(minutesOf(timeStart) + 60);
}

/** Whether the addition can be saved: it says something, and (unless a notebook) has a date. */
export function canSave(addition: Pick<Addition, "kind" | "title" | "body" | "scheduled">): boolean {
  const says = addition.title.trim() !== "" || addition.body.trim() !== "";
  return says && (addition.kind === "notebook" || addition.scheduled);
}

/**
 * The repeat to save: the one read or set, starting on the addition's date at its times, as tasks
 * when the entry is one, and without an end before its start.
 */
export function repeatToSave(
  repeat: Omit<RecurrenceRule, "startDate"> | undefined,
  addition: Pick<Addition, "date" | "timeStart" | "timeEnd" | "isTask">,
): RecurrenceRule | undefined {
  if (!repeat) return undefined;
  const rule: RecurrenceRule = { ...repeat, startDate: addition.date };
  delete rule.timeStart;
  delete rule.timeEnd;
  delete rule.isTask;
  if (addition.timeStart) {
    rule.timeStart = addition.timeStart;
    rule.timeEnd = endFor(addition.timeStart, addition.timeEnd);
  }
  if (addition.isTask) rule.isTask = true;
  if (rule.until && rule.until < rule.startDate) delete rule.until;
  return storedRule(rule);
}

/** The addition a palette line makes: the reading as the add form would save it untouched. */
export function additionOfReading(reading: EventReading, today: string): Addition {
  const scheduled = Boolean(reading.date || reading.timeStart || reading.repeat);
  const date = reading.date ?? today;
  const timeStart = reading.timeStart;
  const base = {
    date,
    ...(reading.dateEnd ? { dateEnd: reading.dateEnd } : {}),
    ...(timeStart ? { timeStart, timeEnd: endFor(timeStart, reading.timeEnd) } : {}),
  };
  return {
    kind: scheduled ? "event" : "notebook",
    title: reading.title,
    body: "",
    scheduled,
    ...base,
    ...(reading.location ? { location: reading.location } : {}),
    ...(reading.repeat ? { repeat: repeatToSave(reading.repeat, base) } : {}),
  };
}

/** The date colour of a day, which a new event's note takes unless another colour is chosen. */
export async function dateColorOf(store: PageStore, date: string): Promise<string | undefined> {
  try {
    const answer = await store.engineRequest("calendarWeek", { start: date, days: 1 });
    return answer.days[0]?.color ?? undefined;
  } catch {
    return undefined;
  }
}

function idOf(answer: Record<string, unknown> | null, key: string): string | null {
  const value = answer?.[key];
  return typeof value === "string" && value !== "" ? value : null;
}

/**
 * Makes the addition in the engine and answers the note to open: the notebook it went into, or the
 * new note. Null when the engine refused (its notice says why).
 */
export async function saveAddition(store: PageStore, addition: Addition): Promise<string | null> {
  const entryFields = {
    date: addition.date,
    ...(addition.dateEnd && addition.dateEnd > addition.date ? { dateEnd: addition.dateEnd } : {}),
    ...(addition.timeStart ? { timeStart: addition.timeStart } : {}),
    ...(addition.timeStart && addition.timeEnd ? { timeEnd: addition.timeEnd } : {}),
    ...(addition.isTask ? { isTask: true } : {}),
    ...(addition.location ? { location: addition.location } : {}),
  };
  const body = addition.body.trim() ? plainTextDoc(addition.body) : null;
  if (addition.kind === "entry") {
    if (!addition.noteId) return null;
    const made = await store.op("createEntry", {
      noteId: addition.noteId,
      ...entryFields,
      ...(addition.title.trim() ? { label: addition.title.trim() } : {}),
      ...(body ? { content: body } : {}),
    });
    return idOf(made, "entryId") ? addition.noteId : null;
  }
  const parentId = addition.kind === "event" ? `time-${addition.date}` : addition.parentId;
  const note = await store.op("createNote", parentId ? { parentId } : {});
  const noteId = idOf(note, "noteId");
  if (!noteId) return null;
  // A new event's note takes its day's colour unless the person chose one (or none).
  const color = addition.color ?? (addition.kind === "event" ? await dateColorOf(store, addition.date) : undefined);
  if (color) await store.op("updateNoteColor", { noteId, color });
  if (addition.kind === "event" || addition.scheduled) await store.op("createEntry", { noteId, ...entryFields });
  await store.op("updateNoteTitle", { noteId, title: addition.title.trim() || "Untitled" });
  if (body) await store.op("updateNoteContent", { noteId, content: body });
  if (addition.repeat) await store.op("updateNoteRecurrence", { noteId, recurrence: addition.repeat });
  return noteId;
}
