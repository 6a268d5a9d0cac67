// The settings' instructions for agents: the guide to copy, save or read in place, and added to a
// folder, where it keeps its topic files current.
import { useState } from "react";
import type { PageStore } from "../app/store";
import type { VaultStatus } from "../engine/engine";
import { notify, notifyFailure } from "../platform/notifications";

async function guidePage(store: PageStore): Promise<string> {
  return (await store.engineRequest("agentGuide", {})).markdown;
}

export function AgentGuideSettings({ store, vaults }: { store: PageStore; vaults: readonly VaultStatus[] }) {
  const [shown, setShown] = useState<string | null>(null);
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(await guidePage(store));
      notify({ kind: "success", title: "Copied" });
    } catch (error) {
      notifyFailure("copy the page", error);
    }
  };
  const save = async () => {
    try {
      const file = new Blob([await guidePage(store)], { type: "text/markdown" });
      const link = document.createElement("a");
      link.href = URL.createObjectURL(file);
      link.download = "AGENTS.md";
      link.click();
      URL.revokeObjectURL(link.href);
    } catch (error) {
      notifyFailure("save the page", error);
    }
  };
  const read = async () => {
    if (shown !== null) return setShown(null);
    try {
      setShown(await guidePage(store));
    } catch (error) {
      notifyFailure("read the page", error);
    }
  };
  const add = async (vault: VaultStatus) => {
    try {
      const told = await store.engineRequest("addAgentGuide", { vaultId: vault.id });
      notify({
        kind: told.outcome === "olderGuide" ? "info" : "success",
        title: told.title,
        description: told.description,
      });
    } catch (error) {
      notify({
        kind: "error",
        title: `Writing AGENTS.md into ${vault.name} failed`,
        description: String((error as Error)?.message ?? error),
      });
    }
  };
  return (
    <>
      <h3>Instructions for agents</h3>
      <div className="settings-row">
        <button className="plain-button" data-testid="guide-copy" onClick={() => void copy()}>
          Copy
        </button>
        <button className="plain-button" data-testid="guide-save" onClick={() => void save()}>
          Save
        </button>
        <button
          className="plain-button"
          data-testid="guide-read"
          aria-expanded={shown !== null}
          onClick={() => void read()}
        >
          Read here
        </button>
      </div>
      {vaults
        .filter((vault) => vault.state === "ready")
        .map((vault) => (
          <div className="settings-row" key={vault.id}>
            <button className="plain-button" data-testid={`guide-add-${vault.id}`} onClick={() => void add(vault)}>
              Add AGENTS.md to {vault.name}
            </button>
          </div>
        ))}
      {shown !== null && (
        <pre className="guide-page" data-testid="guide-page">
          {shown}
        </pre>
      )}
    </>
  );
}
