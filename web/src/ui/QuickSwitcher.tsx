import { useMemo, useState } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { NoteNode } from "../engine/engine";
import { ChooserInput } from "./ChooserInput";
import { DialogFrame } from "./ConfirmDialog";
import { bestMatches } from "./matching";
import { linkableNotes, pathTo, findNote } from "./note_tree";

const kShown = 12;

/** Where a note sits: the titles of the notes above it, nearest last. */
function placeOf(tree: readonly NoteNode[], noteId: string): string {
  return pathTo(tree, noteId)
    .slice(0, -1)
    .map((id) => findNote(tree, id)?.title ?? "")
    .filter((title) => title !== "")
    .join(" › ");
}

interface NotePickerProps {
  store: PageStore;
  onClose: () => void;
  /** What choosing a note does; without it the note opens. */
  onPick?: (noteId: string) => void;
  title?: string;
  /** A note not to offer (the one an entry is already in). */
  except?: string;
  testId?: string;
}

/** Finds a note by part of its title: arrows choose, Enter takes it, Escape closes and gives focus
 *  back to where it was. Opens the note unless told what else to do with it. */
export function QuickSwitcher({ store, onClose, onPick, title, except, testId }: NotePickerProps) {
  const tree = usePageState(store, (state) => state.tree);
  const notes = useMemo(() => linkableNotes(tree).filter((note) => note.id !== except), [tree, except]);
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState(0);
  const found = bestMatches(notes, (note) => note.title, query.trim(), kShown);
  const active = Math.min(chosen, Math.max(found.length - 1, 0));

  const open = (noteId: string) => {
    onClose();
    if (onPick) onPick(noteId);
    else void store.openNote(noteId);
  };

  return (
    <DialogFrame
      className="switcher-dialog"
      labelledBy="switcher-title"
      testId={testId ?? "quick-switcher"}
      onDismiss={onClose}
    >
      <h2 id="switcher-title" className="switcher-title">
        {title ?? "Open a note"}
      </h2>
      <ChooserInput
        listId="switcher-list"
        rowPrefix="switcher"
        count={found.length}
        active={active}
        onActive={setChosen}
        onTake={(index) => open(found[index].id)}
        value={query}
        onChange={(text) => {
          setQuery(text);
          setChosen(0);
        }}
        placeholder="Type part of a title"
        testId="switcher-input"
      />
      <ul id="switcher-list" className="switcher-list" role="listbox" aria-label="Notes">
        {found.map((note, index) => (
          <li
            key={note.id}
            id={`switcher-${index}`}
            role="option"
            aria-selected={index === active}
            className={`switcher-row${index === active ? " active" : ""}`}
            data-testid="switcher-row"
            onMouseEnter={() => setChosen(index)}
            onMouseDown={(event) => {
              event.preventDefault();
              open(note.id);
            }}
          >
            <span className="switcher-row-title">{note.title || "Untitled"}</span>
            <span className="switcher-row-place">{placeOf(tree, note.id)}</span>
          </li>
        ))}
      </ul>
      {found.length === 0 && <p className="switcher-empty">No note’s title has “{query.trim()}”.</p>}
    </DialogFrame>
  );
}
