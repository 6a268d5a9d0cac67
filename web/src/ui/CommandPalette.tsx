// The command palette: a typed line becomes an event (when it says a date, a time or a repeat) or
// a notebook, made at once with Enter, or opened in the add form to say more; notes whose titles
// match are offered below.
import { useMemo, useState } from "react";
import { usePageState, type PageStore } from "../app/store";
import { additionOfReading, saveAddition } from "./add_event";
import type { AddFormRequest } from "./AddForm";
import { ChooserInput } from "./ChooserInput";
import { today } from "./CommitField";
import { DialogFrame } from "./ConfirmDialog";
import { localMoment, useEventReading } from "./event_reading";
import { bestMatches } from "./matching";
import { linkableNotes } from "./note_tree";

const kNotesShown = 6;

export function CommandPalette({
  store,
  onClose,
  openAddForm,
}: {
  store: PageStore;
  onClose: () => void;
  openAddForm: (request: AddFormRequest) => void;
}) {
  const [opened] = useState(() => ({ now: localMoment(), date: today() }));
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState(0);
  const tree = usePageState(store, (state) => state.tree);
  const notes = useMemo(() => linkableNotes(tree), [tree]);
  const reading = useEventReading(store, query, { now: opened.now, anchor: opened.date });
  const typed = query.trim() !== "";
  const isEvent = Boolean(reading.date || reading.timeStart || reading.repeat);
  const found = typed ? bestMatches(notes, (note) => note.title, query.trim(), kNotesShown) : [];

  type Row = { key: string; take: () => void | Promise<void>; view: JSX.Element };
  const rows: Row[] = [];
  if (typed) {
    rows.push({
      key: "create",
      take: async () => {
        onClose();
        // Read again: the line may have changed since the last answer came.
        const final = await store.engineRequest("parseEventText", {
          text: query,
          now: opened.now,
          anchor: opened.date,
        });
        const noteId = await saveAddition(store, additionOfReading(final, opened.date));
        if (noteId) await store.openNote(noteId);
      },
      view: (
        <>
          <span className="switcher-row-title" data-testid="palette-create">
            Create <strong>{isEvent ? "event" : "notebook"}</strong> “{reading.title}”
          </span>
          {isEvent && reading.hint && (
            <span className="switcher-row-place" data-testid="palette-hint">
              {reading.hint}
            </span>
          )}
        </>
      ),
    });
    rows.push({
      key: "details",
      take: () => {
        onClose();
        openAddForm({ kind: isEvent ? "event" : "notebook", text: query, openAfter: true });
      },
      view: <span className="switcher-row-title">Add with details…</span>,
    });
  }
  for (const note of found) {
    rows.push({
      key: note.id,
      take: () => {
        onClose();
        void store.openNote(note.id);
      },
      view: (
        <span className="switcher-row-title">
          Open <strong>{note.title || "Untitled"}</strong>
        </span>
      ),
    });
  }
  const active = Math.min(chosen, Math.max(rows.length - 1, 0));

  return (
    <DialogFrame className="switcher-dialog" labelledBy="palette-title" testId="command-palette" onDismiss={onClose}>
      <h2 id="palette-title" className="switcher-title">
        Make an event or a notebook, or open a note
      </h2>
      <ChooserInput
        listId="palette-list"
        rowPrefix="palette"
        count={rows.length}
        active={active}
        onActive={setChosen}
        onTake={(index) => void rows[index].take()}
        value={query}
        onChange={(text) => {
          setQuery(text);
          setChosen(0);
        }}
        placeholder="Lunch with Sam friday 1pm at Luigi’s"
        testId="palette-input"
      />
      <ul id="palette-list" className="switcher-list" role="listbox" aria-label="Commands">
        {rows.map((row, index) => (
          <li
            key={row.key}
            id={`palette-${index}`}
            role="option"
            aria-selected={index === active}
            className={`switcher-row${index === active ? " active" : ""}`}
            data-testid="palette-row"
            onMouseEnter={() => setChosen(index)}
            onMouseDown={(event) => {
              event.preventDefault();
              void row.take();
            }}
          >
            {row.view}
          </li>
        ))}
      </ul>
    </DialogFrame>
  );
}
