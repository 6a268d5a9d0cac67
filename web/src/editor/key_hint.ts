// Shortcuts as people read them on their keyboard: symbols on a Mac, words elsewhere.

const mac = typeof navigator !== "undefined" && /Mac|iPhone|iPad/.test(navigator.platform);

const kMacKeys: Record<string, string> = { Mod: "⌘", Alt: "⌥", Shift: "⇧", ArrowUp: "↑", ArrowDown: "↓", Tab: "⇥" };
const kOtherKeys: Record<string, string> = {
  Mod: "Ctrl",
  Alt: "Alt",
  Shift: "Shift",
  ArrowUp: "Up",
  ArrowDown: "Down",
  Tab: "Tab",
};

/** "Mod-Alt-1" as "⌘⌥1" on a Mac and "Ctrl+Alt+1" elsewhere. */
export function keyHint(spec: string, onMac = mac): string {
  const keys = spec.split("-").map((key) => (onMac ? kMacKeys : kOtherKeys)[key] ?? key.toUpperCase());
  return keys.join(onMac ? "" : "+");
}
