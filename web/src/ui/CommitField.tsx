import { Selection } from "@tiptap/pm/state";
import type { EditorView } from "@tiptap/pm/view";
import { useEffect, useState } from "react";

/** Today as "YYYY-MM-DD" in local time. */
export function today(): string {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/**
 * Puts the caret at the start of the body editor `testId` names within `scope`, or in its preview,
 * which then becomes the editor with the caret at its start.
 */
export function focusBody(scope: Element | null, testId: string) {
  const body = scope?.querySelector<HTMLElement>(`[data-testid="${testId}"], [data-testid="${testId}-preview"]`);
  // An editor focused again would go back to where its caret last was; the editor on the
  // element takes it to the start. At once: the editor's own focus command waits for the next
  // frame, and a person who went on to another field by then had their typing taken into the body.
  const view = (body as (HTMLElement & { editor?: { view: EditorView } }) | null)?.editor?.view;
  if (view) {
    view.dispatch(view.state.tr.setSelection(Selection.atStart(view.state.doc)));
    view.focus();
  } else body?.focus();
}

/**
 * A text field that sends its value when the person leaves it or presses Enter; `onEnter` says
 * where the caret goes after Enter.
 */
export function CommitField({
  value,
  onCommit,
  testId,
  className,
  placeholder,
  type = "text",
  min,
  ariaLabel,
  onEnter,
  onInput,
  onType,
}: {
  value: string;
  onCommit: (value: string) => void;
  testId: string;
  className?: string;
  placeholder?: string;
  type?: "text" | "date" | "time";
  min?: string;
  ariaLabel: string;
  onEnter?: (field: HTMLInputElement) => void;
  /** Each change as it is typed, before it is sent. */
  onInput?: (value: string) => void;
  /**
   * Each character key pressed: a date or time field has no value while a part of it is still
   * empty (a 12-hour time before its AM or PM), but the person is already typing one.
   */
  onType?: () => void;
}) {
  const [draft, setDraft] = useState(value);
  const [editing, setEditing] = useState(false);
  // What the engine says wins, except while the person is typing in the field.
  useEffect(() => {
    if (!editing) setDraft(value);
  }, [value, editing]);
  const commit = () => {
    setEditing(false);
    if (draft !== value) onCommit(draft);
  };
  return (
    <input
      className={className}
      data-testid={testId}
      aria-label={ariaLabel}
      type={type}
      min={min}
      value={draft}
      placeholder={placeholder}
      onFocus={() => setEditing(true)}
      onChange={(event) => {
        setDraft(event.target.value);
        onInput?.(event.target.value);
      }}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          // Were the key's default left to run, it would follow the focus into the body and
          // start a new line there.
          event.preventDefault();
          const field = event.target as HTMLInputElement;
          field.blur();
          onEnter?.(field);
        } else if (event.key === "Escape") {
          setDraft(value);
          setEditing(false);
        } else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey) {
          onType?.();
        }
      }}
    />
  );
}
