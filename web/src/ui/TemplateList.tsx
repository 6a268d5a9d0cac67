// The sidebar's templates: entries kept as patterns, each named by its note and its label in the
// note's colour. One dragged onto a day of the calendar makes an entry there in its note, with the
// pattern's body and task state: at the minute it was dropped for its length on the time grid,
// without a time elsewhere. A click opens its note.
import { usePageState, type PageStore } from "../app/store";
import type { TemplateRecord } from "../engine/engine";
import { rememberCreation } from "./calendar_frame";

export const kTemplateDragType = "application/x-tamble-template";

/** The end of an entry starting at `timeStart` ("HH:MM") that lasts `minutes`, at most 23:59. */
export function endAfter(timeStart: string, minutes: number): string {
  const end = Math.min(Number(timeStart.slice(0, 2)) * 60 + Number(timeStart.slice(3, 5)) + minutes, 23 * 60 + 59);
  return `${String(Math.floor(end / 60)).padStart(2, "0")}:${String(end % 60).padStart(2, "0")}`;
}

/** Makes an entry from a template on a date, at a time for the template's length when given. */
export async function makeFromTemplate(
  store: PageStore,
  template: TemplateRecord,
  date: string,
  timeStart?: string,
): Promise<void> {
  const made = await store.op("createEntry", {
    noteId: template.noteId,
    sourceEntryId: template.entryId,
    date,
    ...(template.entryLabel ? { label: template.entryLabel } : {}),
    ...(timeStart ? { timeStart, timeEnd: endAfter(timeStart, template.duration) } : {}),
  });
  await rememberCreation(store, made, false);
}

/** The template a drag carries, if it carries one. */
export function draggedTemplate(transfer: DataTransfer): TemplateRecord | null {
  const carried = transfer.getData(kTemplateDragType);
  return carried ? (JSON.parse(carried) as TemplateRecord) : null;
}

export function TemplateList({ store }: { store: PageStore }) {
  const templates = usePageState(store, (state) => state.templates);
  if (templates.length === 0) return null;
  return (
    <>
      <div className="sidebar-section">
        <span>Templates</span>
      </div>
      <ul className="template-list" data-testid="template-list">
        {templates.map((template) => (
          <li key={template.id}>
            <button
              className="template-item"
              data-testid={`template-${template.id}`}
              draggable
              title="Drag onto a day of the calendar to make an entry like it"
              style={{ color: template.color }}
              onDragStart={(event) => {
                event.dataTransfer.setData(kTemplateDragType, JSON.stringify(template));
                event.dataTransfer.effectAllowed = "copy";
              }}
              onClick={() => void store.openNote(template.noteId)}
            >
              {template.noteTitle || "Untitled"} - {template.label}
            </button>
          </li>
        ))}
      </ul>
    </>
  );
}
