// Hashtags, note links and mentions: inline atoms that name a tag, a note or a person.
import { Node } from "@tiptap/core";
import { drawnNodeView } from "./node_view";

/** What the editor asks the app about the things inline atoms name; all optional. */
export interface InlineOptions {
  /** A tag's present name and colour, when known; else the node's own attributes show. */
  lookupTag?(tagId: string): { name: string; color?: string } | undefined;
  /** Opens a linked note. */
  openNote?(noteId: string): void;
}

const text = (fallback = "") => ({ default: fallback, rendered: false });

function safeColour(colour: unknown): string | null {
  return typeof colour === "string" && /^#[0-9a-fA-F]{6}$/.test(colour) ? colour : null;
}

export const Hashtag = Node.create<InlineOptions>({
  name: "hashtag",
  group: "inline",
  inline: true,
  atom: true,
  selectable: false,
  addOptions: () => ({}),
  addAttributes: () => ({ tagId: text(), tagName: text(), color: text() }),
  parseHTML: () => [
    {
      tag: "span[data-hashtag]",
      getAttrs: (element) => ({
        tagId: element.getAttribute("data-tag-id") ?? "",
        tagName: element.getAttribute("data-hashtag") ?? "",
        color: element.getAttribute("data-color") ?? "",
      }),
    },
  ],
  renderHTML: ({ node }) => {
    const colour = safeColour(node.attrs.color);
    return [
      "span",
      {
        class: "tamble-hashtag",
        "data-hashtag": node.attrs.tagName,
        "data-tag-id": node.attrs.tagId,
        "data-color": node.attrs.color,
        style: colour ? `--tag-color: ${colour}` : undefined,
      },
      `#${node.attrs.tagName}`,
    ];
  },
  renderText: ({ node }) => `#${node.attrs.tagName}`,
  addNodeView() {
    // A tag shows its present name and colour when the app knows it, else the node's own.
    return ({ node }) => {
      const chip = document.createElement("span");
      chip.className = "tamble-hashtag";
      chip.contentEditable = "false";
      return drawnNodeView(chip, node, (current) => {
        const known = current.attrs.tagId ? this.options.lookupTag?.(current.attrs.tagId) : undefined;
        chip.textContent = `#${known?.name ?? current.attrs.tagName}`;
        chip.setAttribute("data-hashtag", current.attrs.tagName);
        const colour = safeColour(known?.color ?? current.attrs.color);
        if (colour) chip.style.setProperty("--tag-color", colour);
        else chip.style.removeProperty("--tag-color");
      });
    };
  },
});

export const NoteLink = Node.create<InlineOptions>({
  name: "noteLink",
  group: "inline",
  inline: true,
  atom: true,
  selectable: false,
  addOptions: () => ({}),
  // `anchor`: the heading or block the link points into, after `#` in the file.
  addAttributes: () => ({ noteId: text(), title: text(), anchor: text() }),
  parseHTML: () => [
    {
      tag: "span[data-note-link]",
      getAttrs: (element) => ({
        noteId: element.getAttribute("data-note-id") ?? "",
        title: element.getAttribute("data-note-link") ?? "",
      }),
    },
  ],
  renderHTML: ({ node }) => [
    "span",
    {
      class: node.attrs.noteId ? "tamble-note-link" : "tamble-note-link tamble-note-link-missing",
      "data-note-link": node.attrs.title,
      "data-note-id": node.attrs.noteId,
    },
    node.attrs.title,
  ],
  renderText: ({ node }) => `[[${node.attrs.title}]]`,
  addNodeView() {
    return ({ node }) => {
      const link = document.createElement("span");
      link.contentEditable = "false";
      const view = drawnNodeView(link, node, (current) => {
        link.textContent = current.attrs.title;
        link.className = current.attrs.noteId ? "tamble-note-link" : "tamble-note-link tamble-note-link-missing";
        link.setAttribute("data-note-link", current.attrs.title);
      });
      link.addEventListener("click", (event) => {
        const noteId = view.current().attrs.noteId;
        if (!noteId || !this.options.openNote) return;
        event.preventDefault();
        this.options.openNote(noteId);
      });
      return view;
    };
  },
});

export const UserMention = Node.create({
  name: "userMention",
  group: "inline",
  inline: true,
  atom: true,
  selectable: false,
  addAttributes: () => ({ userId: text(), name: text() }),
  parseHTML: () => [
    {
      tag: "span[data-user-id]",
      getAttrs: (element) => ({
        userId: element.getAttribute("data-user-id") ?? "",
        name: element.getAttribute("data-mention") ?? "",
      }),
    },
  ],
  renderHTML: ({ node }) => [
    "span",
    { class: "tamble-mention", "data-user-id": node.attrs.userId, "data-mention": node.attrs.name },
    `@${node.attrs.name}`,
  ],
  renderText: ({ node }) => `@${node.attrs.name}`,
});
