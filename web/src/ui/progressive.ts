// Showing a long page a piece at a time: cards rendered in chunks so the page answers between
// them, and heavy parts (an entry's editor) mounted only once they come near the screen, a few
// per task so scrolling and typing never wait behind a whole screenful of editors.
import { useEffect, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

/** How many cards a long list shows at once. */
export const kCardsPerChunk = 30;
/** How many cards it adds at a time after that, as many times as a task's budget allows. */
const kCardsPerStep = 10;
/** How long one task may spend mounting waiting parts before it yields. */
const kMountBudgetMs = 12;
/** How far outside the visible part of the page a part counts as near. */
const kNearMargin = "1200px 0px";

// Parts waiting to mount, in the order they came near.
const waiting = new Set<() => void>();
let scheduled = false;

function runWaiting(): void {
  scheduled = false;
  const started = performance.now();
  for (const wake of waiting) {
    waiting.delete(wake);
    // Rendered now rather than whenever React gets to it, so the budget counts the real work.
    flushSync(wake);
    if (performance.now() - started > kMountBudgetMs) break;
  }
  scheduleWaiting();
}

function scheduleWaiting(): void {
  if (scheduled || waiting.size === 0) return;
  scheduled = true;
  setTimeout(runWaiting, 0);
}

/** Queues `wake` to run in a later task within the mounting budget; answers a cancel. */
export function queueMount(wake: () => void): () => void {
  waiting.add(wake);
  scheduleWaiting();
  return () => void waiting.delete(wake);
}

// The nearest ancestor that scrolls: the viewport's margin does not reach past its clipping.
function scrollParent(element: Element): Element | null {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll") return parent;
  }
  return null;
}

/** Whether the part in `ref` is mounted: from the start when `eager` (or where the page cannot
 * tell what is visible), else once it comes near the screen; `wake` mounts it at once. */
export function useMountWhenNear(ref: RefObject<Element>, eager: boolean): { live: boolean; wake: () => void } {
  const [live, setLive] = useState(eager || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (live || !element) return;
    let cancel: () => void = () => undefined;
    const observer = new IntersectionObserver(
      (records) => {
        if (!records.some((record) => record.isIntersecting)) return;
        observer.disconnect();
        cancel = queueMount(() => setLive(true));
      },
      { root: scrollParent(element), rootMargin: kNearMargin },
    );
    observer.observe(element);
    return () => {
      observer.disconnect();
      cancel();
    };
  }, [live, ref]);
  return { live, wake: () => flushSync(() => setLive(true)) };
}

/** How many of `total` cards to show: a first chunk at once, then as many as a task's budget
 * allows per task until all show; once all have shown, cards added later show at once. */
export function useGrowingCount(total: number, chunk = kCardsPerChunk): number {
  const [shown, setShown] = useState(chunk);
  const [complete, setComplete] = useState(false);
  useEffect(() => {
    if (complete) return;
    if (shown >= total) {
      setComplete(true);
      return;
    }
    const timer = setTimeout(() => {
      // Small steps rendered at once until the budget is spent, so a slow machine still answers
      // between tasks and a fast one is not held back.
      const started = performance.now();
      let count = shown;
      do {
        count += kCardsPerStep;
        flushSync(() => setShown(count));
      } while (count < total && performance.now() - started < kMountBudgetMs);
    }, 0);
    return () => clearTimeout(timer);
  }, [shown, total, chunk, complete]);
  return complete ? total : Math.min(shown, total);
}
