// Mounts a calendar view over an engine in memory, for the calendar's tests.
import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { MemoryEngine } from "../app/memory_engine";
import { PageStore } from "../app/store";

export interface MountedCalendar {
  store: PageStore;
  host: HTMLDivElement;
  root: Root;
  $: (testId: string) => HTMLElement | null;
}

/** Starts a store over `engine`, shows the calendar and renders what `view` makes of the store. */
export async function mountCalendar(
  engine: MemoryEngine,
  view: (store: PageStore) => ReactElement,
): Promise<MountedCalendar> {
  const store = new PageStore(engine);
  await act(async () => store.start());
  const host = document.createElement("div");
  document.body.append(host);
  const root = createRoot(host);
  await act(async () => store.showCalendar());
  await act(async () => root.render(view(store)));
  return { store, host, root, $: (testId) => host.querySelector(`[data-testid="${testId}"]`) };
}

/**
 * A drag event as the browser sends it, with the clientY and Alt key given and a DataTransfer over
 * `data`, which the events of one drag share.
 */
export function dragEvent(type: string, data: Map<string, string>, clientY = 0, altKey = false): Event {
  const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientY, altKey });
  Object.defineProperty(event, "dataTransfer", {
    value: {
      setData: (kind: string, value: string) => data.set(kind, value),
      getData: (kind: string) => data.get(kind) ?? "",
      get types() {
        return [...data.keys()];
      },
      dropEffect: "none",
      effectAllowed: "all",
    },
  });
  return event;
}
