// Facts about the note tree the sidebar needs: which notes it shows, in which order, what
// colour they wear, and where a dragged note may land.
import type { NoteNode } from "../engine/engine";

export const kDefaultNoteColor = "#888888";
export const kJotsNoteId = "note-jots";
export const kAllNoteId = "note-all";
export const kCalendarRootId = "note-vostrel";
const kGoogleRootId = "gcal-root";

export const isLocalRoot = (id: string) => id.startsWith("note-local-");
export const isTimeNote = (id: string) => id.startsWith("time-");

/** Notes the system keeps itself; they have their own places in the sidebar or none. */
export function isSystemNote(id: string): boolean {
  return id === kJotsNoteId || id === kAllNoteId || id === kCalendarRootId || id === kGoogleRootId || isLocalRoot(id);
}

/** Notes that keep their place: they can be neither dragged nor renamed from the tree. */
export function isPositional(note: NoteNode): boolean {
  return isSystemNote(note.id) || isTimeNote(note.id) || (note as { source?: string }).source === "gcal";
}

/** The children the tree shows: ordinary notes, pinned ones first, otherwise in the engine's order. */
export function shownChildren(notes: readonly NoteNode[]): NoteNode[] {
  const shown = notes.filter((note) => !isSystemNote(note.id) && !isTimeNote(note.id));
  const pinned = shown.filter((note) => note.bookmarkedAt != null);
  pinned.sort((a, b) => (a.bookmarkedAt ?? 0) - (b.bookmarkedAt ?? 0));
  return [...pinned, ...shown.filter((note) => note.bookmarkedAt == null)];
}

export function findNote(notes: readonly NoteNode[], id: string): NoteNode | null {
  for (const note of notes) {
    if (note.id === id) return note;
    const below = findNote(note.children, id);
    if (below) return below;
  }
  return null;
}

/** The ids from the top of the tree down to the note, the note last; empty when absent. */
export function pathTo(notes: readonly NoteNode[], id: string): string[] {
  for (const note of notes) {
    if (note.id === id) return [id];
    const below = pathTo(note.children, id);
    if (below.length > 0) return [note.id, ...below];
  }
  return [];
}

export function countDescendants(note: NoteNode): number {
  return note.children.reduce((sum, child) => sum + 1 + countDescendants(child), 0);
}

/** The colour a note shows: its own, else its nearest coloured ancestor's, else the default. */
export function shownColor(notes: readonly NoteNode[], id: string): string {
  const path = pathTo(notes, id);
  for (let index = path.length - 1; index >= 0; index--) {
    const color = findNote(notes, path[index])?.color;
    if (color) return color;
  }
  return kDefaultNoteColor;
}

/** Whether dropping the dragged note onto the target would move it anywhere. */
export function canDropOn(notes: readonly NoteNode[], draggedId: string, targetId: string): boolean {
  if (draggedId === targetId) return false;
  const dragged = findNote(notes, draggedId);
  if (!dragged || isPositional(dragged)) return false;
  // Into its own subtree is nowhere; onto its own parent changes nothing.
  if (findNote(dragged.children, targetId)) return false;
  const path = pathTo(notes, draggedId);
  return path[path.length - 2] !== targetId;
}

/** Every note of the tree a person could link to, in tree order, with its title. */
export function linkableNotes(notes: readonly NoteNode[]): { id: string; title: string }[] {
  const found: { id: string; title: string }[] = [];
  const walk = (list: readonly NoteNode[]) => {
    for (const note of list) {
      if (!isSystemNote(note.id) && !isTimeNote(note.id)) found.push({ id: note.id, title: note.title });
      walk(note.children);
    }
  };
  walk(notes);
  return found;
}
