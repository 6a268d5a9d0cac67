import { useState } from "react";
import type { TagRecord } from "../engine/engine";

/** The tags of a note or an entry: each removable, and a field that adds one by name. */
export function TagEditor({
  tagIds,
  tags,
  onAdd,
  onRemove,
  testId,
}: {
  tagIds: readonly string[];
  tags: readonly TagRecord[];
  onAdd: (name: string) => void;
  onRemove: (tagId: string) => void;
  testId: string;
}) {
  const [draft, setDraft] = useState("");
  const byId = new Map(tags.map((tag) => [tag.id, tag]));
  const add = () => {
    const name = draft.trim().replace(/^#+/, "");
    setDraft("");
    if (name) onAdd(name);
  };
  return (
    <div className="tag-editor" data-testid={testId}>
      {tagIds.map((id) => {
        const tag = byId.get(id);
        if (!tag) return null;
        return (
          <span key={id} className="tag-chip" style={tag.color ? { borderColor: tag.color } : undefined}>
            #{tag.name}
            <button className="tag-remove" aria-label={`Remove #${tag.name}`} onClick={() => onRemove(id)}>
              ×
            </button>
          </span>
        );
      })}
      <input
        className="tag-input"
        data-testid={`${testId}-input`}
        value={draft}
        placeholder="+ tag"
        list="tamble-tag-names"
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            add();
          } else if (event.key === "Escape") {
            setDraft("");
          }
        }}
        onBlur={add}
      />
    </div>
  );
}

/** The names the tag fields suggest; the page renders it once. */
export function TagNameList({ tags }: { tags: readonly TagRecord[] }) {
  return (
    <datalist id="tamble-tag-names">
      {tags.map((tag) => (
        <option key={tag.id} value={tag.name} />
      ))}
    </datalist>
  );
}
