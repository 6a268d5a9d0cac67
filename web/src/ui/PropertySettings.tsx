import { useState, type FormEvent } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { PropertyDefRecord } from "../engine/engine";
import { notify } from "../platform/notifications";
import { CommitField } from "./CommitField";
import { confirm } from "./ConfirmDialog";
import { choicesOf } from "./PropertyField";
import { kPropertyTypes, typeChangePreview, typeLabel } from "./property_types";

const isSelect = (type: string) => type === "select" || type === "multi_select";

/** Tells what the engine said an operation did, when it said anything. */
function tell(answer: Record<string, unknown> | null) {
  if (typeof answer?.notice === "string" && answer.notice) notify({ kind: "success", title: answer.notice });
}

/** The type a new property is made with, chosen from the types a person can choose. */
export function NewPropertyType({
  testId,
  value,
  onChange,
}: {
  testId: string;
  value: string;
  onChange: (type: string) => void;
}) {
  return (
    <select
      className="plain-select"
      aria-label="New property’s type"
      data-testid={testId}
      value={value}
      onChange={(event) => onChange(event.target.value)}
    >
      {kPropertyTypes.map((known) => (
        <option key={known.type} value={known.type}>
          {known.label}
        </option>
      ))}
    </select>
  );
}

/** The notebook's properties: made, renamed, given another type (converting their values),
 *  merged, deleted, and the options of a select managed, everywhere at once. */
export function PropertySettings({ store }: { store: PageStore }) {
  const properties = usePageState(store, (state) => state.properties);
  const [name, setName] = useState("");
  const [type, setType] = useState("text");
  const add = async (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return;
    if (await store.op("createPropertyDef", { name: name.trim(), type })) setName("");
  };
  return (
    <>
      <h3>Properties</h3>
      <p className="settings-hint">Fields any note or entry can fill in. A change here reaches every value.</p>
      {properties.length === 0 && <p className="settings-hint">No properties yet.</p>}
      <ul className="tag-settings" data-testid="property-settings">
        {properties.map((def) => (
          <PropertyRow
            key={def.id}
            store={store}
            def={def}
            sameType={properties.filter((other) => other.id !== def.id && other.type === def.type)}
          />
        ))}
      </ul>
      <form className="settings-row" onSubmit={(event) => void add(event)}>
        <input
          data-testid="new-property-name"
          aria-label="New property’s name"
          placeholder="New property"
          value={name}
          onChange={(event) => setName(event.target.value)}
        />
        <NewPropertyType testId="new-property-type" value={type} onChange={setType} />
        <button className="plain-button" type="submit" data-testid="new-property-add">
          Add
        </button>
      </form>
    </>
  );
}

function PropertyRow({
  store,
  def,
  sameType,
}: {
  store: PageStore;
  def: PropertyDefRecord;
  sameType: PropertyDefRecord[];
}) {
  const op = (name: string, args: Record<string, unknown> = {}) => store.op(name, { propertyId: def.id, ...args });
  const rename = async (typed: string) => {
    if (typed.trim() && typed.trim() !== def.name) tell(await op("updatePropertyDef", { name: typed.trim() }));
  };
  const retype = async (type: string) => {
    const label = typeLabel(type);
    const outcome = await op("previewTypeChange", { type });
    if (!outcome) return;
    const counts = { values: Number(outcome.values), cleared: Number(outcome.cleared), cut: Number(outcome.cut) };
    if (counts.values > 0) {
      const yes = await confirm({
        title: `Make ${def.name} a ${label} property?`,
        description: typeChangePreview(counts, label),
        confirmLabel: `Change to ${label}`,
        cancelLabel: `Keep ${typeLabel(def.type)}`,
        destructive: counts.cleared > 0,
      });
      if (!yes) return;
    } else {
      notify({ kind: "info", title: typeChangePreview(counts, label) });
    }
    tell(await op("changePropertyType", { type }));
  };
  const merge = async (into: PropertyDefRecord) => {
    const yes = await confirm({
      title: `Merge ${def.name} into ${into.name}?`,
      description: `Every value of ${def.name} moves to ${into.name}, and ${def.name} goes. Where both have a value, ${into.name}’s stays.`,
      confirmLabel: "Merge",
    });
    if (!yes) return;
    const answer = await store.op("mergePropertyDefs", { from: def.id, to: into.id });
    if (answer?.merged === true) notify({ kind: "success", title: `${def.name} merged into ${into.name}` });
  };
  const remove = async () => {
    const yes = await confirm({
      title: `Delete ${def.name}?`,
      description: "Its values go from every note and entry that has one.",
      confirmLabel: "Delete",
      destructive: true,
    });
    if (yes) tell(await op("deletePropertyDef"));
  };
  return (
    <li className="tag-settings-row" data-testid="property-row" data-property={def.name}>
      <div className="tag-settings-line">
        <CommitField
          value={def.name}
          onCommit={(typed) => void rename(typed)}
          testId="property-name"
          className="tag-settings-name"
          ariaLabel={`Name of ${def.name}`}
        />
        <select
          className="plain-select"
          aria-label={`Type of ${def.name}`}
          data-testid="property-type"
          value={def.type}
          onChange={(event) => void retype(event.target.value)}
        >
          {kPropertyTypes.map((known) => (
            <option key={known.type} value={known.type}>
              {known.label}
            </option>
          ))}
        </select>
        <select
          className="tag-settings-merge"
          aria-label={`Merge ${def.name} into`}
          data-testid="property-merge"
          value=""
          disabled={sameType.length === 0}
          onChange={(event) => {
            const into = sameType.find((other) => other.id === event.target.value);
            if (into) void merge(into);
          }}
        >
          <option value="">Merge into…</option>
          {sameType.map((other) => (
            <option key={other.id} value={other.id}>
              {other.name}
            </option>
          ))}
        </select>
        <button className="plain-button" data-testid="property-delete" onClick={() => void remove()}>
          Delete
        </button>
      </div>
      {isSelect(def.type) && <ChoiceList store={store} def={def} />}
    </li>
  );
}

/** A select's options: each removable (its values are cleared), and a new one added by name. */
function ChoiceList({ store, def }: { store: PageStore; def: PropertyDefRecord }) {
  const [name, setName] = useState("");
  const choices = choicesOf(def);
  const add = async (event: FormEvent) => {
    event.preventDefault();
    const typed = name.trim();
    if (!typed) return;
    if (choices.some((choice) => choice.name.toLowerCase() === typed.toLowerCase())) {
      notify({ kind: "info", title: `${def.name} already has “${typed}”` });
      return;
    }
    const options = { ...((def.options as Record<string, unknown> | undefined) ?? {}) };
    options.choices = [...choices, { id: crypto.randomUUID(), name: typed }];
    if (await store.op("updatePropertyDef", { propertyId: def.id, options })) setName("");
  };
  const remove = async (choiceId: string, choiceName: string) => {
    const yes = await confirm({
      title: `Remove “${choiceName}” from ${def.name}?`,
      description: `Notes and entries set to “${choiceName}” lose it.`,
      confirmLabel: "Remove",
      destructive: true,
    });
    if (yes) await store.op("deletePropertyChoice", { propertyId: def.id, choiceId });
  };
  return (
    <form className="property-choices" onSubmit={(event) => void add(event)}>
      {choices.map((choice) => (
        <span key={choice.id} className="property-choice" data-testid="property-choice">
          {choice.name}
          <button
            type="button"
            className="icon-button"
            aria-label={`Remove ${choice.name}`}
            onClick={() => void remove(choice.id, choice.name)}
          >
            ×
          </button>
        </span>
      ))}
      <input
        className="property-choice-new"
        data-testid="property-choice-new"
        aria-label={`New option of ${def.name}`}
        placeholder="Add an option"
        value={name}
        onChange={(event) => setName(event.target.value)}
      />
    </form>
  );
}
