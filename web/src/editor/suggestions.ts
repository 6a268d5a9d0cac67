// Typing triggers: "/" opens the slash menu, "#" suggests tags, "[[" suggests notes. People
// ("@") come with accounts, so nothing is suggested for them yet.
import type { Editor, Range } from "@tiptap/core";
import { PluginKey, type Plugin } from "@tiptap/pm/state";
import { Suggestion } from "@tiptap/suggestion";
import { canOffer, runAction, type EditorServices, type TagChoice } from "./actions";
import { slashMenu } from "./catalogue";
import { PopupMenu, caretRect, type PopupRow } from "./popup_menu";

// Letters, marks, numbers, other symbols, pictographs and emoji modifiers, joiners, "_", "/", "-".
// The joiner and the variation selector stand alone in the class on purpose.
// eslint-disable-next-line no-misleading-character-class
const kTagCharacters = /^[\p{L}\p{M}\p{N}\p{So}\p{Extended_Pictographic}\p{Emoji_Modifier}\u200D\uFE0F_/-]+$/u;

/** Whether a typed name can be a tag: tag characters only, not all of them numbers. */
export function isValidTagName(name: string): boolean {
  return kTagCharacters.test(name) && !/^\p{N}+$/u.test(name);
}

/** The rows the hashtag suggestion shows: the app's tags, and a "Create" row for a valid new name. */
export function tagRows(query: string, services: EditorServices): (PopupRow & { tag?: TagChoice })[] {
  const typed = query.toLowerCase();
  const tags = services.suggestTags?.(typed) ?? [];
  const rows: (PopupRow & { tag?: TagChoice })[] = tags.map((tag) => ({
    id: tag.id,
    label: `#${tag.name}`,
    colour: tag.color,
    tag,
  }));
  if (services.createTag && isValidTagName(typed) && !tags.some((tag) => tag.name === typed)) {
    rows.push({ id: `create:${typed}`, label: `Create #${typed}`, hint: "New tag" });
  }
  return rows;
}

interface TriggerOptions<Row extends PopupRow> {
  editor: Editor;
  key: string;
  char: string;
  label: string;
  allowSpaces?: boolean;
  allowedPrefixes: string[];
  rows(query: string): Row[];
  apply(editor: Editor, range: Range, row: Row): void;
}

function trigger<Row extends PopupRow>(options: TriggerOptions<Row>): Plugin {
  return Suggestion<Row, Row>({
    editor: options.editor,
    pluginKey: new PluginKey(options.key),
    char: options.char,
    allowSpaces: options.allowSpaces ?? false,
    allowedPrefixes: options.allowedPrefixes,
    decorationClass: "tamble-trigger",
    items: ({ query }) => options.rows(query),
    command: ({ editor, range, props }) => options.apply(editor, range, props),
    allow: ({ state, range }) => state.doc.resolve(range.from).parent.type.name !== "codeBlock",
    render: () => {
      let menu: PopupMenu | null = null;
      // Where the typed trigger stands; the caret's place when its mark is not drawn yet.
      const place = (props: { clientRect?: (() => DOMRect | null) | null; editor: Editor; range: Range }) => {
        const rect = props.clientRect?.();
        return rect && (rect.width > 0 || rect.height > 0) ? rect : caretRect(props.editor.view, props.range.from);
      };
      let dismissed = false;
      // A choice replaces what is typed by then, not the trigger alone as it stood at the start.
      let latest: { command(row: Row): void } | null = null;
      return {
        onStart: (props) => {
          dismissed = false;
          latest = props;
          menu = new PopupMenu((row) => latest?.command(row as Row), options.label);
          menu.show(props.items, place(props));
        },
        onUpdate: (props) => {
          latest = props;
          if (!dismissed) menu?.show(props.items, place(props));
        },
        onKeyDown: ({ event }) => {
          if (!menu || dismissed) return false;
          if (event.key === "Escape") {
            dismissed = true;
            menu.show([], null);
            return true;
          }
          return menu.onKeyDown(event);
        },
        onExit: () => {
          menu?.destroy();
          menu = null;
          latest = null;
        },
      };
    },
  });
}

/** The trigger plugins of an editor; `services` is read afresh each time. */
export function triggerPlugins(editor: Editor, services: () => EditorServices): Plugin[] {
  const plugins = [
    trigger({
      editor,
      key: "tambleSlash",
      char: "/",
      label: "Insert block",
      allowedPrefixes: [" "],
      rows: (query) =>
        slashMenu(query, (id) => canOffer(id, services())).map((item) => ({ id: item.id, label: item.title })),
      apply: (target, range, row) => {
        target.chain().focus().deleteRange(range).run();
        runAction(target, row.id, services());
      },
    }),
    trigger({
      editor,
      key: "tambleHashtag",
      char: "#",
      label: "Tags",
      allowedPrefixes: [" ", "(", "[", "{"],
      rows: (query) => tagRows(query, services()),
      apply: (target, range, row) => void insertTag(target, range, row, services()),
    }),
    trigger({
      editor,
      key: "tambleNoteLink",
      char: "[[",
      label: "Notes",
      allowSpaces: true,
      allowedPrefixes: [" "],
      rows: (query) =>
        (services().suggestNotes?.(query) ?? []).map((note) => ({
          id: note.id,
          label: note.title || "Untitled",
          title: note.title,
        })),
      apply: (target, range, row) => {
        target
          .chain()
          .focus()
          .insertContentAt(range, [
            { type: "noteLink", attrs: { noteId: row.id, title: row.title } },
            { type: "text", text: " " },
          ])
          .run();
      },
    }),
  ];
  return plugins;
}

async function insertTag(editor: Editor, range: Range, row: PopupRow & { tag?: TagChoice }, services: EditorServices) {
  let tag = row.tag;
  const before = editor.state.doc;
  const typed = before.textBetween(range.from, range.to);
  if (!tag && row.id.startsWith("create:")) tag = (await services.createTag?.(row.id.slice(7))) ?? undefined;
  if (!tag || editor.isDestroyed) return;
  // A person typing on while a new tag is made: the typed range still holds what was typed when
  // the text after it grew, and the caret stays where the typing is.
  const doc = editor.state.doc;
  const moved = doc !== before;
  if (moved && (range.to > doc.content.size || doc.textBetween(range.from, range.to) !== typed)) return;
  editor
    .chain()
    .focus()
    .insertContentAt(
      range,
      [
        { type: "hashtag", attrs: { tagId: tag.id, tagName: tag.name, color: tag.color ?? "" } },
        { type: "text", text: " " },
      ],
      { updateSelection: !moved },
    )
    .run();
}
