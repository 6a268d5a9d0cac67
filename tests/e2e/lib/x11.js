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

/** Starts a window manager on the current display, so windows can be closed and minimised as a
 * person would; answers a function that stops it. */
export async function startWindowManager() {
  const { spawn } = await import("node:child_process");
  const wm = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  for (let attempt = 0; attempt < 100; attempt++) {
    try {
      execFileSync("wmctrl", ["-m"], { stdio: "ignore" });
      break;
    } catch {
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  return () => wm.kill();
}

/** Asks the window manager to close the window titled so (the title bar's close button). */
export function closeWindow(title) {
  execFileSync("wmctrl", ["-c", title, "-F"]);
}

export function minimizeWindow(windowId) {
  execFileSync("xdotool", ["windowminimize", "--sync", windowId]);
}

/** The window's ICCCM state: "Normal" or "Iconic". */
export function windowState(windowId) {
  const text = execFileSync("xprop", ["-id", windowId, "WM_STATE"], { encoding: "utf8" });
  return /window state: (\w+)/.exec(text)?.[1] ?? null;
}

export function activeWindow() {
  return execFileSync("xdotool", ["getactivewindow"], { encoding: "utf8" }).trim();
}
