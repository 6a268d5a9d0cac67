// The add form: one typed line for a new event, a new notebook or an event in a notebook. The
// line's dates, times, repeat and place are read as it is typed and marked in it; what is left is
// the title. A field set by hand stops being taken from the line.
import { useEffect, useRef, useState } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { EventAccept, RecurrenceRule } from "../engine/engine";
import { ColorChoice } from "./ColorChoice";
import { today } from "./CommitField";
import { DialogFrame } from "./ConfirmDialog";
import { canSave, dateColorOf, endFor, repeatToSave, saveAddition, type AddKind, type Addition } from "./add_event";
import { ignoredText, localMoment, MarkedLine, useEventReading } from "./event_reading";
import { withFrequency } from "./repeat_rule";

export interface AddFormRequest {
  kind: AddKind;
  /** The day the form was opened for; today without one. */
  date?: string;
  /** "entry": the notebook the event goes into. */
  noteId?: string;
  /** "notebook": where the new notebook goes. */
  parentId?: string;
  /** The line to start from (the palette's). */
  text?: string;
  /** Whether to open the note made (the calendar stays where it is). */
  openAfter?: boolean;
}

type Freq = RecurrenceRule["freq"];
type Repeat = Omit<RecurrenceRule, "startDate">;

const kRepeatChoices: { value: Freq | ""; label: string }[] = [
  { value: "", label: "Does not repeat" },
  { value: "daily", label: "Every day" },
  { value: "weekly", label: "Every week" },
  { value: "monthly", label: "Every month" },
];

/** The day's date colour, shown as the new event's colour until another is chosen. */
function useDateColor(store: PageStore, date: string, wanted: boolean): string | undefined {
  const [color, setColor] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!wanted) return;
    let live = true;
    void dateColorOf(store, date).then((found) => live && setColor(found));
    return () => {
      live = false;
    };
  }, [store, date, wanted]);
  return color;
}

export function AddForm({
  store,
  request,
  onClose,
}: {
  store: PageStore;
  request: AddFormRequest;
  onClose: () => void;
}) {
  const { kind } = request;
  const [opened] = useState(() => ({ now: localMoment(), date: request.date ?? today() }));
  const noteTitle = usePageState(store, (state) =>
    kind === "entry" && state.open?.note.id === request.noteId ? state.open?.note.title : undefined,
  );
  const [line, setLine] = useState(request.text ?? "");
  const [ignore, setIgnore] = useState<string[]>([]);
  const [body, setBody] = useState("");
  const [isTask, setIsTask] = useState(false);
  const [chosenColor, setChosenColor] = useState<string | undefined>(undefined);
  // What the person set by hand; each stops the line from giving it.
  const [handDate, setHandDate] = useState<{ date: string; dateEnd?: string } | null>(null);
  const [handTime, setHandTime] = useState<{ on: boolean; timeStart: string; timeEnd: string } | null>(null);
  const [handRepeat, setHandRepeat] = useState<{ repeat?: Repeat } | null>(null);
  const [handPlace, setHandPlace] = useState<string | null>(null);
  const [rangeByHand, setRangeByHand] = useState(false);
  const [scheduleOff, setScheduleOff] = useState(false);
  const [scheduleOn, setScheduleOn] = useState(false);
  const [saving, setSaving] = useState(false);

  const accept: EventAccept = {
    date: handDate === null,
    time: handTime === null && !scheduleOff,
    repeat: handRepeat === null && !rangeByHand && !scheduleOff && kind !== "entry",
    location: handPlace === null && !scheduleOff,
  };
  const reading = useEventReading(store, line, {
    now: opened.now,
    anchor: opened.date,
    accept,
    ignore,
    scheduled: kind !== "notebook" || scheduleOn,
  });

  const readSomething = Boolean(reading.date || reading.timeStart || reading.repeat);
  const scheduled = kind !== "notebook" || (!scheduleOff && (scheduleOn || readSomething || handDate !== null));
  const date = handDate?.date ?? reading.date ?? opened.date;
  const dateEnd = handDate ? handDate.dateEnd : reading.dateEnd;
  const time = handTime
    ? handTime.on
      ? { timeStart: handTime.timeStart, timeEnd: handTime.timeEnd }
      : null
    : reading.timeStart
      ? { timeStart: reading.timeStart, timeEnd: endFor(reading.timeStart, reading.timeEnd) }
      : null;
  const repeat = handRepeat ? handRepeat.repeat : accept.repeat ? reading.repeat : undefined;
  const location = handPlace ?? reading.location ?? "";
  const defaultColor = useDateColor(store, date, kind === "event");
  const color = chosenColor ?? (kind === "event" ? defaultColor : undefined);

  const addition: Addition = {
    kind,
    title: reading.title,
    body,
    scheduled,
    date,
    ...(dateEnd && dateEnd > date ? { dateEnd } : {}),
    ...(time ?? {}),
    ...(location.trim() ? { location: location.trim() } : {}),
    ...(isTask ? { isTask } : {}),
    ...(color !== undefined ? { color } : {}),
    ...(request.noteId ? { noteId: request.noteId } : {}),
    ...(request.parentId ? { parentId: request.parentId } : {}),
  };
  const toSave = repeatToSave(scheduled ? repeat : undefined, { date, ...(time ?? {}), isTask });
  const ready = canSave(addition) && !saving;
  // Enter pressed before the line's reading came back saves once it has.
  const [saveWanted, setSaveWanted] = useState(false);

  const save = async () => {
    if (!reading.settled) {
      setSaveWanted(true);
      return;
    }
    if (!ready) return;
    setSaving(true);
    const noteId = await saveAddition(store, { ...addition, ...(toSave ? { repeat: toSave } : {}) });
    setSaving(false);
    if (!noteId) return;
    onClose();
    if (request.openAfter) await store.openNote(noteId);
  };

  const saveNow = useRef(save);
  saveNow.current = save;
  useEffect(() => {
    if (saveWanted && reading.settled) {
      setSaveWanted(false);
      void saveNow.current();
    }
  }, [saveWanted, reading.settled]);

  const heading =
    kind === "notebook"
      ? "New notebook"
      : kind === "event"
        ? "New event"
        : `Add an event to ${noteTitle || "the note"}`;
  return (
    <DialogFrame className="add-form" labelledBy="add-form-title" testId="add-form" onDismiss={onClose}>
      <h2 id="add-form-title">{heading}</h2>
      <MarkedLine
        value={line}
        spans={reading.spans}
        onChange={setLine}
        onIgnore={(span) => setIgnore((kept) => [...kept, ignoredText(span.text)])}
        onEnter={() => void save()}
        placeholder={kind === "notebook" ? "Notebook" : "Event"}
        testId="add-title"
      />
      {reading.hint && (
        <p className="add-hint" data-testid="add-hint">
          {reading.hint}
        </p>
      )}
      <div className="add-fields">
        {kind === "notebook" && (
          <label className="add-row">
            <input
              type="checkbox"
              data-testid="add-scheduled"
              checked={scheduled}
              onChange={(event) => {
                setScheduleOff(!event.target.checked);
                setScheduleOn(event.target.checked);
              }}
            />
            On the calendar
          </label>
        )}
        {scheduled && (
          <>
            <div className="add-row">
              <span className="add-label">Date</span>
              <input
                type="date"
                data-testid="add-date"
                value={date}
                onChange={(event) => {
                  const start = event.target.value;
                  if (start) setHandDate({ date: start, ...(dateEnd && dateEnd > start ? { dateEnd } : {}) });
                }}
              />
              <span className="add-to">to</span>
              <input
                type="date"
                data-testid="add-date-end"
                value={dateEnd ?? ""}
                min={date}
                onChange={(event) => {
                  const end = event.target.value;
                  setHandDate({ date, ...(end && end > date ? { dateEnd: end } : {}) });
                  // A span set by hand leaves no room for a repeat.
                  if (end && end > date) {
                    setRangeByHand(true);
                    setHandRepeat({});
                  }
                }}
              />
            </div>
            <div className="add-row">
              <label className="add-label">
                <input
                  type="checkbox"
                  data-testid="add-time-on"
                  checked={time !== null}
                  onChange={(event) =>
                    setHandTime(
                      event.target.checked
                        ? { on: true, timeStart: time?.timeStart ?? "09:00", timeEnd: time?.timeEnd ?? "10:00" }
                        : { on: false, timeStart: "09:00", timeEnd: "10:00" },
                    )
                  }
                />
                Time
              </label>
              {time && (
                <>
                  <input
                    type="time"
                    data-testid="add-time-start"
                    value={time.timeStart}
                    onChange={(event) =>
                      event.target.value &&
                      setHandTime({ on: true, timeStart: event.target.value, timeEnd: time.timeEnd })
                    }
                  />
                  <span className="add-to">–</span>
                  <input
                    type="time"
                    data-testid="add-time-end"
                    value={time.timeEnd}
                    onChange={(event) =>
                      event.target.value &&
                      setHandTime({ on: true, timeStart: time.timeStart, timeEnd: event.target.value })
                    }
                  />
                </>
              )}
            </div>
            {kind !== "entry" && (
              <div className="add-row">
                <span className="add-label">Repeat</span>
                <select
                  data-testid="add-repeat"
                  value={repeat?.freq ?? ""}
                  disabled={rangeByHand}
                  onChange={(event) => {
                    const freq = event.target.value as Freq | "";
                    if (!freq) setHandRepeat({});
                    else if (repeat?.freq === freq) setHandRepeat({ repeat });
                    else {
                      const { startDate: _start, ...rule } = withFrequency({ freq, startDate: date }, freq);
                      setHandRepeat({ repeat: rule });
                    }
                  }}
                >
                  {kRepeatChoices.map((choice) => (
                    <option key={choice.value} value={choice.value}>
                      {choice.label}
                    </option>
                  ))}
                </select>
                {toSave?.until && <span className="add-until">until {toSave.until}</span>}
              </div>
            )}
            <div className="add-row">
              <span className="add-label">Place</span>
              <input
                data-testid="add-place"
                placeholder="Where"
                value={location}
                onChange={(event) => setHandPlace(event.target.value)}
              />
            </div>
            <label className="add-row">
              <input
                type="checkbox"
                data-testid="add-task"
                checked={isTask}
                onChange={(event) => setIsTask(event.target.checked)}
              />
              As a task
            </label>
          </>
        )}
        {kind !== "entry" && (
          <div className="add-row">
            <span className="add-label">Colour</span>
            <ColorChoice value={color} onChange={(picked) => setChosenColor(picked)} testId="add-color" />
          </div>
        )}
        <textarea
          className="add-body"
          data-testid="add-body"
          placeholder="Notes"
          value={body}
          onChange={(event) => setBody(event.target.value)}
        />
      </div>
      <div className="dialog-buttons">
        <button className="plain-button" onClick={onClose}>
          Cancel
        </button>
        <button className="primary-button" data-testid="add-save" disabled={!ready} onClick={() => void save()}>
          {kind === "notebook" ? "Add notebook" : "Add event"}
        </button>
      </div>
    </DialogFrame>
  );
}

let showAddForm: ((request: AddFormRequest | null) => void) | null = null;

/** Opens the add form wherever the page is. */
export function openAddForm(request: AddFormRequest): void {
  showAddForm?.(request);
}

/** Where the add form appears; the page has one. */
export function AddFormHost({ store }: { store: PageStore }) {
  const [request, setRequest] = useState<AddFormRequest | null>(null);
  useEffect(() => {
    showAddForm = setRequest;
    return () => {
      showAddForm = null;
    };
  }, []);
  if (!request) return null;
  return <AddForm store={store} request={request} onClose={() => setRequest(null)} />;
}
