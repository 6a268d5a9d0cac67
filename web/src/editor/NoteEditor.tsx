// The editor of one body (a note's or an entry's text) as a document tree.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState } from "react";
import { getSchema, type Editor } from "@tiptap/core";
import { EditorContent, useEditor, type UseEditorOptions } from "@tiptap/react";
import type { Transaction } from "@tiptap/pm/state";
import type { Body, DocNode } from "../engine/engine";
import type { EditorServices, TagChoice } from "./actions";
import { BlockBehaviours } from "./block_keys";
import { openBlockMenu } from "./block_menu";
import { openBody } from "./body";
import { replaceChangedRange } from "./replace_changed";
import type { ToolbarArrangement } from "./catalogue";
import { foldKeys, restoreFolds } from "./commands/fold";
import { repointHashtags, unwriteHashtags } from "./commands/hashtags";
import { editorExtensions, schemaExtensions } from "./extensions";
import { editKey, loadFolds, saveFolds } from "./fold_storage";
import type { MediaOptions } from "./media";
import { SelectionBar, Toolbar } from "./Toolbar";
import "./editor.css";

export interface NoteEditorProps {
  doc: Body;
  /** Called (debounced, and on blur) with the whole new tree. */
  onChange(doc: DocNode): void;
  /** Tags and notes to suggest after "#" and "[[". */
  suggestTags?(query: string): TagChoice[];
  suggestNotes?(query: string): { id: string; title: string }[];
  placeholder?: string;
  editable?: boolean;
  /** Bumped when the doc was replaced from outside: the editor takes `doc`, keeping the selection. */
  revision?: number;
  /** data-testid on the editable root, for end-to-end tests. */
  testId?: string;
  /** The note the body belongs to, and the entry when it is an entry's: folds are remembered by them. */
  noteId?: string;
  entryId?: string;
  /** Creates a tag typed after "#" that does not exist yet. */
  createTag?: EditorServices["createTag"];
  /** Lets the person choose a picture to insert (offered only when given). */
  pickImage?: EditorServices["pickImage"];
  /** Makes a drawing or sheet media for a new card (drawings are offered only when given). */
  createMedia?: EditorServices["createMedia"];
  /** Writes a piece of the body as Markdown (Copy as Markdown is offered only when given). */
  markdownOf?: EditorServices["markdownOf"];
  /** Where a picture is shown from, and a card's file name. */
  resolveSrc?: MediaOptions["resolveSrc"];
  mediaName?: MediaOptions["mediaName"];
  /** A tag's present name and colour, and opening a linked note. */
  lookupTag?(tagId: string): { name: string; color?: string } | undefined;
  openNote?(noteId: string): void;
  /** The person's toolbar arrangement (`userPrefs.keyboardBar`). */
  toolbar?: ToolbarArrangement;
}

/** What the app can ask of an open editor. */
export interface NoteEditorHandle {
  /** Sends pending changes now; true when there were any. */
  flush(): boolean;
  /** Takes the focus, with the caret at the text under a point of the screen when given. */
  focus(at?: { left: number; top: number } | null): void;
  /** A tag was merged into another, renamed or recoloured: its hashtags here follow. */
  retag(fromId: string, to: { id: string; name: string; color?: string }): void;
  /** A tag was deleted: its hashtags here become plain text. */
  untag(tagId: string, name: string): void;
}

/** How long typing rests before the new tree is sent. */
const kChangeDelayMs = 250;
/** How long folds rest before they are remembered. */
const kFoldSaveDelayMs = 500;

export const NoteEditor = forwardRef<NoteEditorHandle, NoteEditorProps>(function NoteEditor(props, ref) {
  const latest = useRef(props);
  latest.current = props;
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const dirty = useRef(false);
  const menu = useRef<ReturnType<typeof openBlockMenu> | null>(null);
  const [focused, setFocused] = useState(false);

  const opened = useMemo(() => openBody(props.doc, getSchema(schemaExtensions())), []); // eslint-disable-line react-hooks/exhaustive-deps
  const [faithful, setFaithful] = useState(opened.faithful);
  const editable = (props.editable ?? true) && faithful;
  const editorRef = useRef<Editor | null>(null);

  // The app's services, read afresh on every use so that newer props take effect.
  const services = useMemo(
    () => (): EditorServices => {
      const current = latest.current;
      return {
        suggestTags: current.suggestTags,
        suggestNotes: current.suggestNotes,
        createTag: current.createTag,
        pickImage: current.pickImage,
        createMedia: current.createMedia,
        markdownOf: current.markdownOf,
      };
    },
    [],
  );

  const foldStore = () => {
    const { noteId, entryId } = latest.current;
    return noteId ? { noteId, key: editKey(noteId, entryId) } : null;
  };
  const lastSavedFolds = useRef("");
  const foldSave = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Folds are remembered once they rest: a fold's key follows its line's text as it is typed.
  const foldsChanged = () => {
    if (!foldStore()) return;
    if (foldSave.current) clearTimeout(foldSave.current);
    foldSave.current = setTimeout(saveFoldsNow, kFoldSaveDelayMs);
  };
  const saveFoldsNow = () => {
    if (foldSave.current) clearTimeout(foldSave.current);
    foldSave.current = null;
    const store = foldStore();
    const state = editorRef.current?.isDestroyed === false ? editorRef.current.state : null;
    if (!store || !state) return;
    const keys = foldKeys(state);
    const serialized = JSON.stringify(keys);
    if (serialized === lastSavedFolds.current) return;
    lastSavedFolds.current = serialized;
    saveFolds(localStorage, store.noteId, store.key, keys);
  };

  const sendNow = (): boolean => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
    const current = editorRef.current;
    if (!dirty.current || !current || current.isDestroyed) return false;
    dirty.current = false;
    latest.current.onChange(current.getJSON() as DocNode);
    return true;
  };

  // The options are made once: new ones on a later render would reach the editor as a change of
  // options, which writes the document's selection again and makes the page lay itself out (and
  // would turn the whole document into JSON each time).
  const [options] = useState((): UseEditorOptions => ({
    extensions: [
      ...editorExtensions({
        placeholder: props.placeholder,
        resolveSrc: (attrs) => latest.current.resolveSrc?.(attrs) ?? null,
        mediaName: (mediaId) => latest.current.mediaName?.(mediaId),
        lookupTag: (tagId) => latest.current.lookupTag?.(tagId),
        openNote: (noteId) => latest.current.openNote?.(noteId),
      }),
      BlockBehaviours.configure({
        services,
        onFoldsChanged: foldsChanged,
        openBlockMenu: (target) => {
          menu.current?.close();
          menu.current = openBlockMenu(target, services);
        },
      }),
    ],
    content: opened.doc.toJSON(),
    editable,
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: { class: "tamble-editor", ...(props.testId ? { "data-testid": props.testId } : {}) },
      handleKeyDown: (_view, event) => menu.current?.onKeyDown(event) ?? false,
    },
    onCreate: ({ editor: created }) => {
      const store = foldStore();
      if (!store) return;
      const keys = loadFolds(localStorage, store.noteId, store.key);
      lastSavedFolds.current = JSON.stringify(keys);
      if (keys.length > 0) created.view.dispatch(restoreFolds(created.state, keys));
    },
    onUpdate: () => {
      dirty.current = true;
      if (pending.current) clearTimeout(pending.current);
      pending.current = setTimeout(sendNow, kChangeDelayMs);
    },
    onFocus: () => setFocused(true),
    onBlur: ({ event }) => {
      menu.current?.close();
      sendNow();
      // Pressing a toolbar button keeps the focus; leaving the editor hides the bar.
      const next = event.relatedTarget as Node | null;
      if (!next || !editorRef.current?.view.dom.parentElement?.parentElement?.contains(next)) setFocused(false);
    },
  }));
  const editor = useEditor(options);
  editorRef.current = editor;

  // The engine already rewrote the stored bodies; the open one follows without sending it back.
  const applyOutside = (tr: Transaction | null) => {
    const current = editorRef.current;
    if (!tr || !current || current.isDestroyed) return false;
    current.view.dispatch(tr.setMeta("preventUpdate", true));
    return true;
  };

  useImperativeHandle(ref, () => ({
    flush: sendNow,
    focus: (at) => {
      const current = editorRef.current;
      if (!current || current.isDestroyed) return;
      const found = at ? current.view.posAtCoords(at) : null;
      if (found) current.commands.setTextSelection(found.pos);
      current.view.focus();
    },
    retag: (fromId, to) => {
      const current = editorRef.current;
      if (!current || current.isDestroyed) return;
      const changed = applyOutside(
        repointHashtags(current.state, fromId, { id: to.id, name: to.name, color: to.color ?? "" }),
      );
      if (changed && fromId !== to.id) console.warn("[tags] editor re-pointed merged hashtags");
    },
    untag: (tagId, name) => {
      const current = editorRef.current;
      if (current && !current.isDestroyed && applyOutside(unwriteHashtags(current.state, tagId, name))) {
        console.warn("[tags] editor unwrote a deleted tag");
      }
    },
  }));

  // Pending typing is sent, and an open menu closed, before the editor goes away.
  useEffect(
    () => () => {
      menu.current?.close();
      if (foldSave.current) saveFoldsNow();
      sendNow();
    },
    [editor], // eslint-disable-line react-hooks/exhaustive-deps
  );

  useEffect(() => {
    // Only a change: setting it anew goes through the same redraw as a change of options.
    if (editor && editor.isEditable !== editable) editor.setEditable(editable, false);
  }, [editor, editable]);

  // A body replaced from outside: take it whole, outside the undo history, with the caret and
  // the folds kept where they still fit.
  const seenRevision = useRef(props.revision);
  useEffect(() => {
    if (!editor || props.revision === seenRevision.current) return;
    seenRevision.current = props.revision;
    const next = openBody(props.doc, editor.schema);
    const folds = foldKeys(editor.state);
    const tr = replaceChangedRange(editor.state, next.doc);
    tr.setMeta("addToHistory", false).setMeta("preventUpdate", true);
    editor.view.dispatch(tr);
    if (folds.length > 0) editor.view.dispatch(restoreFolds(editor.state, folds));
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
    dirty.current = false;
    setFaithful(next.faithful);
  }, [editor, props.revision, props.doc]);

  return (
    <div className={focused && editable ? "tamble-editor-frame tamble-editor-focused" : "tamble-editor-frame"}>
      {editor && editable && focused ? (
        <Toolbar editor={editor} services={services} arrangement={props.toolbar} />
      ) : null}
      <EditorContent editor={editor} />
      {editor && editable ? <SelectionBar editor={editor} services={services} /> : null}
      {!faithful ? (
        <p className="tamble-editor-notice" role="note">
          This text holds something the editor can’t show, so it is read-only here to keep it intact.
        </p>
      ) : null}
    </div>
  );
});
