// Marks for measuring how long a keystroke takes to reach the screen: "tamble:key" when a key
// goes down, "tamble:painted" in the first animation frame after the editor's next transaction.
import { Extension } from "@tiptap/core";
import { Plugin } from "@tiptap/pm/state";

export const LatencyMarks = Extension.create({
  name: "latencyMarks",
  addProseMirrorPlugins() {
    let framePending = false;
    return [
      new Plugin({
        props: {
          handleKeyDown: () => {
            performance.mark("tamble:key");
            return false;
          },
        },
        view: () => ({
          update: (view, previous) => {
            if (framePending || view.state === previous) return;
            framePending = true;
            requestAnimationFrame(() => {
              framePending = false;
              performance.mark("tamble:painted");
            });
          },
        }),
      }),
    ];
  },
});
