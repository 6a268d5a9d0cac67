import { useEffect, useState } from "react";
import type { ColumnChoice, DatabaseViewAnswer, FilterRule, PropertyDefRecord, TagRecord } from "../../engine/engine";
import { choicesOf } from "../PropertyField";
import { kPeriods, operatorLabel, operatorValueKind } from "./view_logic";

/** The view's filter: a button saying how many rules hold, opening the rules, each a column, an
 * operator of its type and a value; every change is written to the view. */
export function FilterBar({
  answer,
  catalogue,
  properties,
  tags,
  adding,
  onAdded,
  onChange,
}: {
  answer: DatabaseViewAnswer;
  catalogue: ColumnChoice[];
  properties: readonly PropertyDefRecord[];
  tags: readonly TagRecord[];
  /** A column a new rule is started for (from a column's menu). */
  adding: string | null;
  onAdded: () => void;
  onChange: (filter: FilterRule[]) => void;
}) {
  const rules = answer.view.filter ?? [];
  const [open, setOpen] = useState(false);
  const columnOf = (id: string) => catalogue.find((column) => column.id === id);
  const firstOp = (id: string) => columnOf(id)?.operators[0] ?? "isNotEmpty";
  useEffect(() => {
    if (!adding) return;
    onAdded();
    setOpen(true);
    onChange([...rules, { by: adding, op: firstOp(adding) }]);
    // Only a new request to add a rule starts one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [adding]);
  const replace = (index: number, rule: FilterRule | null) =>
    onChange(rule ? rules.map((old, at) => (at === index ? rule : old)) : rules.filter((_, at) => at !== index));
  return (
    <div className="db-filter">
      <button
        className={rules.length > 0 ? "plain-button db-chip active" : "plain-button db-chip"}
        data-testid="db-filter"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
      >
        {rules.length > 0 ? `Filter (${rules.length})` : "Filter"}
      </button>
      {open && (
        <div className="db-filter-panel" data-testid="db-filter-panel">
          {rules.length === 0 && <p className="settings-hint">No filter: every row shows.</p>}
          {rules.map((rule, index) => (
            <RuleRow
              key={`${index}-${rule.by}`}
              rule={rule}
              column={columnOf(rule.by)}
              catalogue={catalogue}
              properties={properties}
              tags={tags}
              onChange={(next) => replace(index, next)}
            />
          ))}
          <div className="db-filter-actions">
            <button
              className="link-button"
              data-testid="db-filter-add"
              onClick={() => onChange([...rules, { by: "native:title", op: firstOp("native:title") }])}
            >
              + Add a rule
            </button>
            <button className="link-button" data-testid="db-filter-done" onClick={() => setOpen(false)}>
              Done
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function RuleRow({
  rule,
  column,
  catalogue,
  properties,
  tags,
  onChange,
}: {
  rule: FilterRule;
  column: ColumnChoice | undefined;
  catalogue: ColumnChoice[];
  properties: readonly PropertyDefRecord[];
  tags: readonly TagRecord[];
  onChange: (rule: FilterRule | null) => void;
}) {
  const type = column?.type ?? "text";
  const kind = operatorValueKind(rule.op);
  const def = properties.find((item) => item.id === rule.by);
  const choices =
    type === "tags"
      ? tags.map((tag) => ({ id: tag.id, name: `#${tag.name}` }))
      : type === "kind"
        ? [
            { id: "entry", name: "entry" },
            { id: "note", name: "notebook" },
          ]
        : def
          ? choicesOf(def)
          : [];
  const number = type === "number";
  // Numbers are compared as numbers, so a typed number is stored as one.
  const read = (text: string): unknown =>
    number && text.trim() !== "" && !Number.isNaN(Number(text)) ? Number(text) : text;
  return (
    <div className="db-rule" data-testid="db-rule">
      <select
        className="plain-select"
        aria-label="Column"
        data-testid="db-rule-column"
        value={rule.by}
        onChange={(event) => {
          const by = event.target.value;
          onChange({ by, op: catalogue.find((item) => item.id === by)?.operators[0] ?? "isNotEmpty" });
        }}
      >
        {catalogue.map((item) => (
          <option key={item.id} value={item.id}>
            {item.name}
          </option>
        ))}
      </select>
      <select
        className="plain-select"
        aria-label="Comparison"
        data-testid="db-rule-op"
        value={rule.op}
        onChange={(event) => onChange({ by: rule.by, op: event.target.value })}
      >
        {(column?.operators ?? [rule.op]).map((op) => (
          <option key={op} value={op}>
            {operatorLabel(op, type)}
          </option>
        ))}
      </select>
      {kind === "one" && type === "checkbox" && (
        <select
          className="plain-select"
          aria-label="Value"
          data-testid="db-rule-value"
          value={rule.value === true ? "true" : "false"}
          onChange={(event) => onChange({ ...rule, value: event.target.value === "true" })}
        >
          <option value="true">checked</option>
          <option value="false">unchecked</option>
        </select>
      )}
      {kind === "one" &&
        type !== "checkbox" &&
        (choices.length > 0 ? (
          <select
            className="plain-select"
            aria-label="Value"
            data-testid="db-rule-value"
            value={typeof rule.value === "string" ? rule.value : ""}
            onChange={(event) => onChange({ ...rule, value: event.target.value })}
          >
            <option value="">—</option>
            {choices.map((choice) => (
              <option key={choice.id} value={choice.id}>
                {choice.name}
              </option>
            ))}
          </select>
        ) : (
          <TypedValue
            value={rule.value === undefined ? "" : String(rule.value)}
            placeholder={type === "date" || type === "datetime" ? "YYYY-MM-DD" : "Value"}
            onCommit={(text) => onChange({ ...rule, value: read(text) })}
          />
        ))}
      {kind === "two" && (
        <>
          {[0, 1].map((end) => {
            const ends = Array.isArray(rule.value) ? (rule.value as unknown[]) : ["", ""];
            return (
              <TypedValue
                key={end}
                value={ends[end] === undefined ? "" : String(ends[end])}
                placeholder={end === 0 ? "From" : "To"}
                onCommit={(text) => {
                  const next = [...ends];
                  next[end] = read(text);
                  onChange({ ...rule, value: next });
                }}
              />
            );
          })}
        </>
      )}
      {kind === "period" && (
        <select
          className="plain-select"
          aria-label="Period"
          data-testid="db-rule-value"
          value={typeof rule.value === "string" ? rule.value : ""}
          onChange={(event) => onChange({ ...rule, value: event.target.value })}
        >
          <option value="">—</option>
          {kPeriods.map((period) => (
            <option key={period.value} value={period.value}>
              {period.label}
            </option>
          ))}
        </select>
      )}
      {kind === "list" && (
        <span className="multi-select" data-testid="db-rule-value">
          {choices.map((choice) => {
            const picked = Array.isArray(rule.value) ? (rule.value as string[]) : [];
            return (
              <label key={choice.id} className="multi-select-choice">
                <input
                  type="checkbox"
                  checked={picked.includes(choice.id)}
                  onChange={(event) =>
                    onChange({
                      ...rule,
                      value: event.target.checked ? [...picked, choice.id] : picked.filter((id) => id !== choice.id),
                    })
                  }
                />
                {choice.name}
              </label>
            );
          })}
        </span>
      )}
      <button
        className="icon-button"
        aria-label="Remove this rule"
        data-testid="db-rule-remove"
        onClick={() => onChange(null)}
      >
        ×
      </button>
    </div>
  );
}

// A value typed into a rule: written when Enter is pressed or the field is left.
function TypedValue({
  value,
  placeholder,
  onCommit,
}: {
  value: string;
  placeholder: string;
  onCommit: (text: string) => void;
}) {
  const [text, setText] = useState(value);
  useEffect(() => setText(value), [value]);
  return (
    <input
      className="db-rule-text"
      aria-label="Value"
      data-testid="db-rule-value"
      placeholder={placeholder}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onBlur={() => text !== value && onCommit(text)}
      onKeyDown={(event) => {
        if (event.key === "Enter" && text !== value) onCommit(text);
      }}
    />
  );
}
