// Facts about real X11 windows, read with the standard X utilities.
import { execFileSync } from "node:child_process";

/** The visible top-level windows with that exact title, with their size. */
export function windowsTitled(title) {
  let ids = [];
  try {
    const escaped = title.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
    ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${escaped}$`], { encoding: "utf8" })
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  return ids.map((id) => {
    const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    return {
      id,
      width: Number(/Width: (\d+)/.exec(info)[1]),
      height: Number(/Height: (\d+)/.exec(info)[1]),
    };
  });
}

/** Sends a key chord to a window, as a person at the keyboard would. */
export function pressKeys(windowId, chord) {
  execFileSync("xdotool", ["windowfocus", "--sync", windowId]);
  execFileSync("xdotool", ["key", "--clearmodifiers", chord]);
}

/** Minimum size hints the window gave the window manager. */
export function sizeHints(windowId) {
  const text = execFileSync("xprop", ["-id", windowId, "WM_NORMAL_HINTS"], { encoding: "utf8" });
  const match = /program specified minimum size: (\d+) by (\d+)/.exec(text);
  return match ? { minWidth: Number(match[1]), minHeight: Number(match[2]) } : null;
}
