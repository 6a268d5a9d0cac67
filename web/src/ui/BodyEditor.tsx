import { memo, useEffect, useLayoutEffect, useRef } from "react";
import { usePageState, type EditTarget, type PageState, type PageStore } from "../app/store";
import type { Body, NoteNode, TagRecord } from "../engine/engine";
import { NoteEditor, type NoteEditorHandle } from "../editor/NoteEditor";
import { assetUrl } from "../platform/asset_url";
import { BodyPreview, type PreviewPoint } from "./BodyPreview";
import { bestMatches } from "./matching";
import { linkableNotes } from "./note_tree";
import { useMountWhenNear } from "./progressive";

const kSuggestionLimit = 8;

/** The folder of the vault the open note lives in: the note's own vault, else the home one. */
export function openVaultRoot(state: PageState): string | null {
  const vaults = state.engineState?.vaults ?? [];
  const vaultId = state.open?.note.vaultId;
  const vault = vaults.find((item) => item.id === vaultId) ?? vaults.find((item) => item.home);
  return vault?.root ?? null;
}

/** Where the editor finds a picture: a vault path (what the engine reads a picture's address as)
 * through the asset scheme, which serves only folders the person opened; addresses with a scheme
 * of their own are left to the editor. */
export function pictureUrl(src: string | null, vaultRoot: string | null): string | null {
  if (!src || !vaultRoot || /^[a-z][a-z0-9+.-]*:/i.test(src)) return null;
  return assetUrl(`${vaultRoot.replace(/\/+$/, "")}/${src.replace(/^\/+/, "")}`);
}

interface BodyEditorProps {
  store: PageStore;
  target: EditTarget;
  doc: Body;
  revision: number;
  tags: readonly TagRecord[];
  tree: readonly NoteNode[];
  testId: string;
  placeholder?: string;
  /** Shows the text statically until the body comes near the screen or is pressed or focused. */
  lazy?: boolean;
}

// Props equal but for a target written afresh: the editor of a long body is not rendered again
// when the page around it is.
const sameProps = (before: BodyEditorProps, after: BodyEditorProps) =>
  (Object.keys(after) as (keyof BodyEditorProps)[]).every((key) =>
    key === "target"
      ? before.target.kind === after.target.kind && before.target.id === after.target.id
      : before[key] === after[key],
  ) && Object.keys(before).length === Object.keys(after).length;

/** A note's or an entry's body in the editor, its typing sent through the store. */
export const BodyEditor = memo(function BodyEditor({
  store,
  target,
  doc,
  revision,
  tags,
  tree,
  testId,
  placeholder,
  lazy = false,
}: BodyEditorProps) {
  const handle = useRef<NoteEditorHandle>(null);
  const preview = useRef<HTMLDivElement>(null);
  const { live, wake } = useMountWhenNear(preview, !lazy);
  // Where the preview was pressed (null: it took the focus), for the editor that replaces it.
  const activation = useRef<PreviewPoint | null | undefined>(undefined);
  const vaultRoot = usePageState(store, openVaultRoot);
  const lookups = useRef({ tags, tree, vaultRoot });
  lookups.current = { tags, tree, vaultRoot };

  // Flushing the store (closing, a change from disk, leaving the note) first takes what this
  // editor still holds.
  useEffect(() => store.registerEditor(() => handle.current?.flush() ?? false), [store]);
  // A tag renamed, merged or deleted elsewhere shows at once in the hashtags being edited.
  useEffect(
    () =>
      store.onTagChange((change) => {
        if (change.kind === "retag") handle.current?.retag(change.fromId, change.to);
        else handle.current?.untag(change.tagId, change.name);
      }),
    [store],
  );

  // The editor that replaced a pressed or focused preview takes the focus in its place.
  useLayoutEffect(() => {
    if (!live || activation.current === undefined) return;
    handle.current?.focus(activation.current);
    activation.current = undefined;
  }, [live]);

  if (!live) {
    return (
      <BodyPreview
        ref={preview}
        doc={doc}
        testId={testId}
        onActivate={(point) => {
          activation.current = point;
          wake();
        }}
      />
    );
  }
  return (
    <NoteEditor
      ref={handle}
      doc={doc}
      // The editor waits for typing to rest itself; the store sends at once.
      onChange={(tree) => store.editBody(target, tree, 0)}
      resolveSrc={({ src }) => pictureUrl(src, lookups.current.vaultRoot)}
      openNote={(noteId) => void store.openNote(noteId)}
      suggestTags={(query) => bestMatches(lookups.current.tags, (tag) => tag.name, query, kSuggestionLimit)}
      createTag={async (name) => {
        const answer = await store.op("createTag", { name });
        const tagId = answer?.tagId;
        if (typeof tagId !== "string" || tagId === "") return null;
        // The engine gives a new tag its colour; the hashtag shows it from the start.
        const { tags: now } = await store.engineRequest("tags", {});
        return { id: tagId, name, color: now.find((tag) => tag.id === tagId)?.color };
      }}
      suggestNotes={(query) =>
        bestMatches(linkableNotes(lookups.current.tree), (note) => note.title, query, kSuggestionLimit)
      }
      markdownOf={async (piece) => {
        const where = target.kind === "entry" ? { entryId: target.id } : { noteId: target.id };
        return (await store.engineRequest("bodyMarkdown", { ...where, content: piece })).markdown;
      }}
      revision={revision}
      testId={testId}
      placeholder={placeholder}
    />
  );
}, sameProps);
