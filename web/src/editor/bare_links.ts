// Web addresses written as plain text show as links. The file keeps them as the text they are (the
// note's Markdown has no link there); the editor only draws them so, and Ctrl or Cmd with a click
// opens any followable link, these and link marks alike. Only the text blocks an edit touched are
// looked at again, so typing in a long note stays as cheap as in a short one.
import { Extension } from "@tiptap/core";
import type { Node as PMNode } from "@tiptap/pm/model";
import { Plugin, PluginKey, type Transaction } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { isSafeHref } from "./marks";

const kAddress = /\b(?:https?:\/\/|www\.)[^\s<>"'`]+/gi;
// Punctuation that ends a sentence rather than the address.
const kTrailing = /[.,;:!?*_~'"]+$/;

function hasHost(href: string): boolean {
  try {
    return /[a-z0-9]/i.test(new URL(href).hostname);
  } catch {
    return false;
  }
}

/** The web addresses in plain text, each as where it starts and ends in `text` and its href. */
export function bareAddresses(text: string): { from: number; to: number; href: string }[] {
  const found: { from: number; to: number; href: string }[] = [];
  for (const match of text.matchAll(kAddress)) {
    let address = match[0].replace(kTrailing, "");
    // A closing bracket belongs to the address only when the address opened one.
    while (address.endsWith(")") && (address.match(/\(/g)?.length ?? 0) < (address.match(/\)/g)?.length ?? 0)) {
      address = address.slice(0, -1).replace(kTrailing, "");
    }
    const href = /^www\./i.test(address) ? `https://${address}` : address;
    if (hasHost(href)) found.push({ from: match.index, to: match.index + address.length, href });
  }
  return found;
}

// Text that is already a link, or code, is left as it is.
function linkable(node: PMNode): boolean {
  return node.isText && !node.marks.some((mark) => mark.type.name === "link" || mark.type.name === "code");
}

// The decorations of one text block starting at `pos`: runs of linkable text taken together, so
// that an address split over differently marked runs is still found whole.
function blockDecorations(block: PMNode, pos: number): Decoration[] {
  const decorations: Decoration[] = [];
  let run = "";
  let runStart = 0;
  const flush = () => {
    for (const { from, to, href } of bareAddresses(run)) {
      decorations.push(
        Decoration.inline(runStart + from, runStart + to, {
          nodeName: "a",
          href,
          class: "tamble-bare-link",
          title: `${href} — Ctrl+click to open`,
          rel: "noopener noreferrer nofollow",
        }),
      );
    }
    run = "";
  };
  block.forEach((child, offset) => {
    const at = pos + 1 + offset;
    if (linkable(child)) {
      if (run === "") runStart = at;
      run += child.text ?? "";
    } else {
      flush();
    }
  });
  flush();
  return decorations;
}

function allDecorations(doc: PMNode): DecorationSet {
  const decorations: Decoration[] = [];
  doc.descendants((node, pos) => {
    if (!node.isTextblock) return true;
    if (node.type.name !== "codeBlock") decorations.push(...blockDecorations(node, pos));
    return false;
  });
  return DecorationSet.create(doc, decorations);
}

// The old decorations moved with the edit, those of the text blocks it touched made again.
function mapped(set: DecorationSet, tr: Transaction): DecorationSet {
  let next = set.map(tr.mapping, tr.doc);
  const touched: { from: number; to: number }[] = [];
  tr.mapping.maps.forEach((map, index) => {
    map.forEach((_oldStart, _oldEnd, newStart, newEnd) => {
      const rest = tr.mapping.slice(index + 1);
      touched.push({ from: rest.map(newStart, -1), to: rest.map(newEnd, 1) });
    });
  });
  for (const { from, to } of touched) {
    const size = tr.doc.content.size;
    tr.doc.nodesBetween(Math.max(0, Math.min(from, size)), Math.max(0, Math.min(to, size)), (node, pos) => {
      if (!node.isTextblock) return true;
      next = next.remove(next.find(pos, pos + node.nodeSize));
      if (node.type.name !== "codeBlock") next = next.add(tr.doc, blockDecorations(node, pos));
      return false;
    });
  }
  return next;
}

export const bareLinksKey = new PluginKey<DecorationSet>("bareLinks");

export const BareLinks = Extension.create({
  name: "bareLinks",
  addProseMirrorPlugins: () => [
    new Plugin<DecorationSet>({
      key: bareLinksKey,
      state: {
        init: (_config, state) => allDecorations(state.doc),
        apply: (tr, set) => (tr.docChanged ? mapped(set, tr) : set),
      },
      props: {
        decorations: (state) => bareLinksKey.getState(state),
        handleDOMEvents: {
          // The click itself, not the editor's click handling, which a plain text click may skip.
          click: (_view, event) => {
            if (!(event.ctrlKey || event.metaKey) || !(event.target instanceof Element)) return false;
            const href = event.target.closest("a[href]")?.getAttribute("href");
            if (!isSafeHref(href) || !/^(?:https?|mailto):/i.test(href)) return false;
            event.preventDefault();
            window.open(href, "_blank", "noopener");
            return true;
          },
        },
      },
    }),
  ],
});
