import { usePageState, type PageStore } from "../app/store";
import type { TagRecord } from "../engine/engine";
import { ColorChoice } from "./ColorChoice";
import { CommitField } from "./CommitField";
import { confirm } from "./ConfirmDialog";

/** Every tag of the notebook: renamed, recoloured, merged into another or deleted, everywhere at once. */
export function TagSettings({ store }: { store: PageStore }) {
  const tags = usePageState(store, (state) => state.tags);
  const sorted = [...tags].sort((a, b) => a.name.localeCompare(b.name));
  return (
    <>
      <h3>Tags</h3>
      <p className="settings-hint">
        A change here reaches every note, entry and card that carries the tag, and the hashtags in their text.
      </p>
      {sorted.length === 0 && <p className="settings-hint">No tags yet: type # and a name in any text.</p>}
      <ul className="tag-settings" data-testid="tag-settings">
        {sorted.map((tag) => (
          <TagRow key={tag.id} store={store} tag={tag} others={sorted.filter((other) => other.id !== tag.id)} />
        ))}
      </ul>
    </>
  );
}

async function mergeInto(store: PageStore, from: TagRecord, into: TagRecord): Promise<void> {
  const yes = await confirm({
    title: `Merge #${from.name} into #${into.name}?`,
    description: `Everything tagged #${from.name} is tagged #${into.name} instead, and #${from.name} goes.`,
    confirmLabel: "Merge",
  });
  if (yes) await store.op("mergeTags", { from: from.id, into: into.id });
}

function TagRow({ store, tag, others }: { store: PageStore; tag: TagRecord; others: TagRecord[] }) {
  const rename = async (typed: string) => {
    const name = typed.trim().replace(/^#/, "").toLowerCase();
    if (!name || name === tag.name) return;
    const answer = await store.op("renameTag", { tagId: tag.id, name });
    const twin = others.find((other) => other.id === answer?.twinId);
    if (twin) await mergeInto(store, tag, twin);
  };
  const remove = async () => {
    const yes = await confirm({
      title: `Delete #${tag.name}?`,
      description: "It comes off every note, entry and card; its hashtags stay in the text as plain words.",
      confirmLabel: "Delete",
      destructive: true,
    });
    if (yes) await store.op("deleteTag", { tagId: tag.id });
  };
  return (
    <li className="tag-settings-row" data-testid="tag-row" data-tag={tag.name}>
      <div className="tag-settings-line">
        <span className="tag-settings-hash" style={{ color: tag.color || undefined }}>
          #
        </span>
        <CommitField
          value={tag.name}
          onCommit={(name) => void rename(name)}
          testId="tag-name"
          className="tag-settings-name"
          ariaLabel={`Name of #${tag.name}`}
        />
        <select
          className="tag-settings-merge"
          aria-label={`Merge #${tag.name} into`}
          data-testid="tag-merge"
          value=""
          disabled={others.length === 0}
          onChange={(event) => {
            const into = others.find((other) => other.id === event.target.value);
            if (into) void mergeInto(store, tag, into);
          }}
        >
          <option value="">Merge into…</option>
          {others.map((other) => (
            <option key={other.id} value={other.id}>
              #{other.name}
            </option>
          ))}
        </select>
        <button className="plain-button" data-testid="tag-delete" onClick={() => void remove()}>
          Delete
        </button>
      </div>
      <ColorChoice
        value={tag.color}
        onChange={(color) => void store.op("updateTag", { tagId: tag.id, color })}
        testId="tag-color"
      />
    </li>
  );
}
