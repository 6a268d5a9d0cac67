import { useEffect, useState } from "react";
import { PageStore, usePageState } from "../app/store";
import { engine } from "../engine/engine";
import { invoke } from "../platform/bridge";
import { keyHint } from "../editor/key_hint";
import { startDesktopSetup } from "../platform/desktop_setup";
import { onClosing } from "../platform/lifecycle";
import { checkForUpdates, startUpdateChecks } from "../platform/updates";
import { AddFormHost, openAddForm } from "./AddForm";
import { Calendar } from "./Calendar";
import { CommandPalette } from "./CommandPalette";
import { ConfirmDialogHost } from "./ConfirmDialog";
import { pageReporter } from "./engine_notices";
import { FirstRun } from "./FirstRun";
import { NotePage } from "./NotePage";
import { createNoteIn, NoteTree } from "./NoteTree";
import { Notifications } from "./Notifications";
import { QuickSwitcher } from "./QuickSwitcher";
import { SearchDialog } from "./SearchDialog";
import { TemplateList } from "./TemplateList";
import { SettingsDialog } from "./SettingsDialog";
import { TagNameList } from "./TagEditor";

interface AppInfo {
  name: string;
  version: string;
}

type Connection = { state: "connecting" } | { state: "ready"; store: PageStore } | { state: "failed"; message: string };

function useVersion(): string {
  const [version, setVersion] = useState("…");
  useEffect(() => {
    invoke<AppInfo>("app_info").then(
      (info) => setVersion(`${info.name} ${info.version}`),
      (error: unknown) => setVersion(`Couldn’t load: ${(error as Error).message ?? error}`),
    );
  }, []);
  return version;
}

/** Connects the page's store to the engine once, and flushes it when the app closes. */
function useStore(): Connection {
  const [connection, setConnection] = useState<Connection>({ state: "connecting" });
  useEffect(() => {
    let live = true;
    let store: PageStore | null = null;
    let stopClosing: () => void = () => undefined;
    engine().then(
      (connected) => {
        if (!live) return;
        store = new PageStore(connected, pageReporter);
        const flushing = store;
        // Before the app closes: every editor's typing sent, then every pending write written.
        stopClosing = onClosing(() => flushing.flushAll());
        setConnection({ state: "ready", store });
        void store.start();
      },
      (error: unknown) =>
        live && setConnection({ state: "failed", message: String((error as Error).message ?? error) }),
    );
    return () => {
      live = false;
      stopClosing();
      store?.stop();
    };
  }, []);
  return connection;
}

/** The application's frame: the sidebar and the main page. */
export function App() {
  const version = useVersion();
  const connection = useStore();
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [switcherOpen, setSwitcherOpen] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  useEffect(() => startDesktopSetup({ startUpdateChecks }), []);
  const store = connection.state === "ready" ? connection.store : null;
  // Ctrl+P or Ctrl+O (⌘ on a Mac) opens a note by its title, Ctrl+Shift+F searches the notes'
  // text, Ctrl+K opens the command palette, wherever the focus is.
  useEffect(() => {
    if (!store) return;
    const onKey = (event: KeyboardEvent) => {
      const key = event.key.toLowerCase();
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const find = event.shiftKey && key === "f";
      const palette = !event.shiftKey && key === "k";
      if (!find && !palette && (event.shiftKey || (key !== "p" && key !== "o"))) return;
      if (store.getState().engineState?.firstRun ?? true) return;
      event.preventDefault();
      if (find) setSearchOpen(true);
      else if (palette) setPaletteOpen(true);
      else setSwitcherOpen(true);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [store]);

  return (
    <div className="frame">
      <aside className="sidebar">
        <div className="brand">tamble</div>
        {store ? (
          <Sidebar
            store={store}
            openSwitcher={() => setSwitcherOpen(true)}
            openSearch={() => setSearchOpen(true)}
            openPalette={() => setPaletteOpen(true)}
          />
        ) : (
          <nav className="sidebar-nav" />
        )}
        <div className="sidebar-footer">
          {store && <SettingsLink store={store} open={() => setSettingsOpen(true)} />}
          <button className="link-button" onClick={() => void checkForUpdates(true)}>
            Check for updates
          </button>
          <div className="version" data-testid="version">
            {version}
          </div>
        </div>
      </aside>
      <main className="page">
        {connection.state === "connecting" && <div className="note-empty">…</div>}
        {connection.state === "failed" && (
          <div className="page-failure" role="alert">
            Couldn’t reach your notebooks: {connection.message}
          </div>
        )}
        {store && <MainPage store={store} />}
      </main>
      {store && settingsOpen && <SettingsDialog store={store} onClose={() => setSettingsOpen(false)} />}
      {store && switcherOpen && <QuickSwitcher store={store} onClose={() => setSwitcherOpen(false)} />}
      {store && searchOpen && <SearchDialog store={store} onClose={() => setSearchOpen(false)} />}
      {store && paletteOpen && (
        <CommandPalette store={store} onClose={() => setPaletteOpen(false)} openAddForm={openAddForm} />
      )}
      {store && <AddFormHost store={store} />}
      <ConfirmDialogHost />
      <Notifications />
    </div>
  );
}

function MainPage({ store }: { store: PageStore }) {
  const phase = usePageState(store, (state) => state.phase);
  const failure = usePageState(store, (state) => state.failure);
  const engineState = usePageState(store, (state) => state.engineState);
  const mainView = usePageState(store, (state) => state.mainView);
  if (phase === "failed") {
    return (
      <div className="page-failure" role="alert">
        Couldn’t read your notebooks: {failure}
      </div>
    );
  }
  if (!engineState) return <div className="note-empty">…</div>;
  if (engineState.firstRun) return <FirstRun store={store} defaultPath={engineState.defaultVaultPath} />;
  if (mainView === "calendar") return <Calendar store={store} />;
  return <NotePage store={store} />;
}

function Sidebar({
  store,
  openSwitcher,
  openSearch,
  openPalette,
}: {
  store: PageStore;
  openSwitcher: () => void;
  openSearch: () => void;
  openPalette: () => void;
}) {
  const engineState = usePageState(store, (state) => state.engineState);
  const tree = usePageState(store, (state) => state.tree);
  const tags = usePageState(store, (state) => state.tags);
  const shownNoteId = usePageState(store, (state) => (state.mainView === "note" ? state.openNoteId : null));
  const calendarShown = usePageState(store, (state) => state.mainView === "calendar");
  if (!engineState || engineState.firstRun) return <nav className="sidebar-nav" />;
  // The engine makes these notes the first time they are asked for.
  const special = [
    { id: engineState.jotsNoteId, title: "Jots", testId: "nav-jots", ensure: "ensureJotsNote" },
    { id: engineState.allNoteId, title: "Everything", testId: "nav-everything", ensure: "ensureAllNote" },
  ];
  return (
    <nav className="sidebar-nav">
      {special.map((item) => (
        <button
          key={item.id}
          className={`nav-item${shownNoteId === item.id ? " open" : ""}`}
          data-testid={item.testId}
          onClick={async () => {
            if (await store.op(item.ensure)) await store.openNote(item.id);
          }}
        >
          {item.title}
        </button>
      ))}
      <button
        className={`nav-item${calendarShown ? " open" : ""}`}
        data-testid="nav-calendar"
        onClick={() => void store.showCalendar()}
      >
        Calendar
      </button>
      <button className="nav-item nav-find" data-testid="nav-find" onClick={openSwitcher}>
        Find a note <kbd>{keyHint("Mod-p")}</kbd>
      </button>
      <button className="nav-item nav-find" data-testid="nav-search" onClick={openSearch}>
        Search <kbd>{keyHint("Mod-Shift-f")}</kbd>
      </button>
      <button className="nav-item nav-find" data-testid="nav-palette" onClick={openPalette}>
        Create <kbd>{keyHint("Mod-k")}</kbd>
      </button>
      <div className="sidebar-section">
        <span>Notebooks</span>
        <button
          className="icon-button"
          aria-label="New note"
          data-testid="new-note"
          onClick={() => void createNoteIn(store)}
        >
          +
        </button>
      </div>
      <NoteTree store={store} tree={tree} vaults={engineState.vaults} openNoteId={shownNoteId} />
      <TemplateList store={store} />
      <TagNameList tags={tags} />
    </nav>
  );
}

// Settings are about the folders in use, so they appear once one is chosen.
function SettingsLink({ store, open }: { store: PageStore; open: () => void }) {
  const firstRun = usePageState(store, (state) => state.engineState?.firstRun ?? true);
  if (firstRun) return null;
  return (
    <button className="link-button" data-testid="open-settings" onClick={open}>
      Settings
    </button>
  );
}
