// The host's folder picker, and what to do where there is none.
import { invoke } from "../platform/bridge";

export type PickedFolder = { kind: "picked"; path: string } | { kind: "cancelled" } | { kind: "unavailable" };

/** Asks the host to show its folder picker; a browser without one answers "unavailable". */
export async function pickFolder(
  startAt?: string,
  title = "Choose a folder for your notebooks",
): Promise<PickedFolder> {
  try {
    const path = await invoke<string | null>("pick_folder", {
      title,
      ...(startAt ? { start: startAt } : {}),
    });
    return path ? { kind: "picked", path } : { kind: "cancelled" };
  } catch (error) {
    console.warn("[folders] no folder picker:", error);
    return { kind: "unavailable" };
  }
}
