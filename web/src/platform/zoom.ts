// The page zoom: fixed levels, kept in local storage, changed with Ctrl/Cmd and =, -, 0.
import { invoke } from "./bridge";

export const kZoomLevels = [0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2] as const;
export const kZoomKey = "tamble.appZoom";

/** The stored level, or 1 when nothing valid is stored. */
export function readStoredZoom(storage: Pick<Storage, "getItem"> | undefined = safeStorage()): number {
  try {
    const stored = Number(storage?.getItem(kZoomKey));
    return (kZoomLevels as readonly number[]).includes(stored) ? stored : 1;
  } catch {
    return 1;
  }
}

/** The level a key press moves to from `current`, or null when the key is not a zoom key. */
export function nextZoom(current: number, key: string): number | null {
  if (key === "=" || key === "+") {
    return kZoomLevels.find((level) => level > current + 0.001) ?? current;
  }
  if (key === "-" || key === "_") {
    return [...kZoomLevels].reverse().find((level) => level < current - 0.001) ?? current;
  }
  if (key === "0") return 1;
  return null;
}

function safeStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

function apply(level: number): void {
  invoke("set_zoom", { factor: level }).catch((error: unknown) => console.error("[zoom] setZoom failed:", error));
}

/** Restores the stored zoom and starts listening for zoom keys; returns the stopping function. */
export function startZoom(): () => void {
  let current = readStoredZoom();
  if (current !== 1) apply(current);
  const onKey = (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const next = nextZoom(current, event.key);
    if (next === null) return;
    event.preventDefault();
    if (next === current) return;
    current = next;
    apply(current);
    try {
      safeStorage()?.setItem(kZoomKey, String(current));
    } catch {
      // Storage may be unavailable; the zoom still applies for this session.
    }
  };
  window.addEventListener("keydown", onKey, { capture: true });
  return () => window.removeEventListener("keydown", onKey, { capture: true });
}
