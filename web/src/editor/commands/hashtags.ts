// Hashtags in an open body following their tag: a merged tag's hashtags name the tag it went
// into, a renamed or recoloured tag's show its new name and colour, and a deleted tag's turn back
// into plain text. None of these is the person's own edit, so none enters the undo history.
import type { Mark } from "@tiptap/pm/model";
import type { EditorState, Transaction } from "@tiptap/pm/state";

/** A tag as hashtags name it. */
export interface TagName {
  id: string;
  name: string;
  color: string;
}

/** Makes every hashtag of tag `fromId` name `to` instead (`to.id` may be the same tag, renamed
 *  or recoloured); null when the body has none. */
export function repointHashtags(state: EditorState, fromId: string, to: TagName): Transaction | null {
  const tr = state.tr;
  state.doc.descendants((node, pos) => {
    if (node.type.name !== "hashtag" || node.attrs.tagId !== fromId) return true;
    tr.setNodeMarkup(pos, undefined, { tagId: to.id, tagName: to.name, color: to.color });
    return false;
  });
  return tr.docChanged ? tr.setMeta("addToHistory", false) : null;
}

/** Turns every hashtag of a deleted tag into plain text holding the tag's name (without "#"),
 *  with the hashtag's marks; text beside it with the same marks joins it. Null when none. */
export function unwriteHashtags(state: EditorState, tagId: string, name: string): Transaction | null {
  const found: { pos: number; size: number; marks: readonly Mark[] }[] = [];
  state.doc.descendants((node, pos) => {
    if (node.type.name === "hashtag" && node.attrs.tagId === tagId)
      found.push({ pos, size: node.nodeSize, marks: node.marks });
    return true;
  });
  if (found.length === 0) return null;
  const tr = state.tr;
  // From the end, so that earlier positions stay where they were.
  for (const { pos, size, marks } of found.reverse()) {
    tr.replaceWith(pos, pos + size, name ? state.schema.text(name, marks) : []);
  }
  return tr.setMeta("addToHistory", false);
}
