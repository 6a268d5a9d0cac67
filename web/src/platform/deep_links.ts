// Deep links into the application: the sign-in callback handed back by the browser.
import { invoke, listen } from "./bridge";
import { notify } from "./notifications";

export type CallbackResult = { kind: "code"; code: string } | { kind: "error"; message: string };

const kCodePattern = /^[A-Za-z0-9-]{16,128}$/;

// The parts of a URL with an authority. Parsed by hand: the web view's URL class does not
// split the host out of URLs of custom schemes.
const kUrlParts = /^([A-Za-z][A-Za-z0-9+.-]*):\/\/([^/?#]*)([^?#]*)(\?[^#]*)?(#.*)?$/;

/** Reads a sign-in callback URL; null for anything that is not one (those are ignored). */
export function parseCallback(text: string): CallbackResult | null {
  const parts = kUrlParts.exec(text.trim());
  if (!parts) return null;
  const [, scheme, authority, rawPath, query = "", fragment = ""] = parts;
  // A user name, password or port shows in the authority as "@" or ":".
  if (scheme.toLowerCase() !== "tamble" || authority.toLowerCase() !== "auth") return null;
  if (rawPath.replace(/\/$/, "") !== "/callback") return null;
  let params: URLSearchParams;
  try {
    params = new URLSearchParams(query.slice(1));
    const has = (p: URLSearchParams) => p.has("code") || p.has("error") || p.has("error_code");
    if (!has(params) && fragment.length > 1) params = new URLSearchParams(fragment.slice(1));
  } catch {
    return null;
  }
  const code = params.get("code");
  if (code !== null) return kCodePattern.test(code) ? { kind: "code", code } : null;
  if (params.has("error") || params.has("error_code")) {
    const raw = params.get("error_description") || params.get("error") || "";
    const cleaned = raw.replace(/[^\x20-\x7E]/g, "").trim();
    return { kind: "error", message: (cleaned || "Sign-in failed").slice(0, 200) };
  }
  return null;
}

/** What the page does with a sign-in code; the account arrives with the cloud. */
export type CodeExchange = (code: string) => Promise<void>;

const handled = new Set<string>();

const exchangeUnavailable: CodeExchange = async () => {
  notify({ kind: "info", title: "Signing in isn’t available yet", description: "Accounts come in a later version." });
};

/** Handles one deep-link URL, once per URL text in this page session. */
export async function handleDeepLink(text: string, exchange: CodeExchange = exchangeUnavailable): Promise<void> {
  if (handled.has(text)) return;
  handled.add(text);
  const result = parseCallback(text);
  if (!result) return;
  if (result.kind === "error") {
    notify({ kind: "error", title: "Couldn’t sign in", description: result.message });
    return;
  }
  await exchange(result.code);
}

/** Handles the URLs the app was opened with, then each one that arrives later, in order. */
export function startDeepLinks(exchange?: CodeExchange): () => void {
  let stopped = false;
  let unlisten: (() => void) | undefined;
  let queue = Promise.resolve();
  const enqueue = (urls: string[]) => {
    for (const url of urls) queue = queue.then(() => (stopped ? undefined : handleDeepLink(url, exchange)));
  };
  (async () => {
    try {
      enqueue(await invoke<string[]>("deep_link_get_current"));
      unlisten = await listen("deep-link://new-url", (payload) => enqueue((payload as string[]) ?? []));
      if (stopped) unlisten();
    } catch (error) {
      console.error("[desktop] deep link listener failed:", error);
    }
  })();
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** Forgets the handled URLs (tests start each case from a fresh page session). */
export function resetDeepLinksForTests(): void {
  handled.clear();
}
