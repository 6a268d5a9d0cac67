// Showing a long page a piece at a time: cards rendered in chunks so the page answers between
// them, and heavy parts (an entry's editor, its date fields) mounted only once they come near the
// screen and the list has all its cards, a few per task so scrolling and typing never wait behind
// a whole screenful of editors.
import { useEffect, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

/** How many cards a long list shows at once. */
export const kCardsPerChunk = 12;
/** How many cards it adds at a time after that, as many times as a task's budget allows. */
const kCardsPerStep = 25;
/** How long one task may spend adding cards or mounting waiting parts before it yields. */
const kMountBudgetMs = 24;
/** How far outside the visible part of the page a part counts as near. */
const kNearMargin = "1200px 0px";

// Parts waiting to mount, in the order they came near.
const waiting = new Set<() => void>();
let scheduled = false;
// Lists still adding their cards. Waiting parts mount once none is: each editor made meanwhile
// makes the page lay out the cards added since the last one, and a part pressed mounts at once.
let growingLists = 0;

function runWaiting(): void {
  scheduled = false;
  if (growingLists > 0) return;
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

// For elements already looked at, the nearest scrolling element at or above them. The cards of a
// list share their ancestors, so only the first card asks for styles: asking the style of every
// ancestor for each card made the page work its styles out anew each time, a thousand times for a
// note of a thousand entries.
const scrollParents = new WeakMap<Element, Element | null>();

// The nearest ancestor that scrolls: the viewport's margin does not reach past its clipping.
function scrollParent(element: Element): Element | null {
  // A new card's own wrappers never scroll: an ancestor looked at before answers without styles.
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const known = scrollParents.get(parent);
    if (known !== undefined) return known;
  }
  const passed: Element[] = [];
  let found: Element | null = null;
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    passed.push(parent);
    const { overflowY } = getComputedStyle(parent);
    if (overflowY === "auto" || overflowY === "scroll") {
      found = parent;
      break;
    }
  }
  for (const parent of passed) scrollParents.set(parent, found);
  return found;
}

// One watcher per scrolling element for every part waiting under it, rather than a watcher per
// card: a note of a thousand entries had a thousand, each worked out on every frame.
type NearWatcher = { observer: IntersectionObserver; waiting: Map<Element, () => void> };
const nearWatchers = new Map<Element | null, NearWatcher>();

function stopWatchingNear(root: Element | null, watcher: NearWatcher, target: Element): void {
  if (!watcher.waiting.delete(target)) return;
  watcher.observer.unobserve(target);
  if (watcher.waiting.size === 0 && nearWatchers.get(root) === watcher) {
    watcher.observer.disconnect();
    nearWatchers.delete(root);
  }
}

/** Calls `onNear` once, when `element` comes near the screen; answers a cancel. */
function watchNear(element: Element, onNear: () => void): () => void {
  const root = scrollParent(element);
  let watcher = nearWatchers.get(root);
  if (!watcher) {
    const waiting = new Map<Element, () => void>();
    const made: NearWatcher = {
      waiting,
      observer: new IntersectionObserver(
        (records) => {
          for (const record of records) {
            const call = waiting.get(record.target);
            if (!record.isIntersecting || !call) continue;
            stopWatchingNear(root, made, record.target);
            call();
          }
        },
        { root, rootMargin: kNearMargin },
      ),
    };
    watcher = made;
    nearWatchers.set(root, watcher);
  }
  watcher.waiting.set(element, onNear);
  watcher.observer.observe(element);
  const watching = watcher;
  return () => stopWatchingNear(root, watching, element);
}

// One watcher per scrolling element marks whether each card it watches is near the screen.
const nearMarkers = new Map<Element | null, { observer: IntersectionObserver; count: number }>();

/** Marks the element in `ref` with `data-near` while it is near the screen. A long list's cards
 * skip their layout and painting while far (see `.entry` in the style sheet); near ones are
 * whole, so the menus and dialogs they open are never clipped to them. */
export function useNearMark(ref: RefObject<Element>): void {
  useEffect(() => {
    const element = ref.current;
    if (!element || typeof IntersectionObserver === "undefined") return;
    const root = scrollParent(element);
    let marker = nearMarkers.get(root);
    if (!marker) {
      const observer = new IntersectionObserver(
        (records) => {
          for (const record of records) record.target.toggleAttribute("data-near", record.isIntersecting);
        },
        { root, rootMargin: kNearMargin },
      );
      marker = { observer, count: 0 };
      nearMarkers.set(root, marker);
    }
    marker.count += 1;
    marker.observer.observe(element);
    const watching = marker;
    return () => {
      watching.observer.unobserve(element);
      watching.count -= 1;
      if (watching.count === 0 && nearMarkers.get(root) === watching) {
        watching.observer.disconnect();
        nearMarkers.delete(root);
      }
    };
  }, [ref]);
}

/** Whether the part in `ref` is mounted: from the start when `eager` (or where the page cannot
 * tell what is visible), else once it comes near the screen; `wake` mounts it at once. */
export function useMountWhenNear(ref: RefObject<Element>, eager: boolean): { live: boolean; wake: () => void } {
  const [live, setLive] = useState(eager || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    const element = ref.current;
    if (live || !element) return;
    let cancel: () => void = () => undefined;
    const stopWatching = watchNear(element, () => {
      cancel = queueMount(() => setLive(true));
    });
    return () => {
      stopWatching();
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
  const growing = !complete && shown < total;
  useEffect(() => {
    if (!growing) return;
    growingLists += 1;
    return () => {
      growingLists -= 1;
      scheduleWaiting();
    };
  }, [growing]);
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
