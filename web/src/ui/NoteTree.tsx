import { useEffect, useRef, useState, type DragEvent, type KeyboardEvent } from "react";
import type { PageStore } from "../app/store";
import type { NoteNode, VaultStatus } from "../engine/engine";
import { confirm } from "./ConfirmDialog";
import { exportArchive } from "./export_archive";
import { selectTitleWhenOpened } from "./NotePage";
import { capabilities } from "../platform/capabilities";
import { notifyFailure } from "../platform/notifications";
import { PopupMenu } from "./PopupMenu";
import { canDropOn, countDescendants, findNote, isPositional, pathTo, shownChildren, shownColor } from "./note_tree";

const kNoteDragType = "application/x-tamble-note";

interface TreeContext {
  store: PageStore;
  tree: NoteNode[];
  openNoteId: string | null;
  /** The row Tab reaches in the tree: the open note's, else the first. */
  tabStop: string | null;
  expanded: ReadonlySet<string>;
  toggle: (id: string, open?: boolean) => void;
  renaming: string | null;
  setRenaming: (id: string | null) => void;
  dragged: { current: string | null };
  dropTarget: string | null;
  setDropTarget: (id: string | null) => void;
}

const kExpandedKey = "tamble:tree:expanded";

function loadExpanded(): ReadonlySet<string> {
  try {
    const ids: unknown = JSON.parse(localStorage.getItem(kExpandedKey) ?? "[]");
    return new Set(Array.isArray(ids) ? ids.filter((id): id is string => typeof id === "string") : []);
  } catch {
    // Unreadable values read as nothing open.
    return new Set();
  }
}

function saveExpanded(ids: string[]): void {
  try {
    localStorage.setItem(kExpandedKey, JSON.stringify(ids));
  } catch {
    // A full storage forgets only which folders were open.
  }
}

/** Creates a note under the parent (the home folder when none) and opens it, title selected. */
export async function createNoteIn(store: PageStore, parentId?: string): Promise<string | null> {
  const made = await store.op("createNote", parentId ? { parentId } : {});
  const noteId = typeof made?.noteId === "string" ? made.noteId : null;
  if (noteId) {
    selectTitleWhenOpened(noteId);
    await store.openNote(noteId);
  }
  return noteId;
}

/** Asks, then deletes a note with everything inside it. */
export async function deleteNoteAsked(store: PageStore, note: NoteNode, inFolder: boolean): Promise<void> {
  const inside = countDescendants(note);
  const title =
    inside > 0
      ? `Delete “${note.title}” and ${inside} notebook${inside === 1 ? "" : "s"} inside?`
      : `Delete “${note.title}”?`;
  // Without an account, a note outside a folder has nowhere to be kept.
  const description = inFolder ? "A copy goes to the folder’s .trash/." : "This cannot be undone.";
  if (await confirm({ title, description, confirmLabel: "Delete", destructive: true })) {
    await store.op("deleteNote", { noteId: note.id });
  }
}

/** The sidebar's tree of notes: each open vault's notes, folder notes expanding. */
export function NoteTree({
  store,
  tree,
  vaults,
  openNoteId,
}: {
  store: PageStore;
  tree: NoteNode[];
  vaults: VaultStatus[];
  openNoteId: string | null;
}) {
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(loadExpanded);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const dragged = useRef<string | null>(null);

  // The open note is always visible: its ancestors open with it.
  useEffect(() => {
    if (!openNoteId) return;
    const ancestors = pathTo(tree, openNoteId).slice(0, -1);
    if (ancestors.some((id) => !expanded.has(id))) setExpanded(new Set([...expanded, ...ancestors]));
  }, [openNoteId, tree, expanded]);

  // Folders stay open across restarts; only notes still in the tree are remembered.
  useEffect(() => {
    if (tree.length > 0) saveExpanded([...expanded].filter((id) => findNote(tree, id)));
  }, [expanded, tree]);

  const toggle = (id: string, open?: boolean) => {
    const next = new Set(expanded);
    if (open ?? !next.has(id)) next.add(id);
    else next.delete(id);
    setExpanded(next);
  };
  const shownVaults = vaults.filter((vault) => vault.state !== "closed");
  const firstShown = shownVaults
    .map((vault) => shownChildren(findNote(tree, vault.rootNoteId)?.children ?? [])[0]?.id)
    .find((id) => id !== undefined);
  const context: TreeContext = {
    store,
    tree,
    openNoteId,
    tabStop: openNoteId && findNote(tree, openNoteId) ? openNoteId : (firstShown ?? null),
    expanded,
    toggle,
    renaming,
    setRenaming,
    dragged,
    dropTarget,
    setDropTarget,
  };

  return (
    <div className="note-tree" data-testid="note-tree" onDragEnd={() => setDropTarget(null)}>
      {shownVaults.map((vault) => {
        const root = findNote(tree, vault.rootNoteId);
        return (
          <div key={vault.id} className="tree-vault" data-testid={`vault-${vault.id}`}>
            {shownVaults.length > 1 && (
              <DropZone context={context} targetId={vault.rootNoteId} className="tree-vault-name">
                {vault.name}
              </DropZone>
            )}
            {vault.state !== "ready" && (
              <div className={`tree-vault-status status-${vault.state}`}>
                {vault.state === "opening" ? "Opening…" : vault.message || vault.state}
              </div>
            )}
            {root && (
              <TreeLevel
                context={context}
                notes={shownChildren(root.children)}
                depth={0}
                parentColor={shownColor(tree, root.id)}
                vault={vault}
              />
            )}
            {root && (
              <DropZone context={context} targetId={vault.rootNoteId} className="tree-drop-end">
                {" "}
              </DropZone>
            )}
          </div>
        );
      })}
    </div>
  );
}

// A long level shows its first rows at once and the rest a batch at a time after, so a vault with
// thousands of notes at one level shows its tree without waiting for rows below the fold.
const kFirstRows = 120;
const kMoreRows = 240;

// Each level is given the colour its notes inherit, so a row finds its colour without searching
// the whole tree.
function TreeLevel({
  context,
  notes,
  depth,
  parentColor,
  vault,
}: {
  context: TreeContext;
  notes: NoteNode[];
  depth: number;
  parentColor: string;
  vault: VaultStatus;
}) {
  const [batched, setBatched] = useState(kFirstRows);
  useEffect(() => {
    if (batched >= notes.length) return;
    const timer = setTimeout(() => setBatched((count) => count + kMoreRows), 0);
    return () => clearTimeout(timer);
  }, [batched, notes.length]);
  // The row being renamed or holding the focus is always there.
  const wanted = notes.findIndex((note) => note.id === context.renaming || note.id === context.tabStop);
  const shown = Math.max(batched, wanted + 1);
  return (
    <ul className="tree-level" role={depth === 0 ? "tree" : "group"}>
      {(shown < notes.length ? notes.slice(0, shown) : notes).map((note) => (
        <TreeItem key={note.id} context={context} note={note} depth={depth} parentColor={parentColor} vault={vault} />
      ))}
    </ul>
  );
}

function TreeItem({
  context,
  note,
  depth,
  parentColor,
  vault,
}: {
  context: TreeContext;
  note: NoteNode;
  depth: number;
  parentColor: string;
  vault: VaultStatus;
}) {
  const { store, tree, expanded, toggle, renaming, setRenaming, dragged, dropTarget, setDropTarget } = context;
  const children = shownChildren(note.children);
  const isOpen = expanded.has(note.id);
  const fixed = isPositional(note);
  const color = note.color || parentColor;

  const onDragOver = (event: DragEvent) => {
    const from = dragged.current;
    if (!from || !canDropOn(tree, from, note.id)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    if (dropTarget !== note.id) setDropTarget(note.id);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const from = dragged.current ?? event.dataTransfer.getData(kNoteDragType);
    dragged.current = null;
    setDropTarget(null);
    if (!from || !canDropOn(tree, from, note.id)) return;
    toggle(note.id, true);
    void store.op("moveNote", { noteId: from, parentId: note.id });
  };

  // The rows move as a tree view's do: arrows between rows and in and out of folders, Enter
  // opens, F2 renames.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget) return;
    const row = event.currentTarget;
    const rows = [...(row.closest(".note-tree") ?? document).querySelectorAll<HTMLElement>(".tree-row")];
    const at = rows.indexOf(row);
    const focusRow = (next: Element | null | undefined) => {
      event.preventDefault();
      if (next instanceof HTMLElement) next.focus();
    };
    switch (event.key) {
      case "ArrowDown":
        return focusRow(rows[at + 1]);
      case "ArrowUp":
        return focusRow(rows[at - 1]);
      case "Home":
        return focusRow(rows[0]);
      case "End":
        return focusRow(rows[rows.length - 1]);
      case "ArrowRight":
        if (children.length === 0) return focusRow(null);
        if (!isOpen) {
          event.preventDefault();
          return toggle(note.id, true);
        }
        return focusRow(rows[at + 1]);
      case "ArrowLeft":
        if (isOpen && children.length > 0) {
          event.preventDefault();
          return toggle(note.id, false);
        }
        return focusRow(row.parentElement?.parentElement?.closest("li")?.querySelector(":scope > .tree-row"));
      case "Enter":
        event.preventDefault();
        return void store.openNote(note.id);
      case "F2":
        if (fixed) return;
        event.preventDefault();
        return setRenaming(note.id);
    }
  };

  return (
    <li role="treeitem" aria-expanded={children.length > 0 ? isOpen : undefined}>
      <div
        className={[
          "tree-row",
          note.id === context.openNoteId ? "open" : "",
          dropTarget === note.id ? "drop-target" : "",
        ].join(" ")}
        style={{ paddingLeft: 6 + depth * 14 }}
        data-testid={`note-${note.id}`}
        tabIndex={note.id === context.tabStop ? 0 : -1}
        onKeyDown={onKeyDown}
        draggable={!fixed && renaming !== note.id}
        onDragStart={(event) => {
          dragged.current = note.id;
          event.dataTransfer.setData(kNoteDragType, note.id);
          event.dataTransfer.setData("text/plain", note.title);
          event.dataTransfer.effectAllowed = "move";
        }}
        onDragEnd={() => {
          dragged.current = null;
          setDropTarget(null);
        }}
        onDragOver={onDragOver}
        onDragLeave={() => dropTarget === note.id && setDropTarget(null)}
        onDrop={onDrop}
        onClick={() => void store.openNote(note.id)}
        onDoubleClick={() => !fixed && setRenaming(note.id)}
      >
        <button
          className="tree-expander"
          aria-label={isOpen ? "Collapse" : "Expand"}
          style={{ visibility: children.length > 0 ? "visible" : "hidden" }}
          onClick={(event) => {
            event.stopPropagation();
            toggle(note.id);
          }}
        >
          {isOpen ? "▾" : "▸"}
        </button>
        <span className="color-dot" style={{ background: color }} />
        {note.emoji && <span className="tree-emoji">{note.emoji}</span>}
        {renaming === note.id ? (
          <RenameField note={note} context={context} />
        ) : (
          <span className="tree-title" data-testid={`note-title-${note.id}`}>
            {note.title || "Untitled"}
          </span>
        )}
        {note.bookmarkedAt != null && (
          <span className="tree-pin" title="Pinned">
            •
          </span>
        )}
        {!fixed && (
          <PopupMenu
            label={`Actions for ${note.title}`}
            testId={`note-menu-${note.id}`}
            items={[
              { label: "Rename", testId: "menu-rename", run: () => setRenaming(note.id) },
              {
                label: "New note inside",
                testId: "menu-new-inside",
                run: () => {
                  toggle(note.id, true);
                  void createNoteIn(store, note.id);
                },
              },
              {
                label: note.bookmarkedAt != null ? "Unpin" : "Pin to top",
                testId: "menu-pin",
                run: () => void store.op("updateNoteBookmarked", { noteId: note.id, pin: note.bookmarkedAt == null }),
              },
              ...(capabilities().revealInFinder
                ? [
                    {
                      label: "Show in the file manager",
                      testId: "menu-reveal",
                      run: () =>
                        void store
                          .engineRequest("revealNote", { noteId: note.id })
                          .catch((error: unknown) => notifyFailure("show the file", error)),
                    },
                  ]
                : []),
              {
                label: "Export…",
                testId: "menu-export",
                run: () => void exportArchive(store, { noteId: note.id }, note.title || "Untitled"),
              },
              {
                label: "Delete…",
                testId: "menu-delete",
                destructive: true,
                run: () => void deleteNoteAsked(store, note, true),
              },
            ]}
          />
        )}
      </div>
      {isOpen && children.length > 0 && (
        <TreeLevel context={context} notes={children} depth={depth + 1} parentColor={color} vault={vault} />
      )}
    </li>
  );
}

function RenameField({ note, context }: { note: NoteNode; context: TreeContext }) {
  const [draft, setDraft] = useState(note.title);
  const done = useRef(false);
  const finish = (save: boolean) => {
    if (done.current) return;
    done.current = true;
    context.setRenaming(null);
    const title = draft.trim();
    if (save && title && title !== note.title) void context.store.op("updateNoteTitle", { noteId: note.id, title });
  };
  return (
    <input
      className="tree-rename"
      data-testid="rename-input"
      value={draft}
      autoFocus
      onFocus={(event) => event.target.select()}
      onClick={(event) => event.stopPropagation()}
      onChange={(event) => setDraft(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") finish(true);
        else if (event.key === "Escape") finish(false);
      }}
      onBlur={() => finish(true)}
    />
  );
}

// A place to drop a note that makes it a top-level note of a vault.
function DropZone({
  context,
  targetId,
  className,
  children,
}: {
  context: TreeContext;
  targetId: string;
  className: string;
  children: string;
}) {
  const { tree, dragged, dropTarget, setDropTarget, store } = context;
  return (
    <div
      className={`${className}${dropTarget === targetId ? " drop-target" : ""}`}
      data-testid={`drop-${targetId}`}
      onDragOver={(event) => {
        const from = dragged.current;
        if (!from || !canDropOn(tree, from, targetId)) return;
        event.preventDefault();
        if (dropTarget !== targetId) setDropTarget(targetId);
      }}
      onDrop={(event) => {
        event.preventDefault();
        const from = dragged.current;
        dragged.current = null;
        setDropTarget(null);
        if (from && canDropOn(tree, from, targetId)) void store.op("moveNote", { noteId: from, parentId: targetId });
      }}
    >
      {children}
    </div>
  );
}
