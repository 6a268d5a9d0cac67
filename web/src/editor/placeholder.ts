// The hint shown in an empty body.
import { Extension } from "@tiptap/core";
import { Plugin } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";

export const Placeholder = Extension.create<{ text: string }>({
  name: "placeholder",
  addOptions: () => ({ text: "" }),
  addProseMirrorPlugins() {
    const text = () => this.options.text;
    return [
      new Plugin({
        props: {
          decorations: (state) => {
            const { doc } = state;
            const only = doc.childCount === 1 ? doc.firstChild : null;
            if (!text() || !only || only.type.name !== "paragraph" || only.content.size > 0) return null;
            return DecorationSet.create(doc, [
              Decoration.node(0, only.nodeSize, { class: "tamble-empty", "data-placeholder": text() }),
            ]);
          },
        },
      }),
    ];
  },
});
