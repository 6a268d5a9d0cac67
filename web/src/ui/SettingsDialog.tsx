import { useCallback, useEffect, useState } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { VaultStatus } from "../engine/engine";
import { notify, notifyFailure } from "../platform/notifications";
import { firstWeekday } from "./calendar_frame";
import { AgentGuideSettings } from "./AgentGuideSettings";
import { confirm, DialogFrame } from "./ConfirmDialog";
import { exportArchive } from "./export_archive";
import { pickFolder } from "./pick_folder";
import { LogSettings } from "./LogSettings";
import { PropertySettings } from "./PropertySettings";
import { TagSettings } from "./TagSettings";
import { TrashList } from "./TrashList";

/** "0 bytes", "12 KB", "3.4 MB". */
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} byte${bytes === 1 ? "" : "s"}`;
  const units = ["KB", "MB", "GB", "TB"];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

/** The settings, opened from the sidebar: Storage, the agents' guide, Calendar, Tags, Properties, then the Log. */
export function SettingsDialog({ store, onClose }: { store: PageStore; onClose: () => void }) {
  const vaults = usePageState(store, (state) => state.engineState?.vaults ?? kNoVaults);
  const [typedPath, setTypedPath] = useState<string | null>(null);

  const openFolder = async (path: string) => {
    try {
      await store.adoptState(await store.engineRequest("openVault", { path }));
      setTypedPath(null);
    } catch (error) {
      notifyFailure("open that folder", error);
    }
  };
  const chooseFolder = async () => {
    const picked = await pickFolder();
    if (picked.kind === "picked") await openFolder(picked.path);
    else if (picked.kind === "unavailable") setTypedPath(typedPath ?? "");
  };

  return (
    <DialogFrame className="settings-dialog" labelledBy="settings-title" testId="settings" onDismiss={onClose}>
      <div className="settings-head">
        <h2 id="settings-title">Settings</h2>
        <button className="icon-button" aria-label="Close" data-testid="settings-close" onClick={onClose}>
          ×
        </button>
      </div>
      <h3>Storage</h3>
      <p className="settings-hint">
        Your notebooks live in these folders. Each keeps what it removes in its own .trash/.
      </p>
      {vaults
        .filter((vault) => vault.state !== "closed")
        .map((vault) => (
          <VaultPanel key={vault.id} store={store} vault={vault} />
        ))}
      <div className="settings-row">
        <button className="plain-button" data-testid="open-folder" onClick={() => void chooseFolder()}>
          Open a folder…
        </button>
      </div>
      {typedPath !== null && (
        <form
          className="settings-row"
          onSubmit={(event) => {
            event.preventDefault();
            if (typedPath.trim()) void openFolder(typedPath.trim());
          }}
        >
          <input
            data-testid="open-folder-path"
            aria-label="Folder"
            placeholder="/path/to/a/folder"
            value={typedPath}
            autoFocus
            onChange={(event) => setTypedPath(event.target.value)}
          />
          <button className="primary-button" type="submit">
            Open
          </button>
        </form>
      )}
      <AgentGuideSettings store={store} vaults={vaults} />
      <CalendarSettingsPanel store={store} />
      <TagSettings store={store} />
      <PropertySettings store={store} />
      <LogSettings />
    </DialogFrame>
  );
}

const kNoVaults: VaultStatus[] = [];

const kWeekStarts = [
  { day: 0, name: "Sunday" },
  { day: 1, name: "Monday" },
  { day: 6, name: "Saturday" },
];

const kDateColorModes = [
  { mode: "spectrum", name: "Spectrum" },
  { mode: "custom", name: "One colour" },
  { mode: "neutral", name: "Neutral" },
] as const;

/** The calendar's settings: the day weeks start on (this device's) and the date colours (the user's). */
function CalendarSettingsPanel({ store }: { store: PageStore }) {
  const weekStartDay = usePageState(store, (state) => state.calendarSettings.weekStartDay);
  const { dateColorMode, dateColorCustom } = usePageState(store, (state) => state.userPrefs);
  const opening = usePageState(store, (state) => state.calendarSettings.scrollPreference);
  return (
    <>
      <h3>Calendar</h3>
      <div className="settings-row">
        <label>
          Week starts on{" "}
          <select
            data-testid="week-start-day"
            value={firstWeekday(weekStartDay)}
            onChange={(event) => void store.updateCalendarSettings({ weekStartDay: Number(event.target.value) })}
          >
            {kWeekStarts.map(({ day, name }) => (
              <option key={day} value={day}>
                {name}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="settings-row">
        <label>
          The day’s grid opens at{" "}
          <select
            data-testid="grid-opens-at"
            value={opening.mode === "current-time" ? "now" : String(opening.rangeStart)}
            onChange={(event) => {
              const chosen = event.target.value;
              void store.updateCalendarSettings({
                scrollPreference:
                  chosen === "now"
                    ? { ...opening, mode: "current-time" }
                    : {
                        mode: "range",
                        rangeStart: Number(chosen),
                        rangeEnd: Math.max(opening.rangeEnd, Number(chosen) + 1),
                      },
              });
            }}
          >
            <option value="now">the present hour</option>
            {Array.from({ length: 23 }, (_, hour) => (
              <option key={hour} value={hour}>
                {`${String(hour).padStart(2, "0")}:00`}
              </option>
            ))}
          </select>
        </label>
      </div>
      <div className="settings-row">
        <label>
          Date colors{" "}
          <select
            data-testid="date-color-mode"
            value={dateColorMode}
            onChange={(event) =>
              void store.updateUserPrefs({ dateColorMode: event.target.value as typeof dateColorMode })
            }
          >
            {kDateColorModes.map(({ mode, name }) => (
              <option key={mode} value={mode}>
                {name}
              </option>
            ))}
          </select>
        </label>
        {dateColorMode === "custom" && (
          <input
            type="color"
            aria-label="Date colour"
            data-testid="date-color-custom"
            value={dateColorCustom.toLowerCase()}
            onChange={(event) => void store.updateUserPrefs({ dateColorCustom: event.target.value })}
          />
        )}
      </div>
      <p className="settings-hint">
        Spectrum gives each day, month and year a hue that turns with time; One colour shows every date in the colour
        chosen; Neutral in the text’s colour.
      </p>
    </>
  );
}

function VaultPanel({ store, vault }: { store: PageStore; vault: VaultStatus }) {
  const [usage, setUsage] = useState<{ bytes: number; files: number } | null>(null);
  const [busy, setBusy] = useState(false);
  const [showTrash, setShowTrash] = useState(false);
  const vaultId = vault.id;

  const measure = useCallback(() => {
    store.engineRequest("trashUsage", { vaultId }).then(setUsage, (error: unknown) => {
      console.warn("[settings] trash usage:", error);
      setUsage(null);
    });
  }, [store, vaultId]);
  useEffect(measure, [measure]);

  const run = async (action: string, work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
    } catch (error) {
      notifyFailure(action, error);
    } finally {
      setBusy(false);
      measure();
    }
  };

  const reread = () =>
    run("re-read the folder", async () => {
      await store.adoptState(await store.engineRequest("rereadVault", { vaultId }));
    });
  const emptyTrash = async () => {
    const yes = await confirm({
      title: `Empty the trash of ${vault.name}?`,
      description: "Everything in its .trash/ folder moves to the system Trash, where you can still get it back.",
      confirmLabel: "Empty trash",
      destructive: true,
    });
    if (yes) await run("empty the trash", async () => void (await store.engineRequest("emptyTrash", { vaultId })));
  };
  const sweep = () =>
    run("sweep unused files", async () => {
      const swept = await store.engineRequest("sweepUnused", { vaultId });
      notify({ kind: "success", title: swept.message ?? `Moved ${swept.moved} file(s) to .trash/` });
    });
  const close = async (action: "keep" | "strip" | "trash") => {
    const questions = {
      keep: { title: `Close ${vault.name}?`, description: "Its files stay as they are.", confirmLabel: "Close" },
      strip: {
        title: `Remove tamble’s properties from ${vault.name}?`,
        description:
          "Ids and the app’s own fields are taken out of every note, and .tamble/ goes to the Trash. Titles, tags and properties stay.",
        confirmLabel: "Remove and close",
      },
      trash: {
        title: `Move ${vault.name} to the Trash?`,
        description: "The whole folder goes to the system Trash.",
        confirmLabel: "Move to the Trash",
      },
    } as const;
    if (!(await confirm({ ...questions[action], destructive: action !== "keep" }))) return;
    setBusy(true);
    try {
      const state = await store.engineRequest("closeVault", { vaultId, action });
      if (state.notice) notify({ kind: "success", title: state.notice.title, description: state.notice.description });
      await store.adoptState(state);
    } catch (error) {
      const what =
        action === "trash"
          ? `Couldn’t move ${vault.name} to the Trash`
          : action === "strip"
            ? `Couldn’t remove tamble’s properties from ${vault.name}`
            : `Couldn’t close ${vault.name}`;
      notify({ kind: "error", title: what, description: `It’s still on disk. ${messageOf(error)}` });
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="vault-panel" data-testid={`vault-panel-${vaultId}`}>
      <div className="vault-panel-head">
        <strong>{vault.name}</strong>
        {vault.home && <span className="vault-home">home</span>}
        <span className={`vault-state status-${vault.state}`} data-testid="vault-state">
          {vault.state === "ready" ? "Up to date" : vault.state === "opening" ? "Opening…" : vault.state}
        </span>
      </div>
      <div className="vault-root" data-testid="vault-root">
        {vault.root}
      </div>
      {vault.message && <div className="vault-message">{vault.message}</div>}
      {vault.warnings.length > 0 && (
        <ul className="vault-warnings" data-testid="vault-warnings">
          {vault.warnings.map((warning) => (
            <li key={warning}>{warning}</li>
          ))}
        </ul>
      )}
      <div className="vault-trash" data-testid="trash-usage">
        Trash: {usage ? `${usage.files} file${usage.files === 1 ? "" : "s"} · ${formatBytes(usage.bytes)}` : "…"}
      </div>
      <div className="settings-row">
        <button className="plain-button" disabled={busy} data-testid="reread-vault" onClick={() => void reread()}>
          Re-read
        </button>
        <button
          className="plain-button"
          disabled={busy || usage?.files === 0}
          data-testid="show-trash"
          aria-expanded={showTrash}
          onClick={() => setShowTrash(!showTrash)}
        >
          {showTrash ? "Hide the trash" : "Show the trash"}
        </button>
        <button
          className="plain-button"
          disabled={busy || usage?.files === 0}
          data-testid="empty-trash"
          onClick={() => void emptyTrash()}
        >
          Empty trash
        </button>
        <button className="plain-button" disabled={busy} data-testid="sweep-unused" onClick={() => void sweep()}>
          Sweep unused files
        </button>
        <button
          className="plain-button"
          disabled={busy || vault.state !== "ready"}
          data-testid="export-vault"
          onClick={() => void exportArchive(store, { vaultId }, vault.name)}
        >
          Export…
        </button>
        <select
          className="plain-select"
          disabled={busy}
          data-testid="close-vault"
          value=""
          aria-label="Close this folder"
          onChange={(event) => {
            const action = event.target.value as "keep" | "strip" | "trash" | "";
            if (action) void close(action);
          }}
        >
          <option value="">Close…</option>
          <option value="keep">Close, keep the files</option>
          <option value="strip">Remove tamble’s properties and close</option>
          <option value="trash">Move the folder to the Trash</option>
        </select>
      </div>
      {showTrash && <TrashList store={store} vaultId={vaultId} changed={measure} />}
    </section>
  );
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
