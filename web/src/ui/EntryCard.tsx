import { memo, useRef, useState, type DragEvent } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { EntryRecord, NoteNode, PropertyDefRecord, TagRecord } from "../engine/engine";
import { BodyEditor } from "./BodyEditor";
import { ColorChoice } from "./ColorChoice";
import { CommitField, focusBody, today } from "./CommitField";
import { notify } from "../platform/notifications";
import { findNote } from "./note_tree";
import { PopupMenu } from "./PopupMenu";
import { useMountWhenNear, useNearMark } from "./progressive";
import { PropertyField, readDateText } from "./PropertyField";
import { QuickSwitcher } from "./QuickSwitcher";
import { TagEditor } from "./TagEditor";

export const kEntryDragType = "application/x-tamble-entry";

interface EntryCardProps {
  store: PageStore;
  entry: EntryRecord;
  index: number;
  revision: number;
  tags: TagRecord[];
  properties: PropertyDefRecord[];
  tree: NoteNode[];
  draggedEntry: { current: string | null };
  /** Whether a dragged entry would land here. */
  isDropTarget: boolean;
  setDropIndex: (index: number | null) => void;
  /** Shown in a day's note: the card names the note it is in and keeps its place. */
  listedOnDay?: boolean;
}

/** One entry of the open note: its header, its fields and its body. Rendered again only when
 * its own props change: a long note re-read after an edit leaves the other cards alone. */
export const EntryCard = memo(function EntryCard(props: EntryCardProps) {
  const { store, entry, index, revision, tags, tree, draggedEntry, isDropTarget, setDropIndex, listedOnDay } = props;
  const [showFields, setShowFields] = useState(false);
  const [moving, setMoving] = useState(false);
  const card = useRef<HTMLElement>(null);
  useNearMark(card);
  // The date and time fields are costly for the page to make, a thousand cards at a time: a card
  // far from the screen shows its date and times as text until it comes near.
  const { live: fieldsLive } = useMountWhenNear(card, false);
  const id = entry.id;
  const isTemplate = usePageState(store, (state) => state.templates.some((item) => item.entryId === id));
  const op = (name: string, args: Record<string, unknown> = {}) => void store.op(name, { entryId: id, ...args });
  const moveTo = async (noteId: string) => {
    const answer = await store.op("moveEntry", { entryId: id, noteId });
    // A refused move was told by its rule's notice.
    if (!answer || typeof answer.guardNotice === "string") return;
    const title = findNote(tree, noteId)?.title || "Untitled";
    notify({
      kind: "success",
      title: `Moved to “${title}”`,
      action: { label: "Open", run: () => void store.openNote(noteId) },
    });
  };
  const hasFields = Boolean(entry.location || entry.color || Object.keys(entry.properties ?? {}).length > 0);

  const onDragOver = (event: DragEvent) => {
    if (!draggedEntry.current || draggedEntry.current === id) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    if (!isDropTarget) setDropIndex(index);
  };
  const onDrop = (event: DragEvent) => {
    event.preventDefault();
    const moved = draggedEntry.current;
    draggedEntry.current = null;
    setDropIndex(null);
    if (moved && moved !== id) void store.op("reorderEntry", { entryId: moved, toIndex: index });
  };

  return (
    <article
      ref={card}
      className={`entry${isDropTarget ? " drop-target" : ""}${entry.isCompleted ? " done" : ""}`}
      data-testid={`entry-${id}`}
      style={entry.color ? { borderLeftColor: entry.color } : undefined}
      onDragOver={onDragOver}
      onDragLeave={() => isDropTarget && setDropIndex(null)}
      onDrop={onDrop}
    >
      <header className="entry-header" data-testid={`entry-header-${id}`}>
        {listedOnDay ? (
          <button
            className="entry-home-note"
            data-testid={`entry-note-${id}`}
            title="Open the note this entry is in"
            onClick={() => void store.openNote(entry.noteId)}
          >
            {findNote(tree, entry.noteId)?.title || "Untitled"}
          </button>
        ) : (
          <span
            className="entry-handle"
            title="Drag to reorder"
            draggable
            data-testid={`entry-handle-${id}`}
            onDragStart={(event) => {
              draggedEntry.current = id;
              event.dataTransfer.setData(kEntryDragType, id);
              event.dataTransfer.effectAllowed = "move";
            }}
            onDragEnd={() => {
              draggedEntry.current = null;
              setDropIndex(null);
            }}
          >
            ⋮⋮
          </span>
        )}
        {entry.isTask && (
          <input
            type="checkbox"
            className="entry-done"
            aria-label="Done"
            data-testid="entry-done"
            checked={Boolean(entry.isCompleted)}
            onChange={() => void store.op("toggleEntryCompleted", { entryId: id })}
          />
        )}
        {fieldsLive ? <EntryWhen store={store} entry={entry} /> : <EntryWhenText entry={entry} />}
        <span className="entry-actions">
          <button
            className={`icon-button${hasFields ? " has-fields" : ""}`}
            aria-label="Fields"
            aria-expanded={showFields}
            data-testid="entry-fields-toggle"
            onClick={() => setShowFields(!showFields)}
          >
            ☰
          </button>
          <PopupMenu
            label="Entry actions"
            testId={`entry-menu-${id}`}
            items={[
              {
                label: entry.isTask ? "Not a task" : "Make it a task",
                testId: "menu-task",
                run: () => op("updateEntryTask", { isTask: !entry.isTask }),
              },
              { label: "Duplicate", testId: "menu-duplicate", run: () => op("duplicateEntry") },
              {
                label: "Is template",
                testId: "menu-template",
                checked: isTemplate,
                title: isTemplate ? "Remove Template" : "Turn into Template",
                run: () => op(isTemplate ? "deleteTemplate" : "createTemplate"),
              },
              { label: "Move to another note…", testId: "menu-move-entry", run: () => setMoving(true) },
              { label: "Delete", testId: "menu-delete-entry", destructive: true, run: () => op("deleteEntry") },
            ]}
          />
        </span>
        <span className="entry-line-break" />
        <CommitField
          className="entry-label"
          testId="entry-label"
          ariaLabel="Label"
          value={entry.label ?? ""}
          placeholder={entry.date ? "Label" : "Untitled"}
          onCommit={(label) => op("updateEntryLabel", { label: label.trim() })}
          onEnter={(field) => focusBody(field.closest("article"), `entry-body-${id}`)}
        />
        <TagEditor
          tagIds={entry.tags ?? []}
          tags={tags}
          testId="entry-tags"
          onAdd={(name) => op("addTagToEntry", { name })}
          onRemove={(tagId) => op("removeTagFromEntry", { tagId })}
        />
      </header>
      {(showFields || hasFields) && <EntryFields {...props} open={showFields} />}
      {moving && (
        <QuickSwitcher
          store={store}
          title="Move the entry to"
          testId="move-entry-picker"
          except={entry.noteId}
          onClose={() => setMoving(false)}
          onPick={(noteId) => void moveTo(noteId)}
        />
      )}
      <BodyEditor
        store={store}
        target={{ kind: "entry", id }}
        doc={entry.content}
        revision={revision}
        tags={tags}
        tree={tree}
        testId={`entry-body-${id}`}
        placeholder="Write…"
        lazy
      />
    </article>
  );
});

const kShownDate = new Intl.DateTimeFormat(undefined, { year: "numeric", month: "2-digit", day: "2-digit" });
const kShownTime = new Intl.DateTimeFormat(undefined, { hour: "2-digit", minute: "2-digit" });

function shownDate(date: string): string {
  const [year, month, day] = date.split("-").map(Number);
  const when = new Date(year, month - 1, day);
  return Number.isNaN(when.getTime()) ? date : kShownDate.format(when);
}

function shownTime(time: string): string {
  const [hour, minute] = time.split(":").map(Number);
  const when = new Date(2000, 0, 1, hour, minute);
  return Number.isNaN(when.getTime()) ? time : kShownTime.format(when);
}

/** The entry's date and times as the fields would show them, as text. */
function EntryWhenText({ entry }: { entry: EntryRecord }) {
  if (!entry.date) return <span className="entry-undated">undated</span>;
  const dates = [shownDate(entry.date), ...(entry.dateEnd ? [shownDate(entry.dateEnd)] : [])].join(" – ");
  const times = [entry.timeStart, entry.timeEnd]
    .filter((time): time is string => Boolean(time))
    .map(shownTime)
    .join(" – ");
  return (
    <span className="entry-when entry-when-text" data-testid="entry-when-text">
      {times ? `${dates}  ${times}` : dates}
    </span>
  );
}

/** The entry's date or "undated", its end date and its times. */
function EntryWhen({ store, entry }: { store: PageStore; entry: EntryRecord }) {
  const id = entry.id;
  const [addingEnd, setAddingEnd] = useState(false);
  // A start time being typed shows the end time at once, so that Tab goes on to it.
  const [startDraft, setStartDraft] = useState("");
  // So does a key pressed in it before it has a whole value (a 12-hour time without AM or PM).
  const [typingStart, setTypingStart] = useState(false);
  const op = (name: string, args: Record<string, unknown>) => void store.op(name, { entryId: id, ...args });
  const setDate = (date: string) => {
    if (!date) return op("updateEntryDate", { clearDate: true });
    // An end date before the new start would be no span at all.
    const keepEnd = entry.dateEnd && entry.dateEnd > date ? { dateEnd: entry.dateEnd } : {};
    op("updateEntryDate", { date, ...keepEnd });
  };
  const setEnd = (dateEnd: string) =>
    op("updateEntryDate", { date: entry.date, ...(dateEnd && dateEnd > entry.date ? { dateEnd } : {}) });
  const setStart = (timeStart: string) => {
    if (!timeStart) return op("updateEntryTime", { clearTime: true });
    const keepEnd = entry.timeEnd && entry.timeEnd > timeStart ? { timeEnd: entry.timeEnd } : {};
    op("updateEntryTime", { timeStart, ...keepEnd });
  };
  const setEndTime = async (timeEnd: string) => {
    const timeStart = entry.timeStart ?? startDraft;
    if (timeEnd && timeStart) return op("updateEntryTime", { timeStart, timeEnd });
    if (!entry.timeStart) return;
    // Only clearing removes a time, so the start is set again after it.
    await store.op("updateEntryTime", { entryId: id, clearTime: true });
    op("updateEntryTime", { timeStart: entry.timeStart });
  };

  if (!entry.date) {
    return (
      <button
        className="entry-undated"
        data-testid="entry-undated"
        title="Give it a date"
        onClick={() => setDate(today())}
      >
        undated
      </button>
    );
  }
  return (
    <span className="entry-when">
      <CommitField
        type="date"
        className="entry-date"
        testId="entry-date"
        ariaLabel="Date"
        value={entry.date}
        onCommit={setDate}
      />
      {entry.dateEnd || addingEnd ? (
        <>
          <span className="entry-dash">–</span>
          <CommitField
            type="date"
            className="entry-date-end"
            testId="entry-date-end"
            ariaLabel="End date"
            min={entry.date}
            value={entry.dateEnd ?? ""}
            onCommit={(value) => {
              setAddingEnd(false);
              setEnd(value);
            }}
          />
        </>
      ) : (
        <button
          className="icon-button"
          title="Add an end date"
          data-testid="entry-add-end"
          onClick={() => setAddingEnd(true)}
        >
          →
        </button>
      )}
      <CommitField
        type="time"
        className="entry-time"
        testId="entry-time-start"
        ariaLabel="Start time"
        value={entry.timeStart ?? ""}
        onCommit={setStart}
        onInput={setStartDraft}
        onType={() => setTypingStart(true)}
      />
      {(entry.timeStart || startDraft || typingStart) && (
        <>
          <span className="entry-dash">–</span>
          <CommitField
            type="time"
            className="entry-time"
            testId="entry-time-end"
            ariaLabel="End time"
            value={entry.timeEnd ?? ""}
            onCommit={(value) => void setEndTime(value)}
          />
        </>
      )}
      <button
        className="icon-button"
        aria-label="Make it undated"
        data-testid="entry-clear-date"
        onClick={() => setDate("")}
      >
        ×
      </button>
    </span>
  );
}

/** The entry's location, colour and property values. */
function EntryFields({ store, entry, properties, open }: EntryCardProps & { open: boolean }) {
  const id = entry.id;
  const values = entry.properties ?? {};
  const shown = properties.filter((def) => open || values[def.id] !== undefined);
  return (
    <div className="entry-fields" data-testid={`entry-fields-${id}`}>
      {(open || entry.location) && (
        <label className="field">
          <span className="field-name">location</span>
          <CommitField
            testId="entry-location"
            ariaLabel="Location"
            value={entry.location ?? ""}
            onCommit={(location) => void store.op("updateEntryLocation", { entryId: id, location: location.trim() })}
          />
        </label>
      )}
      {(open || entry.color) && (
        <div className="field">
          <span className="field-name">color</span>
          <ColorChoice
            value={entry.color}
            testId="entry-color"
            onChange={(color) => void store.op("updateEntryColor", { entryId: id, color })}
          />
        </div>
      )}
      {shown.map((def) => (
        <PropertyField
          key={def.id}
          def={def}
          value={values[def.id]}
          onChange={(value) => void store.op("setEntryProperty", { entryId: id, propertyId: def.id, value })}
          readDate={(text) => readDateText(store, text)}
        />
      ))}
    </div>
  );
}
