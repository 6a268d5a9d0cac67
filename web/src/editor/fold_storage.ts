// Where a vault note's folds are remembered: the page's local storage, one map per note from
// edit key (the note's own text or an entry) to the fold keys of that body.

/** The edit key of a note's own text, or of one of its entries. */
export function editKey(noteId: string, entryId?: string): string {
  return entryId ?? `__note__:${noteId}`;
}

function storageKey(noteId: string): string {
  return `tamble:folds:local:${noteId}`;
}

function readMap(storage: Storage, noteId: string): Record<string, string[]> {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(storageKey(noteId)) ?? "{}");
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, string[]>) : {};
  } catch {
    // Unreadable values read as empty.
    return {};
  }
}

/** The fold keys remembered for one body. */
export function loadFolds(storage: Storage, noteId: string, key: string): string[] {
  const keys = readMap(storage, noteId)[key];
  return Array.isArray(keys) ? keys.filter((entry): entry is string => typeof entry === "string") : [];
}

/** Remembers the fold keys of one body; a body without folds leaves the map. */
export function saveFolds(storage: Storage, noteId: string, key: string, keys: string[]): void {
  const map = readMap(storage, noteId);
  if (keys.length > 0) map[key] = keys;
  else delete map[key];
  try {
    if (Object.keys(map).length > 0) storage.setItem(storageKey(noteId), JSON.stringify(map));
    else storage.removeItem(storageKey(noteId));
  } catch {
    // A full storage loses only the remembered folds.
  }
}
