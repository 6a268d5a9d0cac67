// Pictures and cards: the blocks of a body that stand for a file.
import { Node } from "@tiptap/core";
import { indentStyle } from "./indent_style";
import { drawnNodeView } from "./node_view";

/** What the editor needs from the app to show files: both optional. */
export interface MediaOptions {
  /** The address a picture is shown from (its `src` is a vault path or an outside address). */
  resolveSrc?(attrs: { src: string | null; mediaId: string | null; storageKey: string | null }): string | null;
  /** The name of a card's file, when the app knows it. */
  mediaName?(mediaId: string): string | undefined;
}

/** The card kinds and the word shown for each. */
export const cardKinds = { drawing: "Drawing", sheet: "Sheet", pdf: "PDF", file: "File" } as const;
export type CardKind = keyof typeof cardKinds;

// Outside addresses the page may load a picture from by itself; anything else needs the app.
function directSrc(src: string | null): string | null {
  if (!src) return null;
  return /^(https?:|data:image\/|blob:|asset:)/i.test(src) ? src : null;
}

const nullable = { default: null, rendered: false };

export const Image = Node.create<MediaOptions>({
  name: "image",
  group: "block",
  atom: true,
  draggable: true,
  addOptions: () => ({}),
  addAttributes: () => ({
    src: nullable,
    alt: nullable,
    title: nullable,
    storageKey: nullable,
    mediaId: nullable,
    indent: { default: 0, rendered: false },
    width: nullable,
    /** The address of a link around the picture (a badge), kept so the file keeps it. */
    href: nullable,
  }),
  parseHTML: () => [
    {
      tag: "img[src]",
      getAttrs: (element) => ({
        src: element.getAttribute("src"),
        alt: element.getAttribute("alt"),
        title: element.getAttribute("title"),
      }),
    },
  ],
  renderHTML: ({ node }) => {
    const attrs: Record<string, string> = {};
    const src = directSrc(node.attrs.src);
    if (src) attrs.src = src;
    if (node.attrs.alt) attrs.alt = String(node.attrs.alt);
    if (node.attrs.title) attrs.title = String(node.attrs.title);
    return ["img", attrs];
  },
  addNodeView() {
    return ({ node }) => {
      const figure = document.createElement("div");
      figure.className = "tamble-picture";
      const img = document.createElement("img");
      figure.append(img);
      return drawnNodeView(figure, node, (current) => {
        const { src, mediaId, storageKey, alt, title, indent, width, href } = current.attrs;
        const shown = this.options.resolveSrc?.({ src, mediaId, storageKey }) ?? directSrc(src);
        if (shown) img.src = shown;
        else img.removeAttribute("src");
        img.alt = alt ?? "";
        if (title) img.title = String(title);
        else img.removeAttribute("title");
        figure.setAttribute("style", indentStyle(indent, "padding-left"));
        img.style.width = typeof width === "number" && width > 0 ? `${width}px` : "";
        // A linked picture says where it leads; links are followed only from their text.
        if (href) figure.title = String(href);
        else figure.removeAttribute("title");
      });
    };
  },
});

function cardNode(kind: CardKind, extraAttributes: Record<string, typeof nullable>) {
  return Node.create<MediaOptions>({
    name: kind,
    group: "block",
    atom: true,
    draggable: true,
    addOptions: () => ({}),
    addAttributes: () => ({ mediaId: nullable, ...extraAttributes }),
    parseHTML: () => [{ tag: `div[data-card="${kind}"]` }],
    renderHTML: ({ node }) => [
      "div",
      { "data-card": kind, "data-media-id": node.attrs.mediaId ?? "" },
      cardKinds[kind],
    ],
    addNodeView() {
      return ({ node }) => {
        const card = document.createElement("div");
        card.className = `tamble-card tamble-card-${kind}`;
        card.setAttribute("data-card", kind);
        card.contentEditable = "false";
        const badge = document.createElement("span");
        badge.className = "tamble-card-kind";
        badge.textContent = cardKinds[kind];
        const name = document.createElement("span");
        name.className = "tamble-card-name";
        card.append(badge, name);
        return drawnNodeView(card, node, (current) => {
          const mediaId: string | null = current.attrs.mediaId;
          const known = mediaId ? this.options.mediaName?.(mediaId) : undefined;
          name.textContent = known ?? (mediaId ? "Unnamed file" : "Not saved yet");
          if (kind === "pdf" && typeof current.attrs.pageCount === "number") {
            badge.textContent = `${cardKinds.pdf} · ${current.attrs.pageCount} ${current.attrs.pageCount === 1 ? "page" : "pages"}`;
          }
        });
      };
    },
  });
}

export const cardNodes = [
  cardNode("drawing", { drawingData: nullable }),
  cardNode("sheet", {}),
  cardNode("pdf", { pageCount: nullable }),
  cardNode("file", {}),
];
