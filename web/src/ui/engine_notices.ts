// What the person is told about a batch of changes: a refused operation's notice, deletions,
// and the messages the engine sends by name.
import { notify, notifyFailure, type NotificationKind } from "../platform/notifications";
import type { StoreReporter } from "../app/store";

/** A deletion as the engine announces it. */
export interface TrashedItem {
  kind: "notebook" | "entry" | "media" | string;
  trashId?: string;
  deletedId?: string;
  title?: string;
  color?: string;
  noteId?: string;
  /** True when the note belongs to another person (it went to their trash). */
  foreign?: boolean;
}

const kGuardNoticeMs = 4000;

const kKindWords: Record<string, [string, string]> = {
  notebook: ["notebook", "notebooks"],
  entry: ["entry", "entries"],
  media: ["file", "files"],
};

/** "notebook", "3 entries", "2 items": what a list of deleted things is called. */
export function countOfItems(items: readonly TrashedItem[]): string {
  const kinds = new Set(items.map((item) => item.kind));
  if (items.length === 1) return kKindWords[items[0].kind]?.[0] ?? "item";
  const words = kinds.size === 1 ? kKindWords[items[0].kind] : undefined;
  return `${items.length} ${words ? words[1] : "items"}`;
}

/** The notice shown after a deletion reached the trash, or null when nothing is to be said. */
export function trashedNotice(
  items: readonly TrashedItem[],
): { title: string; description: string; undo: boolean } | null {
  if (items.length === 0) return null;
  const own = items.filter((item) => !item.foreign);
  const foreign = items.length - own.length;
  let description: string;
  if (items.length === 1) {
    const where = own.length === 1 ? " · in Recently deleted for 30 days" : " · in the owner’s Recently deleted";
    description = `${items[0].title || "Untitled"}${where}`;
  } else {
    const parts: string[] = [];
    if (own.length > 0) parts.push("In Recently deleted for 30 days");
    if (foreign > 0) parts.push(`${foreign} in the owner’s Recently deleted`);
    description = parts.join(" · ");
  }
  return { title: `Deleted ${countOfItems(items)}`, description, undo: own.length > 0 };
}

/** A step of an export as the engine reports it while it writes the archive. */
export interface ExportProgress {
  phase: "notes" | "media" | "writing" | string;
  done: number;
  total: number;
  current?: string;
}

/** The one notice an export shows while it runs, and replaces when it ends. */
export const kExportNoticeId = "export-progress";

const kExportPhases: Record<string, string> = {
  notes: "notes",
  media: "files",
  writing: "the archive",
};

function showExportProgress(step: ExportProgress): void {
  const what = kExportPhases[step.phase] ?? step.phase;
  notify({
    kind: "loading",
    id: kExportNoticeId,
    title: "Exporting…",
    description: step.phase === "writing" ? `Writing ${what}` : `${what}: ${step.done} of ${step.total}`,
  });
}

/** Shows a message the engine sent by name. */
export function showEngineNotification(name: string, detail: unknown): void {
  if (name === "tamble:trashed") {
    const items = ((detail as { items?: TrashedItem[] } | null)?.items ?? []).filter(Boolean);
    const notice = trashedNotice(items);
    if (!notice) return;
    notify({
      kind: "success",
      title: notice.title,
      description: notice.description,
      // Restoring from Recently deleted needs the account that keeps it.
      action: notice.undo
        ? { label: "Undo", run: () => notify({ kind: "info", title: "Sign in to restore from Recently deleted" }) }
        : undefined,
    });
    return;
  }
  if (name === "tamble:export-progress") {
    showExportProgress(detail as ExportProgress);
    return;
  }
  // Tag merges and deletions are for open editors; the tag list is re-read from the batch.
  if (name === "tamble:tag-merged" || name === "tamble:tag-deleted") return;
  // Other messages carry their own words.
  const message = detail as { kind?: NotificationKind; title?: unknown; description?: unknown } | null;
  if (message && typeof message.title === "string") {
    notify({
      // A failure (a save that did not reach the disk) stays until it is read.
      kind: message.kind ?? (name.endsWith("failed") ? "error" : "info"),
      durationMs: name.endsWith("failed") ? Infinity : undefined,
      title: message.title,
      description: typeof message.description === "string" ? message.description : undefined,
    });
  } else {
    console.warn(`[notices] ${name} carried nothing to show`);
  }
}

/** The store's reporter for the page: notices in the corner, failures as failures. */
export const pageReporter: StoreReporter = {
  guardNotice: (message) => notify({ kind: "info", id: "guard-notice", title: message, durationMs: kGuardNoticeMs }),
  notification: showEngineNotification,
  failure: (action, error) => notifyFailure(action, error),
};
