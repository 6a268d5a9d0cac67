// The editor of one body (a note's or an entry's text) as a document tree.
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef } from "react";
import { getSchema, type Editor } from "@tiptap/core";
import { EditorContent, useEditor } from "@tiptap/react";
import { TextSelection } from "@tiptap/pm/state";
import type { Body, DocNode } from "../engine/engine";
import { openBody } from "./body";
import { editorExtensions, schemaExtensions } from "./extensions";
import "./editor.css";

export interface NoteEditorProps {
  doc: Body;
  /** Called (debounced, and on blur) with the whole new tree. */
  onChange(doc: DocNode): void;
  /** Tags and notes to suggest after "#" and "[[". */
  suggestTags?(query: string): { id: string; name: string; color?: string }[];
  suggestNotes?(query: string): { id: string; title: string }[];
  placeholder?: string;
  editable?: boolean;
  /** Bumped when the doc was replaced from outside: the editor takes `doc`, keeping the selection. */
  revision?: number;
  /** data-testid on the editable root, for end-to-end tests. */
  testId?: string;
}

/** What the app can ask of an open editor. */
export interface NoteEditorHandle {
  /** Sends pending changes now; true when there were any. */
  flush(): boolean;
}

/** How long typing rests before the new tree is sent. */
const kChangeDelayMs = 250;

export const NoteEditor = forwardRef<NoteEditorHandle, NoteEditorProps>(function NoteEditor(props, ref) {
  const latest = useRef(props);
  latest.current = props;
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const dirty = useRef(false);

  const opened = useMemo(() => openBody(props.doc, getSchema(schemaExtensions())), []); // eslint-disable-line react-hooks/exhaustive-deps
  const faithful = useRef(opened.faithful);
  const editorRef = useRef<Editor | null>(null);

  const sendNow = (): boolean => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
    const current = editorRef.current;
    if (!dirty.current || !current || current.isDestroyed) return false;
    dirty.current = false;
    latest.current.onChange(current.getJSON() as DocNode);
    return true;
  };
  const editable = (props.editable ?? true) && faithful.current;

  const editor = useEditor({
    extensions: editorExtensions({ placeholder: props.placeholder }),
    content: opened.doc.toJSON(),
    editable,
    immediatelyRender: true,
    shouldRerenderOnTransaction: false,
    editorProps: {
      attributes: { class: "tamble-editor", ...(props.testId ? { "data-testid": props.testId } : {}) },
    },
    onUpdate: () => {
      dirty.current = true;
      if (pending.current) clearTimeout(pending.current);
      pending.current = setTimeout(() => sendNow(), kChangeDelayMs);
    },
    onBlur: () => sendNow(),
  });

  editorRef.current = editor;

  useImperativeHandle(ref, () => ({ flush: sendNow }));

  // Pending typing is sent before the editor goes away.
  useEffect(() => () => void sendNow(), [editor]); // eslint-disable-line react-hooks/exhaustive-deps

  useEffect(() => {
    editor?.setEditable(editable, false);
  }, [editor, editable]);

  // A body replaced from outside: take it whole, outside the undo history, caret kept in place.
  const seenRevision = useRef(props.revision);
  useEffect(() => {
    if (!editor || props.revision === seenRevision.current) return;
    seenRevision.current = props.revision;
    const next = openBody(props.doc, editor.schema);
    faithful.current = next.faithful;
    const { state } = editor;
    const { from, to } = state.selection;
    const tr = state.tr.replaceWith(0, state.doc.content.size, next.doc.content);
    const size = tr.doc.content.size;
    try {
      tr.setSelection(TextSelection.create(tr.doc, Math.min(from, size), Math.min(to, size)));
    } catch {
      tr.setSelection(TextSelection.atStart(tr.doc));
    }
    tr.setMeta("addToHistory", false).setMeta("preventUpdate", true);
    editor.view.dispatch(tr);
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
    dirty.current = false;
    editor.setEditable((latest.current.editable ?? true) && next.faithful, false);
  }, [editor, props.revision, props.doc]);

  return <EditorContent editor={editor} className="tamble-editor-frame" />;
});
