// Exporting a folder of notes, or one note with everything under it, as a zip archive into a
// folder the person picks; the engine names the file and never writes over one.
import type { PageStore } from "../app/store";
import { notify } from "../platform/notifications";
import { kExportNoticeId } from "./engine_notices";
import { pickFolder } from "./pick_folder";

const messageOf = (error: unknown) => String((error as Error)?.message ?? error);

/** Asks where the archive goes, exports, and says where it went (or why it did not). */
export async function exportArchive(
  store: PageStore,
  what: { vaultId: string } | { noteId: string },
  name: string,
): Promise<void> {
  const picked = await pickFolder(undefined, "Choose where to save the archive");
  if (picked.kind === "cancelled") return;
  if (picked.kind === "unavailable") {
    notify({ kind: "error", title: `Couldn’t export ${name}`, description: "There is no folder picker here." });
    return;
  }
  notify({ kind: "loading", id: kExportNoticeId, title: "Exporting…", description: name });
  try {
    const made =
      "vaultId" in what
        ? await store.engineRequest("exportVault", { vaultId: what.vaultId, folder: picked.path })
        : await store.engineRequest("exportNote", { noteId: what.noteId, folder: picked.path });
    notify({
      kind: "success",
      id: kExportNoticeId,
      title: `Exported ${name}`,
      description: `${made.notes} note${made.notes === 1 ? "" : "s"}, ${made.media} file${made.media === 1 ? "" : "s"} · ${made.path}`,
      durationMs: 8000,
    });
  } catch (error) {
    notify({
      kind: "error",
      id: kExportNoticeId,
      title: `Couldn’t export ${name}`,
      description: messageOf(error),
      durationMs: Infinity,
    });
  }
}
