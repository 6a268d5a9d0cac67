import { useEffect, useRef, useState } from "react";
import { usePageState, type PageStore } from "../app/store";
import type { SearchHit } from "../engine/engine";
import { notifyFailure } from "../platform/notifications";
import { ChooserInput } from "./ChooserInput";
import { DialogFrame } from "./ConfirmDialog";
import { findNote } from "./note_tree";

/** How long typing rests before the words are looked up. */
const kSearchPauseMs = 120;

/** Shows the entry a hit is in once its note is on screen. */
function revealEntry(entryId: string) {
  let tries = 0;
  const look = () => {
    const card = document.querySelector(`[data-testid="entry-${CSS.escape(entryId)}"]`);
    if (card) card.scrollIntoView({ block: "center" });
    else if (++tries < 40) setTimeout(look, 50);
  };
  look();
}

/** Finds notes and entries by the words of their text: arrows choose, Enter opens, Escape
 *  closes. Each hit shows its note's title and the words found in their place. */
export function SearchDialog({ store, onClose }: { store: PageStore; onClose: () => void }) {
  const tree = usePageState(store, (state) => state.tree);
  const [query, setQuery] = useState("");
  const [hits, setHits] = useState<SearchHit[] | null>(null);
  const [chosen, setChosen] = useState(0);
  const [waiting, setWaiting] = useState(false);
  const asked = useRef(0);

  useEffect(() => {
    const words = query.trim();
    const ask = ++asked.current;
    if (!words) {
      setHits(null);
      return;
    }
    // The first search after a start reads every note into the index: a large vault takes a moment.
    const slow = setTimeout(() => setWaiting(true), kSearchPauseMs + 300);
    const timer = setTimeout(() => {
      store
        .engineRequest("search", { query: words })
        .then(
          (answer) => {
            // An answer to words typed over since is dropped.
            if (ask !== asked.current) return;
            setHits(answer.hits);
            setChosen(0);
          },
          (error: unknown) => notifyFailure("search", error),
        )
        .finally(() => {
          if (ask !== asked.current) return;
          clearTimeout(slow);
          setWaiting(false);
        });
    }, kSearchPauseMs);
    return () => {
      clearTimeout(timer);
      clearTimeout(slow);
    };
  }, [query, store]);

  const shown = hits ?? [];
  const active = Math.min(chosen, Math.max(shown.length - 1, 0));
  const open = (hit: SearchHit) => {
    onClose();
    void store.openNote(hit.noteId).then(() => hit.entryId && revealEntry(hit.entryId));
  };

  return (
    <DialogFrame
      className="switcher-dialog search-dialog"
      labelledBy="search-title"
      testId="search"
      onDismiss={onClose}
    >
      <h2 id="search-title" className="switcher-title">
        Search all notes
      </h2>
      <ChooserInput
        listId="search-list"
        rowPrefix="search"
        count={shown.length}
        active={active}
        onActive={setChosen}
        onTake={(index) => open(shown[index])}
        value={query}
        onChange={setQuery}
        placeholder="Words in a note"
        testId="search-input"
      />
      <ul id="search-list" className="switcher-list" role="listbox" aria-label="Found">
        {shown.map((hit, index) => (
          <li
            key={`${hit.noteId}/${hit.entryId}`}
            id={`search-${index}`}
            role="option"
            aria-selected={index === active}
            className={`switcher-row search-row${index === active ? " active" : ""}`}
            data-testid="search-row"
            onMouseEnter={() => setChosen(index)}
            onMouseDown={(event) => {
              event.preventDefault();
              open(hit);
            }}
          >
            <span className="switcher-row-title">{findNote(tree, hit.noteId)?.title || "Untitled"}</span>
            <span className="search-snippet">
              {hit.snippet.map((part, at) => (part.hit ? <mark key={at}>{part.text}</mark> : part.text))}
            </span>
          </li>
        ))}
      </ul>
      {waiting && <p className="switcher-empty">Searching your notes…</p>}
      {!waiting && hits !== null && hits.length === 0 && (
        <p className="switcher-empty">No note has “{query.trim()}”.</p>
      )}
    </DialogFrame>
  );
}
