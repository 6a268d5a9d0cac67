import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const { invoke } = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock("./bridge", () => ({ invoke }));

type Updates = typeof import("./updates");
type Notifications = typeof import("./notifications");

// The host's answers, by command; a function answers per call.
type Script = Record<string, unknown | (() => unknown)>;

function answer(script: Script) {
  invoke.mockImplementation(async (command: string) => {
    if (!(command in script)) throw new Error(`unexpected command ${command}`);
    const entry = script[command];
    const value = typeof entry === "function" ? (entry as () => unknown)() : entry;
    if (value instanceof Error) throw value;
    return value;
  });
}

const release = { version: "0.3.0", notes: "Faster search", pubDate: "2026-02-01T10:00:00Z" };

let updates: Updates;
let notifications: Notifications;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  // A fresh page session each time: no version installed yet, no notifications.
  vi.resetModules();
  vi.useFakeTimers();
  invoke.mockReset();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  updates = await import("./updates");
  notifications = await import("./notifications");
});

afterEach(() => {
  warn.mockRestore();
  vi.useRealTimers();
});

const visible = () => notifications.visibleNotifications().map((n) => ({ kind: n.kind, id: n.id, title: n.title }));

describe("checkForUpdates", () => {
  it.each([
    [true, [{ kind: "info", title: "You have the latest version" }]],
    [false, []],
  ])("with no newer release, interactive %s shows %j", async (interactive, expected) => {
    answer({ updater_check: null });
    await updates.checkForUpdates(interactive);
    expect(visible().map(({ kind, title }) => ({ kind, title }))).toEqual(expected);
    expect(invoke).not.toHaveBeenCalledWith("updater_download_and_install");
    expect(warn).not.toHaveBeenCalled();
  });

  it("shows progress while installing, then the ready notification in its place", async () => {
    let finish: (value: null) => void = () => {};
    answer({ updater_check: release, updater_download_and_install: () => new Promise((r) => (finish = r)) });
    const check = updates.checkForUpdates(true);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalledWith("updater_download_and_install"));
    expect(visible()).toEqual([{ kind: "loading", id: "tamble-update", title: "Downloading tamble 0.3.0…" }]);

    finish(null);
    await check;
    const [ready] = notifications.visibleNotifications();
    expect(notifications.visibleNotifications()).toHaveLength(1);
    expect(ready).toMatchObject({
      kind: "success",
      id: "tamble-update",
      title: "tamble 0.3.0 is ready",
      description: "Restart whenever suits — nothing is lost.",
      durationMs: Infinity,
      action: { label: "Restart" },
    });
    expect(notifications.notificationHistory().map((n) => n.title)).toEqual(["tamble 0.3.0 is ready"]);

    answer({ relaunch: null });
    ready.action?.run();
    expect(invoke).toHaveBeenLastCalledWith("relaunch");
  });

  it("a background check announces a ready update without showing progress", async () => {
    const shown: string[] = [];
    notifications.subscribe((list) => shown.push(...list.map((n) => n.title)));
    answer({ updater_check: release, updater_download_and_install: null });
    await updates.checkForUpdates(false);
    expect(shown).toEqual(["tamble 0.3.0 is ready"]);
  });

  it("after an install, checks show the ready notification again without asking the host", async () => {
    answer({ updater_check: release, updater_download_and_install: null });
    await updates.checkForUpdates(false);
    notifications.dismiss("tamble-update");
    const calls = invoke.mock.calls.length;
    await updates.checkForUpdates(true);
    expect(invoke.mock.calls.length).toBe(calls);
    expect(visible()).toEqual([{ kind: "success", id: "tamble-update", title: "tamble 0.3.0 is ready" }]);
  });

  it.each([
    ["the check", { updater_check: new Error("could not reach tamble.app: connection refused") }],
    [
      "the download",
      { updater_check: release, updater_download_and_install: new Error("the package signature is not valid") },
    ],
  ])("a failure in %s warns once, and tells the user only when asked", async (_step, script) => {
    const message = String((Object.values(script).find((v) => v instanceof Error) as Error).message);
    for (const interactive of [false, true]) {
      warn.mockClear();
      answer(script);
      await updates.checkForUpdates(interactive);
      expect(warn.mock.calls).toEqual([["[updater]", message]]);
      expect(visible()).toEqual(
        interactive ? [{ kind: "error", id: "tamble-update", title: "Couldn’t check for updates" }] : [],
      );
      expect(notifications.visibleNotifications()[0]?.description).toBeUndefined();
    }
    // Nothing was installed, so a later check asks the host again.
    answer({ updater_check: null });
    await updates.checkForUpdates(false);
    expect(invoke).toHaveBeenLastCalledWith("updater_check");
  });
});

describe("startUpdateChecks", () => {
  it("checks 15 seconds after starting and then every 6 hours until stopped", async () => {
    answer({ updater_check: null });
    const checks = () => invoke.mock.calls.filter(([command]) => command === "updater_check").length;
    const stop = updates.startUpdateChecks();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(checks()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(21_600_000 - 15_000);
    expect(checks()).toBe(2);
    await vi.advanceTimersByTimeAsync(21_600_000);
    expect(checks()).toBe(3);
    stop();
    await vi.advanceTimersByTimeAsync(3 * 21_600_000);
    expect(checks()).toBe(3);
  });

  it("stopping before the first check prevents it", async () => {
    answer({ updater_check: null });
    updates.startUpdateChecks()();
    await vi.advanceTimersByTimeAsync(21_600_000);
    expect(invoke).not.toHaveBeenCalled();
  });
});
