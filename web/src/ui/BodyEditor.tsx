import { memo, useEffect, useLayoutEffect, useRef } from "react";
import type { EditTarget, PageStore } from "../app/store";
import type { Body, NoteNode, TagRecord } from "../engine/engine";
import { NoteEditor, type NoteEditorHandle } from "../editor/NoteEditor";
import { BodyPreview, type PreviewPoint } from "./BodyPreview";
import { linkableNotes } from "./note_tree";
import { useMountWhenNear } from "./progressive";

const kSuggestionLimit = 8;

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
  const lookups = useRef({ tags, tree });
  lookups.current = { tags, tree };

  // Flushing the store (closing, a change from disk, leaving the note) first takes what this
  // editor still holds.
  useEffect(() => store.registerEditor(() => handle.current?.flush() ?? false), [store]);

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
      suggestTags={(query) => {
        const wanted = query.toLowerCase();
        return lookups.current.tags
          .filter((tag) => tag.name.toLowerCase().startsWith(wanted))
          .slice(0, kSuggestionLimit);
      }}
      suggestNotes={(query) => {
        const wanted = query.toLowerCase();
        return linkableNotes(lookups.current.tree)
          .filter((note) => note.title.toLowerCase().includes(wanted))
          .slice(0, kSuggestionLimit);
      }}
      revision={revision}
      testId={testId}
      placeholder={placeholder}
    />
  );
}, sameProps);
