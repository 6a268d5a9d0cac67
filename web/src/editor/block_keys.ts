// The block behaviours as the editor runs them: shortcuts, typing shortcuts for blocks, folds,
// the typing triggers and the block menu.
import { Extension, nodeInputRule, textblockTypeInputRule, wrappingInputRule, type Editor } from "@tiptap/core";
import { liftListItem, splitListItem } from "@tiptap/pm/schema-list";
import { Plugin, PluginKey, Selection, type EditorState } from "@tiptap/pm/state";
import type { EditorServices } from "./actions";
import { changesOnlyText, foldAtCaret, foldPlugin, unfoldAtCaret, type Command } from "./commands/fold";
import { enterInIndented, indentBlock, outdentBlock } from "./commands/indent";
import { moveBlock } from "./commands/move";
import { toggleKind, turnInto, type BlockKindId } from "./commands/turn_into";
import { kItemTypes, kListTypes } from "./commands/units";
import { foldViewPlugin } from "./fold_view";
import { triggerPlugins } from "./suggestions";

export interface BlockOptions {
  services: () => EditorServices;
  /** Hears every change of the folded units. */
  onFoldsChanged?(state: EditorState): void;
  /** Opens the block menu for the block at the caret. */
  openBlockMenu?(editor: Editor): void;
}

/** Lists carry their own indent: one found on a list's first paragraph moves up to the list. */
function listIndentPlugin(): Plugin {
  return new Plugin({
    key: new PluginKey("tambleListIndent"),
    appendTransaction: (transactions, _old, state) => {
      if (transactions.every((tr) => !tr.docChanged || changesOnlyText(tr))) return null;
      const tr = state.tr;
      state.doc.descendants((node, pos) => {
        if (node.isTextblock) return false;
        if (!kListTypes.has(node.type.name)) return true;
        const paragraph = node.firstChild?.firstChild;
        const indent = Number(paragraph?.attrs.indent) || 0;
        if (paragraph?.type.name === "paragraph" && indent > 0) {
          tr.setNodeMarkup(pos, undefined, {
            ...node.attrs,
            indent: Math.min(8, (Number(node.attrs.indent) || 0) + indent),
          });
          tr.setNodeMarkup(pos + 2, undefined, { ...paragraph.attrs, indent: 0 });
        }
        return true;
      });
      return tr.docChanged ? tr : null;
    },
  });
}

// Enter splits a list item; the new item starts unchecked and without the old one's key.
const splitItem: Command = (state, dispatch) => {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    const type = $from.node(depth).type;
    if (!kItemTypes.has(type.name)) continue;
    const fresh = type.name === "taskItem" ? { checked: false, vtId: null } : undefined;
    return splitListItem(type, fresh)(state, dispatch);
  }
  return false;
};

// Backspace in an item holding nothing but an empty line removes the item (and a list it leaves
// empty), as in any editor; the caret goes to the end of the text before it. The document's only
// block is left to the next rule, which takes it out of its list.
const removeEmptyItem: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.depth < 3 || $from.parent.content.size > 0) return false;
  const itemDepth = $from.depth - 1;
  const item = $from.node(itemDepth);
  if (!kItemTypes.has(item.type.name) || item.childCount !== 1) return false;
  const list = $from.node(itemDepth - 1);
  const whole = list.childCount === 1;
  const from = whole ? $from.before(itemDepth - 1) : $from.before(itemDepth);
  const to = whole ? $from.after(itemDepth - 1) : $from.after(itemDepth);
  if (from === 0 && to === state.doc.content.size) return false;
  if (dispatch) {
    const tr = state.tr.delete(from, to);
    tr.setSelection(Selection.near(tr.doc.resolve(Math.min(from, tr.doc.content.size)), -1));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

// Backspace at the very start of a list item's first line takes the item out of its list.
const liftItemAtStart: Command = (state, dispatch) => {
  const { $from, empty } = state.selection;
  if (!empty || $from.parentOffset > 0 || $from.depth < 2) return false;
  const item = $from.node($from.depth - 1);
  if (!kItemTypes.has(item.type.name) || $from.index($from.depth - 1) !== 0) return false;
  return liftListItem(item.type)(state, dispatch);
};

export const BlockBehaviours = Extension.create<BlockOptions>({
  name: "blockBehaviours",
  // Before the default keys: Enter, Tab and Backspace in lists and indented text are ours first.
  priority: 1000,
  addOptions: () => ({ services: () => ({}) }),

  addProseMirrorPlugins() {
    return [
      foldPlugin(this.options.onFoldsChanged),
      foldViewPlugin(),
      listIndentPlugin(),
      ...triggerPlugins(this.editor, this.options.services),
    ];
  },

  addKeyboardShortcuts() {
    const run = (command: Command) => () => command(this.editor.state, this.editor.view.dispatch);
    const turn = (kind: BlockKindId) => () => {
      // Choosing the current kind again does nothing, and the key is still the editor's.
      turnInto(kind)(this.editor.state, this.editor.view.dispatch);
      return true;
    };
    return {
      Tab: run(indentBlock),
      "Shift-Tab": run(outdentBlock),
      Enter: () => run(enterInIndented)() || run(splitItem)(),
      Backspace: () => run(removeEmptyItem)() || run(liftItemAtStart)(),
      "Mod-ArrowUp": () => (run(foldAtCaret)(), true),
      "Mod-ArrowDown": () => (run(unfoldAtCaret)(), true),
      "Alt-ArrowUp": () => (run(moveBlock("up"))(), true),
      "Alt-ArrowDown": () => (run(moveBlock("down"))(), true),
      "Mod-Alt-0": turn("paragraph"),
      ...Object.fromEntries(
        [1, 2, 3, 4, 5, 6].map((level) => [`Mod-Alt-${level}`, turn(`heading${level}` as BlockKindId)]),
      ),
      "Mod-Shift-8": turn("bulletList"),
      "Mod-Shift-7": turn("orderedList"),
      "Mod-l": run(toggleKind("taskList")),
      "Mod-Shift-b": turn("blockquote"),
      "Mod-Alt-c": turn("codeBlock"),
      "Mod-/": () => {
        this.options.openBlockMenu?.(this.editor);
        return true;
      },
    };
  },

  addInputRules() {
    const { nodes } = this.editor.schema;
    return [
      textblockTypeInputRule({
        find: /^(#{1,6})\s$/,
        type: nodes.heading,
        getAttributes: (match) => ({ level: match[1].length }),
      }),
      wrappingInputRule({ find: /^\s*([-+*])\s$/, type: nodes.bulletList }),
      wrappingInputRule({
        find: /^(\d+)\.\s$/,
        type: nodes.orderedList,
        getAttributes: (match) => ({ start: Number(match[1]) }),
        joinPredicate: (match, node) => node.childCount + node.attrs.start === Number(match[1]),
      }),
      wrappingInputRule({ find: /^\s*\[( |x|X)?\]\s$/, type: nodes.taskList }),
      wrappingInputRule({ find: /^\s*>\s$/, type: nodes.blockquote }),
      textblockTypeInputRule({
        find: /^```([a-z0-9+#-]+)?[\s\n]$/,
        type: nodes.codeBlock,
        getAttributes: (match) => ({ language: match[1] ?? null }),
      }),
      nodeInputRule({ find: /^(?:---|—-|___\s|\*\*\*\s)$/, type: nodes.horizontalRule }),
    ];
  },
});
