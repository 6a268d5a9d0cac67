// The shape shared by the editor's hand-drawn node views: one element redrawn from the node.
import type { Node as PMNode } from "@tiptap/pm/model";
import type { NodeView } from "@tiptap/pm/view";

/** A view whose `show` draws the node into `dom`, called at once and on every update. */
export function drawnNodeView(
  dom: HTMLElement,
  node: PMNode,
  show: (node: PMNode) => void,
  contentDOM?: HTMLElement,
): NodeView & { current(): PMNode } {
  let current = node;
  show(current);
  return {
    dom,
    contentDOM,
    current: () => current,
    update: (updated) => {
      if (updated.type !== current.type) return false;
      current = updated;
      show(current);
      return true;
    },
  };
}
