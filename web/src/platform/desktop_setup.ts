// The desktop set-up, run once when the root layout mounts: log forwarding, update checks,
// zoom and deep links, all starting at once. Answers the function that undoes it.
import { currentPlatform } from "./capabilities";
import { startDeepLinks } from "./deep_links";
import { installClosingListener } from "./lifecycle";
import { startLogForwarding } from "./log_forwarding";
import { startZoom } from "./zoom";

export interface DesktopSetupParts {
  startUpdateChecks?: () => () => void;
}

export function startDesktopSetup(parts: DesktopSetupParts = {}): () => void {
  const platform = currentPlatform();
  const stops: (() => void)[] = [];
  try {
    stops.push(startLogForwarding());
  } catch (error) {
    console.error("[desktop] log forwarding failed:", error);
  }
  if (platform !== "ios" && parts.startUpdateChecks) stops.push(parts.startUpdateChecks());
  if (platform === "desktop") stops.push(startZoom());
  stops.push(startDeepLinks());
  // The host waits for an answer to its closing; the page gives one whether or not any part of
  // it has pending work.
  installClosingListener();
  return () => {
    for (const stop of stops.reverse()) stop();
  };
}
