// Small documents for the command tests: builders for the tree's JSON, and states whose caret
// (or selection) is marked by "|" in the text.
import { getSchema } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { EditorState, NodeSelection, TextSelection, type Plugin } from "@tiptap/pm/state";
import type { DocNode } from "../../engine/engine";
import { schemaExtensions } from "../extensions";

export const schema = getSchema(schemaExtensions());

// Empty text blocks have no content at all, as the editor writes them.
const content = (value: string): Pick<DocNode, "content"> =>
  value ? { content: [{ type: "text", text: value }] } : {};
export const p = (value = "", indent = 0): DocNode => ({ type: "paragraph", attrs: { indent }, ...content(value) });
export const h = (level: number, value: string): DocNode => ({ type: "heading", attrs: { level }, ...content(value) });
export const li = (...content: DocNode[]): DocNode => ({ type: "listItem", content });
export const ti = (checked: boolean, ...content: DocNode[]): DocNode => ({
  type: "taskItem",
  attrs: { checked, vtId: null },
  content,
});
export const ul = (indent: number, ...items: DocNode[]): DocNode => ({
  type: "bulletList",
  attrs: { indent },
  content: items,
});
export const ol = (indent: number, ...items: DocNode[]): DocNode => ({
  type: "orderedList",
  attrs: { start: 1, indent },
  content: items,
});
export const tl = (indent: number, ...items: DocNode[]): DocNode => ({
  type: "taskList",
  attrs: { indent },
  content: items,
});
export const quote = (...content: DocNode[]): DocNode => ({ type: "blockquote", content });
export const code = (value: string): DocNode => ({ type: "codeBlock", attrs: { language: null }, ...content(value) });
export const hr = (): DocNode => ({ type: "horizontalRule" });
export const img = (indent: number, src = "a.png"): DocNode => ({
  type: "image",
  attrs: { src, alt: null, title: null, storageKey: null, mediaId: null, indent, width: null, href: null },
});
export const doc = (...content: DocNode[]): DocNode => ({ type: "doc", content });

// The positions of "|" markers in the document, with the markers taken out.
function takeMarkers(tree: DocNode): { tree: DocNode; markers: number } {
  let markers = 0;
  const walk = (node: DocNode): DocNode => {
    if (node.type === "text" && node.text?.includes("|")) {
      markers += node.text.split("|").length - 1;
      return node;
    }
    return node.content ? { ...node, content: node.content.map(walk) } : node;
  };
  return { tree: walk(tree), markers };
}

function markerPositions(doc: PMNode): number[] {
  const positions: number[] = [];
  let removed = 0;
  doc.descendants((node, pos) => {
    if (!node.isText) return true;
    const value = node.text ?? "";
    for (let i = 0; i < value.length; i++) {
      if (value[i] === "|") positions.push(pos + i - removed++);
    }
    return false;
  });
  return positions;
}

function stripMarkers(tree: DocNode): DocNode {
  if (tree.type === "text") return { ...tree, text: (tree.text ?? "").split("|").join("") };
  if (!tree.content) return tree;
  const content = tree.content.map(stripMarkers).filter((node) => node.type !== "text" || node.text !== "");
  return { ...tree, content };
}

/** A state of `tree` with the caret at "|", or the text between two "|" selected, or, given
 *  `nodeAt`, the node at that top-level index selected. */
export function stateOf(tree: DocNode, options: { nodeAt?: number; plugins?: Plugin[] } = {}): EditorState {
  const { markers } = takeMarkers(tree);
  const marked = schema.nodeFromJSON(tree);
  const positions = markerPositions(marked);
  const node = schema.nodeFromJSON(stripMarkers(tree));
  let selection;
  if (options.nodeAt !== undefined) {
    let pos = 0;
    for (let i = 0; i < options.nodeAt; i++) pos += node.child(i).nodeSize;
    selection = NodeSelection.create(node, pos);
  } else if (markers > 0) {
    selection = TextSelection.create(node, positions[0], positions[markers - 1]);
  }
  return EditorState.create({ doc: node, selection, plugins: options.plugins });
}

/** The tree of a state, as the engine would keep it. */
export function treeOf(state: EditorState): DocNode {
  return state.doc.toJSON() as DocNode;
}

/** The text the caret (or selection start) is in, with "|" at the caret. */
export function caretText(state: EditorState): string {
  const { $from } = state.selection;
  const parent = $from.parent.textContent;
  return parent.slice(0, $from.parentOffset) + "|" + parent.slice($from.parentOffset);
}
