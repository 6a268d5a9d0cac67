// Which platform the page runs on, and which actions exist there.

export type Platform = "desktop" | "ios" | "web";

export interface Capabilities {
  deviceFolder: boolean;
  revealInFinder: boolean;
  showInFiles: boolean;
  watchFolder: boolean;
  shareSheet: boolean;
}

const kCapabilities: Record<Platform, Capabilities> = {
  desktop: { deviceFolder: false, revealInFinder: true, showInFiles: false, watchFolder: true, shareSheet: false },
  ios: { deviceFolder: true, revealInFinder: false, showInFiles: true, watchFolder: false, shareSheet: true },
  web: { deviceFolder: false, revealInFinder: false, showInFiles: false, watchFolder: false, shareSheet: false },
};

/** The platform this build runs on: the host's window and browser mode are both "desktop". */
export function currentPlatform(): Platform {
  const build = import.meta.env.VITE_TAMBLE_PLATFORM as string | undefined;
  if (build === "ios" || build === "web") return build;
  return "desktop";
}

export function capabilities(platform: Platform = currentPlatform()): Capabilities {
  return kCapabilities[platform];
}

/** Whether the page runs inside the host's own window (not a browser reaching browser mode). */
export function inHostWindow(): boolean {
  return typeof window !== "undefined" && Boolean(window.qt?.webChannelTransport);
}
