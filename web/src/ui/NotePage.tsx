import { useEffect, useRef, useState } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { NoteWithEntries } from "../engine/engine";
import { BodyEditor } from "./BodyEditor";
import { ColorChoice } from "./ColorChoice";
import { CommitField, focusBody } from "./CommitField";
import { EntryCard } from "./EntryCard";
import { isPositional, isSystemNote, isTimeNote, findNote } from "./note_tree";
import { useGrowingCount } from "./progressive";
import { openAddForm } from "./AddForm";
import { PropertyField, readDateText } from "./PropertyField";
import { RepeatEditor } from "./RepeatEditor";
import { TagEditor } from "./TagEditor";
import { changeNoteView, DatabaseView, LayoutPicker } from "./database/DatabaseView";
import { layoutInForce, layoutPatch } from "./database/view_logic";

// A note just made opens with its title selected, ready to be typed over.
let titleToSelect: string | null = null;

/** Selects the note's title when the note next opens. */
export function selectTitleWhenOpened(noteId: string): void {
  titleToSelect = noteId;
}

/** The open note: its title, emoji, colour and tags, its own text, then its entries. */
export function NotePage({ store }: { store: PageStore }) {
  const open = usePageState(store, (state) => state.open);
  const openNoteId = usePageState(store, (state) => state.openNoteId);
  if (!openNoteId) {
    return (
      <div className="note-empty" data-testid="no-note">
        Choose a note on the left, or make one with +.
      </div>
    );
  }
  if (!open) return <div className="note-empty">…</div>;
  // Each note gets fresh editors; a note re-read keeps them.
  return <OpenNote key={open.note.id} store={store} open={open} />;
}

function OpenNote({ store, open }: { store: PageStore; open: NoteWithEntries }) {
  const tags = usePageState(store, (state) => state.tags);
  const tree = usePageState(store, (state) => state.tree);
  const properties = usePageState(store, (state) => state.properties);
  const revision = usePageState(store, (state) => state.revision);
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  const allNoteId = usePageState(store, (state) => state.engineState?.allNoteId);
  const tablesOff = usePageState(store, (state) => state.tablesOff);
  const [showDetails, setShowDetails] = useState(false);
  const [showRepeat, setShowRepeat] = useState(false);
  // Shown at once as chosen; the note read again says what the engine keeps.
  const [onCalendar, setOnCalendar] = useState(!open.hiddenOnCalendar);
  useEffect(() => setOnCalendar(!open.hiddenOnCalendar), [open.hiddenOnCalendar]);
  const draggedEntry = useRef<string | null>(null);
  const [dropIndex, setDropIndex] = useState<number | null>(null);
  const { note, entries } = open;
  const noteId = note.id;
  const node = findNote(tree, noteId);
  const fixed = node ? isPositional(node) : isSystemNote(noteId);
  const canHoldEntries = !isTimeNote(noteId);
  const op = (name: string, args: Record<string, unknown> = {}) => void store.op(name, { noteId, ...args });
  const values = note.properties ?? {};
  // This device may have the database layouts turned off; the note then shows as itself.
  const layout = tablesOff ? "notes" : layoutInForce(note, allNoteId);
  const asDatabase = layout !== "notes";
  // A long note shows its first cards at once and the rest a chunk per task, so the page
  // answers while they appear.
  const shownEntries = useGrowingCount(entries.length);
  // A repeat opened from the calendar is brought into view with the caret in its body, once its
  // card is there.
  const shownEntryId = usePageState(store, (state) => state.shownEntryId);
  const broughtIn = useRef<string | null>(null);
  useEffect(() => {
    if (!shownEntryId || broughtIn.current === shownEntryId) return;
    const card = document.querySelector(`[data-testid="entry-${shownEntryId}"]`);
    if (!card) return;
    broughtIn.current = shownEntryId;
    card.scrollIntoView?.({ block: "center" });
    focusBody(card, `entry-body-${shownEntryId}`);
  }, [shownEntryId, entries, shownEntries]);
  const page = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (titleToSelect !== noteId) return;
    titleToSelect = null;
    const title = page.current?.querySelector<HTMLInputElement>('[data-testid="note-title"]');
    title?.focus();
    title?.select();
  }, [noteId]);

  return (
    <div
      ref={page}
      className={asDatabase ? "note-page as-database" : "note-page"}
      data-testid="note-page"
      data-note-id={noteId}
    >
      <div className="note-head">
        <CommitField
          className="note-emoji"
          testId="note-emoji"
          ariaLabel="Emoji"
          placeholder="☺"
          value={note.emoji ?? ""}
          onCommit={(emoji) => op("updateNoteEmoji", { emoji: emoji.trim() })}
        />
        {fixed ? (
          <h1 className="note-title" data-testid="note-title-text">
            {note.title}
          </h1>
        ) : (
          <CommitField
            className="note-title"
            testId="note-title"
            ariaLabel="Title"
            placeholder="Untitled"
            value={note.title}
            onCommit={(title) => title.trim() && op("updateNoteTitle", { title: title.trim() })}
            onEnter={(field) => focusBody(field.closest(".note-page"), "note-body")}
          />
        )}
        {!fixed && (
          <button
            className="plain-button"
            data-testid="note-pin"
            onClick={() => op("updateNoteBookmarked", { pin: note.bookmarkedAt == null })}
          >
            {note.bookmarkedAt != null ? "Unpin" : "Pin"}
          </button>
        )}
      </div>
      <div className="note-meta">
        <TagEditor
          tagIds={note.tags ?? []}
          tags={tags}
          testId="note-tags"
          onAdd={(name) => op("addTagToNote", { name })}
          onRemove={(tagId) => op("removeTagFromNote", { tagId })}
        />
        <button className="link-button" data-testid="note-details-toggle" onClick={() => setShowDetails(!showDetails)}>
          {showDetails ? "Fewer details" : "Colour and properties"}
        </button>
        {!fixed && canHoldEntries && (
          <button
            className="link-button"
            data-testid="note-repeat"
            aria-expanded={showRepeat}
            onClick={() => setShowRepeat(!showRepeat)}
          >
            {open.repeatHeading ?? "Repeat"}
          </button>
        )}
        {!tablesOff && (
          <LayoutPicker layout={layout} onPick={(picked) => void changeNoteView(store, noteId, layoutPatch(picked))} />
        )}
      </div>
      {showRepeat && (
        <RepeatEditor
          rule={note.recurrence}
          weekStartDay={weekStartDay}
          onChange={(recurrence) => op("updateNoteRecurrence", { recurrence })}
          onClose={() => setShowRepeat(false)}
        />
      )}
      {showDetails && (
        <div className="note-details">
          {!fixed && (
            <div className="field">
              <span className="field-name">color</span>
              <ColorChoice
                value={note.color}
                testId="note-color"
                onChange={(color) => op("updateNoteColor", { color })}
              />
            </div>
          )}
          {canHoldEntries && (
            <label className="field">
              <span className="field-name">calendar</span>
              <input
                type="checkbox"
                data-testid="note-on-calendar"
                checked={onCalendar}
                onChange={(event) => {
                  setOnCalendar(event.target.checked);
                  void store.setNotesHidden([noteId], !event.target.checked);
                }}
              />{" "}
              Show on the calendar
            </label>
          )}
          {properties.map((def) => (
            <PropertyField
              key={def.id}
              def={def}
              value={values[def.id]}
              onChange={(value) => op("setNoteProperty", { propertyId: def.id, value })}
              readDate={(text) => readDateText(store, text)}
            />
          ))}
        </div>
      )}
      <div className="note-body">
        <BodyEditor
          store={store}
          target={{ kind: "note", id: noteId }}
          doc={note.content ?? ""}
          revision={revision}
          tags={tags}
          tree={tree}
          testId="note-body"
          placeholder="Write, or add an entry below…"
        />
      </div>
      {asDatabase && <DatabaseView store={store} noteId={noteId} layout={layout} />}
      {!asDatabase && (
        <section className="entries" data-testid="entries" onDragEnd={() => setDropIndex(null)}>
          {entries.slice(0, shownEntries).map((entry, index) => (
            <EntryCard
              key={entry.id}
              store={store}
              entry={entry}
              index={index}
              revision={revision}
              tags={tags}
              properties={properties}
              tree={tree}
              draggedEntry={draggedEntry}
              isDropTarget={dropIndex === index}
              setDropIndex={setDropIndex}
              listedOnDay={open.listsDay}
            />
          ))}
        </section>
      )}
      {!asDatabase && canHoldEntries && (
        <div className="add-entry-row">
          <button className="add-entry" data-testid="add-entry" onClick={() => op("createEntry")}>
            + Add entry
          </button>
          <button
            className="add-entry"
            data-testid="add-event"
            onClick={() => openAddForm({ kind: "entry", noteId: open.note.id })}
          >
            + Add event
          </button>
        </div>
      )}
    </div>
  );
}
