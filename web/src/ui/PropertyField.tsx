import type { PageStore } from "../app/store";
import type { PropertyDefRecord } from "../engine/engine";
import { notify } from "../platform/notifications";
import { CommitField } from "./CommitField";
import { numberOptionsOf, readNumberEntry, showNumber } from "./number_entry";

export interface Choice {
  id: string;
  name: string;
  color?: string;
}

export function choicesOf(def: PropertyDefRecord): Choice[] {
  const choices = (def.options as { choices?: Choice[] } | undefined)?.choices;
  return Array.isArray(choices) ? choices : [];
}

/** Typed text as a date value, read by the engine; null when it is no date or cannot be read now. */
export async function readDateText(store: PageStore, text: string): Promise<string | null> {
  try {
    return (await store.engineRequest("readDate", { text })).value;
  } catch (error) {
    console.warn("[properties] reading a date:", error);
    return null;
  }
}

/** One property value of a note or an entry, edited as its type asks; null clears it. */
export function PropertyField({
  def,
  value,
  onChange,
  readDate,
}: {
  def: PropertyDefRecord;
  value: unknown;
  onChange: (value: unknown) => void;
  /** Reads typed text as a date value ("tomorrow", "mar 3 - 5"); null when it is no date. */
  readDate: (text: string) => Promise<string | null>;
}) {
  const testId = `property-${def.id}`;
  let input;
  switch (def.type) {
    case "checkbox":
      input = (
        <input
          type="checkbox"
          data-testid={testId}
          checked={value === true}
          onChange={(event) => onChange(event.target.checked ? true : null)}
        />
      );
      break;
    case "select":
      input = (
        <select
          data-testid={testId}
          value={typeof value === "string" ? value : ""}
          onChange={(event) => onChange(event.target.value || null)}
        >
          <option value="">—</option>
          {choicesOf(def).map((choice) => (
            <option key={choice.id} value={choice.id}>
              {choice.name}
            </option>
          ))}
        </select>
      );
      break;
    case "multi_select": {
      const picked = Array.isArray(value) ? (value as string[]) : [];
      input = (
        <span className="multi-select" data-testid={testId}>
          {choicesOf(def).map((choice) => (
            <label key={choice.id} className="multi-select-choice">
              <input
                type="checkbox"
                checked={picked.includes(choice.id)}
                onChange={(event) => {
                  const next = event.target.checked ? [...picked, choice.id] : picked.filter((id) => id !== choice.id);
                  onChange(next.length > 0 ? next : null);
                }}
              />
              {choice.name}
            </label>
          ))}
        </span>
      );
      break;
    }
    case "number": {
      const options = numberOptionsOf(def.options);
      input = (
        <CommitField
          testId={testId}
          ariaLabel={def.name}
          value={typeof value === "number" ? showNumber(value, options) : ""}
          onCommit={(text) => {
            if (text.trim() === "") return onChange(null);
            const number = readNumberEntry(text, options);
            // Text that is no number changes nothing: the value stays as it was.
            if (number === null)
              notify({
                kind: "error",
                title: `“${text.trim()}” isn’t a number`,
                description: `${def.name} stays as it was.`,
              });
            else onChange(number);
          }}
        />
      );
      break;
    }
    case "date":
      // A date value is "YYYY-MM-DD" or a span of two; what a person types is read into one.
      input = (
        <CommitField
          testId={testId}
          ariaLabel={def.name}
          value={typeof value === "string" ? value : ""}
          placeholder="tomorrow, mar 3, 2025-03-03"
          onCommit={(text) => {
            if (text.trim() === "") return onChange(null);
            void readDate(text).then((date) => {
              if (date) onChange(date);
              else
                notify({
                  kind: "error",
                  title: `“${text.trim()}” isn’t a date`,
                  description: `${def.name} stays as it was.`,
                });
            });
          }}
        />
      );
      break;
    default:
      // text and url values are text.
      input = (
        <CommitField
          testId={testId}
          ariaLabel={def.name}
          value={typeof value === "string" ? value : ""}
          onCommit={(text) => onChange(text.trim() || null)}
        />
      );
  }
  return (
    <label className="field">
      <span className="field-name">{def.name}</span>
      {input}
    </label>
  );
}
