// The editor's bar of block and text actions, and the selection bar shown over selected text.
import { useEffect, useState } from "react";
import type { Editor } from "@tiptap/core";
import { TextSelection } from "@tiptap/pm/state";
import { canOffer, runAction, type EditorServices } from "./actions";
import { selectionBarItems, toolbarItems, visibleToolbar, type ToolbarArrangement } from "./catalogue";
import { isSafeHref } from "./marks";

const kGlyphs: Record<string, string> = {
  undo: "↶",
  redo: "↷",
  indent: "⇥",
  outdent: "⇤",
  "move-up": "↑",
  "move-down": "↓",
  task: "☑",
  bullet: "•",
  numbered: "1.",
  fold: "▸",
  unfold: "▾",
  bold: "B",
  italic: "I",
  heading: "H",
  strike: "S",
  highlight: "▌",
  link: "[[",
  tag: "#",
  mention: "@",
  quote: "❝",
  code: "{ }",
  divider: "―",
  drawing: "✎",
  image: "▣",
  sheet: "▦",
  diagram: "◇",
  url: "Link",
};

const labels = new Map([...toolbarItems, ...selectionBarItems].map((item) => [item.id, item.label]));

function ToolButton({ id, onPress, active }: { id: string; onPress(): void; active?: boolean }) {
  const label = labels.get(id) ?? id;
  return (
    <button
      type="button"
      className={active ? "tamble-tool tamble-tool-active" : "tamble-tool"}
      data-tool={id}
      aria-label={label}
      title={label}
      // The editor keeps the focus and its selection.
      onMouseDown={(event) => event.preventDefault()}
      onClick={onPress}
    >
      {kGlyphs[id] ?? label}
    </button>
  );
}

/** The bar of the editor's actions, in the person's arrangement. */
export function Toolbar({
  editor,
  services,
  arrangement,
}: {
  editor: Editor;
  services: () => EditorServices;
  arrangement?: ToolbarArrangement;
}) {
  // Redrawn with the selection, so that the active marks show.
  const [, setVersion] = useState(0);
  useEffect(() => {
    const redraw = () => setVersion((version) => version + 1);
    editor.on("transaction", redraw);
    return () => void editor.off("transaction", redraw);
  }, [editor]);
  const ids = visibleToolbar(arrangement ?? {}, false).filter((id) => canOffer(id, services()));
  return (
    <div className="tamble-toolbar" role="toolbar" aria-label="Formatting">
      {ids.map((id) => (
        <ToolButton key={id} id={id} active={isActive(editor, id)} onPress={() => runAction(editor, id, services())} />
      ))}
    </div>
  );
}

function isActive(editor: Editor, id: string): boolean {
  if (id === "bold" || id === "italic" || id === "strike" || id === "highlight") return editor.isActive(id);
  return false;
}

/** Asks for a web address in the selection bar and links the selected text to it. */
function LinkField({ editor, done }: { editor: Editor; done(): void }) {
  const [href, setHref] = useState(String(editor.getAttributes("link").href ?? ""));
  const apply = () => {
    const typed = href.trim();
    const chain = editor.chain().focus().extendMarkRange("link");
    if (typed === "") chain.unsetMark("link").run();
    else {
      // A bare address is a web address; one with a script scheme is refused.
      const full = /^[a-zA-Z][a-zA-Z0-9+.-]*:/.test(typed) ? typed : `https://${typed}`;
      if (isSafeHref(full)) chain.setMark("link", { href: full }).run();
    }
    done();
  };
  return (
    <input
      className="tamble-link-field"
      autoFocus
      value={href}
      placeholder="Paste a web address"
      aria-label="Web address"
      onChange={(event) => setHref(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          event.preventDefault();
          apply();
        } else if (event.key === "Escape") {
          event.preventDefault();
          done();
          editor.commands.focus();
        }
      }}
      onBlur={done}
    />
  );
}

/** The bar over selected text, placed above the selection's start. */
export function SelectionBar({ editor, services }: { editor: Editor; services: () => EditorServices }) {
  const [linking, setLinking] = useState(false);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useEffect(() => {
    const follow = () => {
      const { selection } = editor.state;
      const frame = editor.view.dom.parentElement?.parentElement;
      // Only over selected text, and kept while a web address is being typed.
      if (!(selection instanceof TextSelection) || selection.empty || !editor.isFocused || !frame) {
        if (!linking) setPlace(null);
        return;
      }
      const start = editor.view.coordsAtPos(selection.from);
      const box = frame.getBoundingClientRect();
      setPlace({ left: start.left - box.left, top: start.top - box.top });
    };
    editor.on("selectionUpdate", follow);
    editor.on("focus", follow);
    editor.on("blur", follow);
    return () => {
      editor.off("selectionUpdate", follow);
      editor.off("focus", follow);
      editor.off("blur", follow);
    };
  }, [editor, linking]);
  if (!place) return null;
  return (
    <div
      className="tamble-selection-bar"
      role="toolbar"
      aria-label="Selection"
      style={{ left: place.left, top: place.top }}
    >
      {linking ? (
        <LinkField
          editor={editor}
          done={() => {
            setLinking(false);
            setPlace(null);
          }}
        />
      ) : (
        selectionBarItems.map((item) => (
          <ToolButton
            key={item.id}
            id={item.id}
            active={item.id === "url" ? editor.isActive("link") : isActive(editor, item.id)}
            onPress={() => (item.id === "url" ? setLinking(true) : runAction(editor, item.id, services()))}
          />
        ))
      )}
    </div>
  );
}
