import { useCallback, useEffect, useState } from "react";
import type { PageStore } from "../app/store";
import type { TrashItem } from "../engine/engine";
import { notify, notifyFailure } from "../platform/notifications";

/** Where an item goes back to, as the list says it: its old folder, or the top of the vault. */
function whereFrom(item: TrashItem): string {
  const folder = item.origin?.split("/").slice(0, -1).join("/");
  return folder ? `from ${folder}/` : "";
}

/** The notes in a vault's .trash/, each with Restore: back to its folder under its title. */
export function TrashList({ store, vaultId, changed }: { store: PageStore; vaultId: string; changed: () => void }) {
  const [items, setItems] = useState<TrashItem[] | null>(null);
  const list = useCallback(() => {
    store.engineRequest("trashItems", { vaultId }).then(
      (answer) => setItems(answer.items),
      (error: unknown) => notifyFailure("read the trash", error),
    );
  }, [store, vaultId]);
  useEffect(list, [list]);

  const restore = async (item: TrashItem) => {
    try {
      const { path } = await store.engineRequest("restoreFromTrash", { vaultId, name: item.name });
      notify({ kind: "success", title: `Restored “${item.title}”`, description: path });
    } catch (error) {
      notifyFailure(`restore “${item.title}”`, error);
    }
    list();
    changed();
  };

  if (items === null) return null;
  if (items.length === 0) return <p className="settings-hint">Nothing to restore.</p>;
  return (
    <ul className="trash-list" data-testid="trash-list">
      {items.map((item) => (
        <li key={item.name} className="trash-row" data-testid="trash-row">
          <span className="trash-title">
            {item.folder ? "▸ " : ""}
            {item.title}
          </span>
          <span className="trash-from">{whereFrom(item)}</span>
          <button className="plain-button" data-testid="trash-restore" onClick={() => void restore(item)}>
            Restore
          </button>
        </li>
      ))}
    </ul>
  );
}
