// The page's side of closing and of coming and going: flushes that must run before the host
// closes, and handlers for the page being hidden and shown again.
import { invoke, listen } from "./bridge";

type Flush = () => Promise<unknown> | unknown;

interface ClosingRegistry {
  subscribers: Set<Flush>;
  installed: boolean;
}

/** How long the page waits for its flushes before telling the host to go anyway. */
export const kPageCeilingMs = 1800;

const kRegistryKey = "__tambleClosing";

// One registry per page, on the global object, so every part of the page that loads this
// module shares it even when bundled twice.
function registry(): ClosingRegistry {
  const holder = globalThis as unknown as Record<string, ClosingRegistry | undefined>;
  holder[kRegistryKey] ??= { subscribers: new Set(), installed: false };
  return holder[kRegistryKey]!;
}

function now(): number {
  return typeof performance !== "undefined" ? performance.now() : Date.now();
}

/** Runs every registered flush at once, waits for all to settle or the ceiling, then `close_now`. */
export async function runClosing(): Promise<void> {
  const flushes = [...registry().subscribers];
  const started = now();
  console.warn(`[closing] received; ${flushes.length} subscriber(s)`);
  const settled = Promise.allSettled(flushes.map((flush) => new Promise((resolve) => resolve(flush()))));
  let timer: ReturnType<typeof setTimeout> | undefined;
  const ceiling = new Promise<"timeout">((resolve) => {
    timer = setTimeout(() => resolve("timeout"), kPageCeilingMs);
  });
  const outcome = await Promise.race([settled.then(() => "settled" as const), ceiling]);
  clearTimeout(timer);
  const elapsed = Math.round(now() - started);
  if (outcome === "settled") {
    console.warn(`[closing] flushed and drained in ${elapsed} ms; close_now`);
  } else {
    console.warn(`[closing] TIMED OUT in ${elapsed} ms; close_now`);
  }
  try {
    await invoke("close_now");
  } catch (error) {
    console.warn("[closing] close_now failed", error);
  }
}

/** Makes sure the page answers the host's closing, even before anything registers a flush. */
export function installClosingListener(): void {
  const shared = registry();
  if (shared.installed) return;
  shared.installed = true;
  listen("tamble://closing", () => void runClosing()).catch((error: unknown) => {
    console.warn("[closing] no listener installed", error);
  });
}

/** Registers a flush to run before the host closes; returns the unregistering function. */
export function onClosing(flush: Flush): () => void {
  if (typeof document === "undefined") return () => undefined;
  registry().subscribers.add(flush);
  installClosingListener();
  return () => {
    registry().subscribers.delete(flush);
  };
}

export type LifecycleKind = "hidden" | "shown";

const handlers: Record<LifecycleKind, Set<() => void>> = { hidden: new Set(), shown: new Set() };
let lifecycleInstalled = false;

function runHandlers(kind: LifecycleKind): void {
  for (const handler of [...handlers[kind]]) {
    try {
      handler();
    } catch (error) {
      console.error(`[lifecycle] a ${kind} handler failed:`, error);
    }
  }
}

function installLifecycleListeners(): void {
  if (lifecycleInstalled) return;
  lifecycleInstalled = true;
  document.addEventListener("visibilitychange", () =>
    runHandlers(document.visibilityState === "hidden" ? "hidden" : "shown"),
  );
  window.addEventListener("pagehide", () => runHandlers("hidden"));
}

/** Registers a handler for the page being hidden or shown; returns the unregistering function. */
export function onLifecycle(kind: LifecycleKind, handler: () => void): () => void {
  if (typeof document === "undefined") return () => undefined;
  handlers[kind].add(handler);
  installLifecycleListeners();
  return () => {
    handlers[kind].delete(handler);
  };
}
