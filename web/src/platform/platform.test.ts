import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const invokeMock = vi.fn();
const listeners = new Map<string, (payload: unknown) => void>();
vi.mock("./bridge", () => ({
  invoke: (...args: unknown[]) => invokeMock(...args),
  listen: async (name: string, handler: (payload: unknown) => void) => {
    listeners.set(name, handler);
    return () => listeners.delete(name);
  },
}));

const { parseCallback, handleDeepLink, resetDeepLinksForTests } = await import("./deep_links");
const { nextZoom, readStoredZoom, kZoomKey } = await import("./zoom");
const { describeArguments } = await import("./log_forwarding");
const { onClosing, runClosing } = await import("./lifecycle");
const { visibleNotifications, dismiss } = await import("./notifications");

describe("parseCallback", () => {
  const code32 = "abcdefghijklmnopqrstuvwxyzABCDEF";
  it.each([
    [`tamble://auth/callback/?code=${code32}`, { kind: "code", code: code32 }],
    [`tamble://auth/callback#code=${code32}`, { kind: "code", code: code32 }],
    [`TAMBLE://AUTH/callback?code=${code32}`, { kind: "code", code: code32 }],
    ["tamble://auth/callback#error=access_denied", { kind: "error", message: "access_denied" }],
    [
      "tamble://auth/callback?error=x&error_description=Not%01allowed%20here",
      { kind: "error", message: "Notallowed here" },
    ],
    ["tamble://auth/callback?error=&error_description=", { kind: "error", message: "Sign-in failed" }],
    ["tamble://auth/callback?error_code=500", { kind: "error", message: "Sign-in failed" }],
    [`tamble://auth/callback?error=${"e".repeat(300)}`, { kind: "error", message: "e".repeat(200) }],
  ])("reads %s", (url, expected) => {
    expect(parseCallback(url)).toEqual(expected);
  });

  it.each([
    "tamble://auth/callback?code=abcdefghijklmno", // 15 characters
    `tamble://auth/callback?code=abcdefghijklmnop_q`,
    `tamble://login/callback?code=${"a".repeat(32)}`,
    `tamble://user@auth/callback?code=${"a".repeat(32)}`,
    `tamble://auth:8080/callback?code=${"a".repeat(32)}`,
    `https://auth/callback?code=${"a".repeat(32)}`,
    `tamble://auth/callbackx?code=${"a".repeat(32)}`,
    `tamble:auth/callback?code=${"a".repeat(32)}`,
    "tamble://auth/callback",
    "not a url",
  ])("ignores %s", (url) => {
    expect(parseCallback(url)).toBeNull();
  });
});

describe("handleDeepLink", () => {
  beforeEach(() => resetDeepLinksForTests());

  it("exchanges the same code once however often the URL arrives", async () => {
    const exchange = vi.fn(async () => undefined);
    const url = `tamble://auth/callback/?code=${"Z".repeat(32)}`;
    await handleDeepLink(url, exchange);
    await handleDeepLink(url, exchange);
    expect(exchange).toHaveBeenCalledTimes(1);
  });

  it("shows a provider's error to the user", async () => {
    await handleDeepLink("tamble://auth/callback#error=access_denied", vi.fn());
    const shown = visibleNotifications().find((n) => n.title === "Couldn’t sign in");
    expect(shown?.description).toBe("access_denied");
    dismiss(shown!.id);
  });
});

describe("zoom", () => {
  it.each([
    [1, "=", 1.1],
    [1, "+", 1.1],
    [2, "=", 2],
    [1, "-", 0.9],
    [0.67, "_", 0.67],
    [1.75, "0", 1],
    [1, "a", null],
  ])("from %d with %s goes to %s", (current, key, expected) => {
    expect(nextZoom(current, key)).toBe(expected);
  });

  it.each([
    ["1.25", 1.25],
    ["1.3", 1],
    [null, 1],
    ["abc", 1],
  ])("reads a stored %s as %d", (stored, expected) => {
    expect(readStoredZoom({ getItem: (key: string) => (key === kZoomKey ? stored : null) })).toBe(expected);
  });
});

describe("log forwarding", () => {
  it("writes errors by name and message, text as is, other values as JSON", () => {
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(describeArguments(["[local] failed", new TypeError("boom"), { a: 1 }, 3, undefined, circular])).toBe(
      '[local] failed TypeError: boom {"a":1} 3 undefined [object Object]',
    );
  });
});

describe("closing", () => {
  beforeEach(() => {
    invokeMock.mockReset();
    invokeMock.mockResolvedValue(null);
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("runs every flush, counting throws and rejections as settled, then calls close_now", async () => {
    const ran: string[] = [];
    const offs = [
      onClosing(async () => void ran.push("async")),
      onClosing(() => {
        ran.push("throws");
        throw new Error("sync failure");
      }),
      onClosing(() => Promise.reject(new Error("rejected"))),
    ];
    await runClosing();
    offs.forEach((off) => off());
    expect(ran.sort()).toEqual(["async", "throws"]);
    expect(invokeMock).toHaveBeenCalledWith("close_now");
    expect(console.warn).toHaveBeenCalledWith(
      expect.stringMatching(/^\[closing\] flushed and drained in \d+ ms; close_now$/),
    );
  });

  it("calls close_now at the ceiling when a flush never settles", async () => {
    vi.useFakeTimers();
    const off = onClosing(() => new Promise(() => undefined));
    const closing = runClosing();
    await vi.advanceTimersByTimeAsync(1799);
    expect(invokeMock).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await closing;
    off();
    expect(invokeMock).toHaveBeenCalledWith("close_now");
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[closing\] TIMED OUT in \d+ ms; close_now$/));
  });

  it("shares one registry and installs one listener across the page", async () => {
    const first = onClosing(() => undefined);
    const second = onClosing(() => undefined);
    const shared = (globalThis as unknown as { __tambleClosing: { subscribers: Set<unknown>; installed: boolean } })
      .__tambleClosing;
    expect(shared.subscribers.size).toBe(2);
    expect(shared.installed).toBe(true);
    await Promise.resolve();
    expect([...listeners.keys()]).toEqual(["tamble://closing"]);
    first();
    second();
  });
});

describe("assetUrl", async () => {
  const { assetUrl } = await import("./asset_url");
  it("encodes the whole path as one component", () => {
    expect(assetUrl("/Users/x/My Notes/p.png")).toBe("asset://localhost/%2FUsers%2Fx%2FMy%20Notes%2Fp.png");
  });
});
