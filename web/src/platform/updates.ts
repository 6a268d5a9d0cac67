// Self-update as the page drives it: quiet background checks on a schedule, the interactive
// check behind "Check for updates", and the notification that offers a restart. The host
// verifies and installs; the new version runs from the next start.
import { invoke } from "./bridge";
import { notify, remember, type NotificationInput } from "./notifications";

/** A newer release, as the host's `updater_check` describes it. */
export interface AvailableUpdate {
  version: string;
  notes: string;
  pubDate: string;
}

const kNotificationId = "tamble-update";
export const kFirstCheckDelayMs = 15_000;
export const kCheckIntervalMs = 21_600_000;

// The version installed during this page session. A relaunch starts a new page, so the
// ready notification does not outlive the restart it asks for.
let installedVersion: string | null = null;

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function readyNotification(version: string): NotificationInput {
  return {
    kind: "success",
    id: kNotificationId,
    title: `tamble ${version} is ready`,
    description: "Restart whenever suits — nothing is lost.",
    durationMs: Infinity,
    action: {
      label: "Restart",
      run: () => {
        invoke("relaunch").catch((error: unknown) => console.warn("[updater]", messageOf(error)));
      },
    },
  };
}

/**
 * Runs one update check, downloading and installing a newer release when there is one.
 * Interactive checks report every outcome; background checks only announce a ready update.
 */
export async function checkForUpdates(interactive: boolean): Promise<void> {
  if (installedVersion !== null) {
    notify(readyNotification(installedVersion));
    return;
  }
  try {
    const update = await invoke<AvailableUpdate | null>("updater_check");
    if (!update) {
      if (interactive) notify({ kind: "info", title: "You have the latest version" });
      return;
    }
    if (interactive) {
      notify({ kind: "loading", id: kNotificationId, title: `Downloading tamble ${update.version}…` });
    }
    await invoke<null>("updater_download_and_install");
    installedVersion = update.version;
    const ready = readyNotification(update.version);
    notify(ready);
    remember(ready);
  } catch (error) {
    console.warn("[updater]", messageOf(error));
    // Under the update's id, so a failed download replaces its progress notification
    // instead of leaving it spinning.
    if (interactive) notify({ kind: "error", id: kNotificationId, title: "Couldn’t check for updates" });
  }
}

/** Checks in the background 15 seconds from now and every 6 hours; answers the stopping function. */
export function startUpdateChecks(): () => void {
  const first = setTimeout(() => void checkForUpdates(false), kFirstCheckDelayMs);
  const later = setInterval(() => void checkForUpdates(false), kCheckIntervalMs);
  return () => {
    clearTimeout(first);
    clearInterval(later);
  };
}
