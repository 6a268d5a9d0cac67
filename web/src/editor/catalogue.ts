// The editor's catalogues: the slash menu's blocks with their search aliases, and the toolbar's
// items with the person's arrangement of them.

/** One block the slash menu offers. */
export interface SlashItem {
  id: string;
  title: string;
  aliases: string[];
}

/** Every slash item, in menu order; which ones a given editor offers depends on what it can do. */
export const slashItems: SlashItem[] = [
  { id: "taskList", title: "Checklist", aliases: ["todo", "task", "checkbox", "checks"] },
  { id: "bulletList", title: "Bulleted list", aliases: ["bullets", "unordered"] },
  { id: "orderedList", title: "Numbered list", aliases: ["numbers", "ordered"] },
  ...[1, 2, 3, 4, 5, 6].map((level) => ({ id: `heading${level}`, title: `Heading ${level}`, aliases: [`h${level}`] })),
  { id: "noteLink", title: "Link to notebook", aliases: ["note", "[["] },
  { id: "blockquote", title: "Quote", aliases: ["blockquote"] },
  { id: "codeBlock", title: "Code block", aliases: ["snippet"] },
  { id: "divider", title: "Divider", aliases: ["horizontal rule", "hr", "rule", "line", "separator"] },
  { id: "drawing", title: "Drawing", aliases: ["draw", "sketch", "canvas"] },
  { id: "image", title: "Image", aliases: ["picture", "photo"] },
  { id: "camera", title: "Camera", aliases: ["photo", "take"] },
  { id: "scan", title: "Scan document", aliases: ["pdf"] },
  { id: "sheet", title: "Sheet", aliases: ["table", "spreadsheet", "grid"] },
  { id: "mermaid", title: "Diagram", aliases: ["mermaid", "flowchart", "chart"] },
];

/** Whether an item matches the typed query: its title holds it, or an alias starts with it. */
export function slashItemMatches(item: SlashItem, query: string): boolean {
  const typed = query.toLowerCase();
  return item.title.toLowerCase().includes(typed) || item.aliases.some((alias) => alias.startsWith(typed));
}

/** The items offered for a query, given which ids this editor can offer. */
export function slashMenu(query: string, offered: (id: string) => boolean): SlashItem[] {
  return slashItems.filter((item) => offered(item.id) && slashItemMatches(item, query));
}

/** One toolbar item. */
export interface ToolbarItem {
  id: string;
  label: string;
}

/** The toolbar's items in their default order. */
export const toolbarItems: ToolbarItem[] = [
  { id: "undo", label: "Undo" },
  { id: "redo", label: "Redo" },
  { id: "indent", label: "Indent" },
  { id: "outdent", label: "Outdent" },
  { id: "drag", label: "Drag to move" },
  { id: "move-up", label: "Move up" },
  { id: "move-down", label: "Move down" },
  { id: "task", label: "Checklist" },
  { id: "bullet", label: "Bulleted list" },
  { id: "numbered", label: "Numbered list" },
  { id: "fold", label: "Fold" },
  { id: "unfold", label: "Unfold" },
  { id: "bold", label: "Bold" },
  { id: "italic", label: "Italic" },
  { id: "heading", label: "Heading" },
  { id: "strike", label: "Strikethrough" },
  { id: "highlight", label: "Highlight" },
  { id: "link", label: "Link to notebook" },
  { id: "tag", label: "Tag" },
  { id: "mention", label: "Mention" },
  { id: "quote", label: "Quote" },
  { id: "code", label: "Code block" },
  { id: "divider", label: "Divider" },
  { id: "drawing", label: "Drawing" },
  { id: "image", label: "Image" },
  { id: "camera", label: "Camera" },
  { id: "scan", label: "Scan document" },
  { id: "sheet", label: "Sheet" },
  { id: "diagram", label: "Diagram" },
];

/** The items the selection bar offers while text is selected. */
export const selectionBarItems: ToolbarItem[] = [
  { id: "bold", label: "Bold" },
  { id: "italic", label: "Italic" },
  { id: "strike", label: "Strikethrough" },
  { id: "highlight", label: "Highlight" },
  { id: "url", label: "Link" },
  { id: "move-up", label: "Move up" },
  { id: "move-down", label: "Move down" },
];

/** The person's arrangement, as kept in their preferences. */
export interface ToolbarArrangement {
  order?: string[];
  hidden?: string[];
}

/** The full order: items named in `order` first in that order, then every other item in the
 *  default order; `drag` only on phones. */
export function toolbarOrder(arrangement: ToolbarArrangement, phone: boolean): string[] {
  const known = new Set(toolbarItems.map((item) => item.id));
  const named = [...new Set(arrangement.order ?? [])].filter((id) => known.has(id));
  const rest = toolbarItems.map((item) => item.id).filter((id) => !named.includes(id));
  return [...named, ...rest].filter((id) => phone || id !== "drag");
}

/** The items shown: the full order without hidden items. */
export function visibleToolbar(arrangement: ToolbarArrangement, phone: boolean): string[] {
  const hidden = new Set(arrangement.hidden ?? []);
  return toolbarOrder(arrangement, phone).filter((id) => !hidden.has(id));
}

/** The new `order` after the visible item `moving` is put in the place of the visible item
 *  `target`; off phones, `drag` keeps its place in the full order. */
export function moveToolbarItem(
  arrangement: ToolbarArrangement,
  moving: string,
  target: string,
  phone: boolean,
): string[] {
  const full = toolbarOrder(arrangement, true);
  const hidden = new Set(arrangement.hidden ?? []);
  const visible = full.filter((id) => !hidden.has(id) && (phone || id !== "drag"));
  const from = visible.indexOf(moving);
  const to = visible.indexOf(target);
  if (from < 0 || to < 0 || from === to) return full;
  const reordered = [...visible];
  reordered.splice(from, 1);
  reordered.splice(to, 0, moving);
  // The visible items take their new order in the slots visible items held; the others stay.
  let next = 0;
  return full.map((id) => (hidden.has(id) || (!phone && id === "drag") ? id : reordered[next++]));
}
