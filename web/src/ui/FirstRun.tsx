import { useEffect, useState } from "react";
import type { PageStore } from "../app/store";
import { invoke } from "../platform/bridge";
import { pickFolder } from "./pick_folder";

const kLocalModeKey = "tamble-local-mode";
const kFirstRunKey = "tamble-first-run";

// The device remembers that it runs without an account, and since when.
function rememberLocalMode(): void {
  try {
    if (localStorage.getItem(kFirstRunKey) === null) {
      localStorage.setItem(kFirstRunKey, JSON.stringify(new Date().toISOString()));
    }
    localStorage.setItem(kLocalModeKey, JSON.stringify(true));
  } catch (error) {
    console.warn("[first-run] couldn’t remember the choice:", error);
  }
}

/** The first screen: where the notes live, and what an account will be. */
export function FirstRun({ store, defaultPath }: { store: PageStore; defaultPath: string }) {
  // Shown once the host has made sure the folder exists.
  const [shownDefault, setShownDefault] = useState("…");
  const [typedPath, setTypedPath] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  // The host makes the default folder on first use and says where it is.
  useEffect(() => {
    invoke<string>("ensure_default_vault").then(setShownDefault, (error: unknown) => {
      console.warn("[first-run] no default folder from the host:", error);
      setShownDefault(defaultPath);
    });
  }, [defaultPath]);

  const openFolder = async (path?: string) => {
    setBusy(true);
    setFailure(null);
    try {
      const state = await store.engineRequest("useFolder", path ? { path } : {});
      rememberLocalMode();
      await store.adoptState(state);
    } catch (error) {
      setFailure(error instanceof Error ? error.message : String(error));
    } finally {
      setBusy(false);
    }
  };

  const choose = async () => {
    setFailure(null);
    const picked = await pickFolder(defaultPath);
    if (picked.kind === "picked") await openFolder(picked.path);
    // Without a folder picker (a browser), the path is typed instead.
    else if (picked.kind === "unavailable") setTypedPath(typedPath ?? "");
  };

  return (
    <div className="first-run" data-testid="first-run">
      <h1>Welcome to tamble</h1>
      <p className="first-run-lead">
        Your notes are Markdown files in a folder you choose. Any other editor can open them too.
      </p>
      <section className="first-run-choice">
        <h2>Use without an account</h2>
        <p>Keep your notebooks in a folder on this computer.</p>
        <div className="first-run-folder">
          <span className="first-run-path" data-testid="vault-path">
            {shownDefault}
          </span>
          <button
            className="primary-button"
            data-testid="use-default-folder"
            disabled={busy}
            onClick={() => void openFolder()}
          >
            Use this folder
          </button>
        </div>
        <button className="plain-button" data-testid="choose-folder" disabled={busy} onClick={() => void choose()}>
          Choose another folder…
        </button>
        {typedPath !== null && (
          <form
            className="first-run-typed"
            onSubmit={(event) => {
              event.preventDefault();
              if (typedPath.trim()) void openFolder(typedPath.trim());
            }}
          >
            <label htmlFor="first-run-path">Folder</label>
            <input
              id="first-run-path"
              data-testid="folder-path-input"
              value={typedPath}
              placeholder="/path/to/your/notes"
              onChange={(event) => setTypedPath(event.target.value)}
              autoFocus
            />
            <button className="primary-button" type="submit" disabled={busy || !typedPath.trim()}>
              Use this folder
            </button>
          </form>
        )}
        {failure && (
          <p className="first-run-failure" role="alert" data-testid="first-run-failure">
            {failure}
          </p>
        )}
      </section>
      <section className="first-run-choice first-run-account">
        <h2>Sign in or sign up</h2>
        <p>Accounts come later. Until then, everything stays in your folder on this computer.</p>
        <button className="plain-button" disabled>
          Continue with an account
        </button>
      </section>
    </div>
  );
}
