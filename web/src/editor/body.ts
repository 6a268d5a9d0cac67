// A body as the editor opens it: older plain text becomes paragraphs, and a tree is checked
// against the editor's node types before it is shown.
import type { Node as PMNode, Schema } from "@tiptap/pm/model";
import type { Body, DocNode } from "../engine/engine";
import { plainTextDoc } from "../engine/plain_text";

const kListTypes = new Set(["bulletList", "orderedList", "taskList"]);

// An indent found on a list's first paragraph belongs to the list: lists carry their own indent.
function liftListIndent(node: DocNode): DocNode {
  if (!node.content) return node;
  const content = node.content.map(liftListIndent);
  if (!kListTypes.has(node.type)) return { ...node, content };
  const firstItem = content[0];
  const firstParagraph = firstItem?.content?.[0];
  const paragraphIndent = Number(firstParagraph?.attrs?.indent) || 0;
  if (!firstItem || !firstParagraph || firstParagraph.type !== "paragraph" || paragraphIndent <= 0) {
    return { ...node, content };
  }
  const listIndent = Math.min(8, (Number(node.attrs?.indent) || 0) + paragraphIndent);
  const movedParagraph = { ...firstParagraph, attrs: { ...firstParagraph.attrs, indent: 0 } };
  const movedItem = { ...firstItem, content: [movedParagraph, ...(firstItem.content ?? []).slice(1)] };
  return { ...node, attrs: { ...node.attrs, indent: listIndent }, content: [movedItem, ...content.slice(1)] };
}

/** What opening a body gave: the document, and whether it can be edited without losing anything. */
export interface OpenedBody {
  doc: PMNode;
  /** False when the tree held something the editor cannot keep; it is then shown read-only. */
  faithful: boolean;
}

/** The editor document for a body. */
export function openBody(body: Body, schema: Schema): OpenedBody {
  const tree = typeof body === "string" ? plainTextDoc(body) : body;
  try {
    const doc = schema.nodeFromJSON(liftListIndent(tree));
    doc.check();
    return { doc, faithful: true };
  } catch {
    // A node or mark the editor does not know, or content out of place: show what text there is,
    // but never let an edit write the shortened tree over the real one.
    return { doc: schema.nodeFromJSON(plainTextDoc(textOf(tree))), faithful: false };
  }
}

function textOf(node: DocNode): string {
  if (node.type === "text") return node.text ?? "";
  if (node.type === "hardBreak") return "\n";
  const parts = (node.content ?? []).map(textOf);
  const inline = node.content?.some((child) => child.type === "text" || child.type === "hardBreak");
  return parts.join(inline ? "" : "\n");
}
