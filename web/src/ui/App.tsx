import { useEffect, useState } from "react";
import { invoke } from "../platform/bridge";
import { startDesktopSetup } from "../platform/desktop_setup";
import { checkForUpdates, startUpdateChecks } from "../platform/updates";
import { Notifications } from "./Notifications";

interface AppInfo {
  name: string;
  version: string;
}

type Loaded<T> = { state: "loading" } | { state: "ready"; value: T } | { state: "failed"; message: string };

function useHostValue<T>(load: () => Promise<T>): Loaded<T> {
  const [value, setValue] = useState<Loaded<T>>({ state: "loading" });
  useEffect(() => {
    let live = true;
    load().then(
      (result) => live && setValue({ state: "ready", value: result }),
      (error: unknown) => live && setValue({ state: "failed", message: String((error as Error).message ?? error) }),
    );
    return () => {
      live = false;
    };
    // The loaders are fixed for the page's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return value;
}

function show<T>(loaded: Loaded<T>, render: (value: T) => string): string {
  if (loaded.state === "loading") return "…";
  if (loaded.state === "failed") return `Couldn’t load: ${loaded.message}`;
  return render(loaded.value);
}

/** The application's frame: the sidebar and the main page. */
export function App() {
  const info = useHostValue(() => invoke<AppInfo>("app_info"));
  const vault = useHostValue(() => invoke<string>("ensure_default_vault"));
  useEffect(() => startDesktopSetup({ startUpdateChecks }), []);

  return (
    <div className="frame">
      <aside className="sidebar">
        <div className="brand">tamble</div>
        <nav>
          <div className="nav-item">Jots</div>
          <div className="nav-item">Everything</div>
          <div className="nav-item">Calendar</div>
        </nav>
        <div className="sidebar-footer">
          <button className="link-button" onClick={() => void checkForUpdates(true)}>
            Check for updates
          </button>
        </div>
      </aside>
      <main className="page">
        <h1>Your notebook</h1>
        <dl className="facts">
          <dt>Version</dt>
          <dd data-testid="version">{show(info, (value) => `${value.name} ${value.version}`)}</dd>
          <dt>Vault</dt>
          <dd data-testid="vault-path">{show(vault, (value) => value)}</dd>
        </dl>
      </main>
      <Notifications />
    </div>
  );
}
