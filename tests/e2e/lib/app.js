// Starts the real desktop host for end-to-end tests: a fresh home and data folders per run,
// the web engine's DevTools endpoint on a free port, and a CDP connection to its page.
import { spawn } from "node:child_process";
import { mkdtempSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../../..");
export const appBinary = resolve(process.env.TAMBLE_BUILD_DIR ?? join(repoRoot, "build"), "host/tamble");

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on("error", reject);
  });
}

export function freshHome() {
  const home = mkdtempSync(join(tmpdir(), "tamble-e2e-"));
  return {
    home,
    env: {
      HOME: home,
      XDG_DATA_HOME: join(home, ".local/share"),
      XDG_CONFIG_HOME: join(home, ".config"),
      XDG_CACHE_HOME: join(home, ".cache"),
    },
  };
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

function baseEnv(extra) {
  const env = { ...process.env, ...extra };
  if (process.getuid?.() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = "1";
  return env;
}

/** Launches the app in a window (needs DISPLAY) and connects to its page over CDP. */
export async function launchWindow({ home = freshHome(), args = [] } = {}) {
  if (!existsSync(appBinary)) throw new Error(`no app binary at ${appBinary}`);
  const port = await freePort();
  const started = Date.now();
  const child = spawn(appBinary, args, {
    env: baseEnv({ ...home.env, QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (d) => (output += d));
  child.stderr.on("data", (d) => (output += d));
  const exited = new Promise((r) => child.on("exit", (code, signal) => r({ code, signal })));
  const endpoint = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await fetch(`${endpoint}/json/version`)).ok, 30000, "the DevTools endpoint");
    const browser = await chromium.connectOverCDP(endpoint, { noDefaults: true });
    const page = await waitFor(
      () => browser.contexts().flatMap((c) => c.pages()).find((p) => p.url().startsWith("tamble-app:")),
      30000,
      "the app's page",
    );
    return { child, browser, page, home, started, exited, output: () => output };
  } catch (error) {
    child.kill("SIGKILL");
    throw new Error(`${error.message}\n--- app output ---\n${output}`);
  }
}

/** Starts browser mode and resolves with the address it prints. */
export async function launchBrowserMode({ home = freshHome(), args = [] } = {}) {
  const child = spawn(appBinary, ["--browser", ...args], {
    env: baseEnv({ ...home.env, DISPLAY: "" }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stderr.on("data", (d) => (output += d));
  const url = await new Promise((resolveUrl, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address printed\n${output}`)), 20000);
    child.stdout.on("data", (d) => {
      output += d;
      const match = /http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]+\//.exec(output);
      if (match) {
        clearTimeout(timer);
        resolveUrl(match[0]);
      }
    });
    child.on("exit", () => reject(new Error(`the app exited\n${output}`)));
  });
  return { child, url, home };
}

/** Debian's Chromium, driven headless. */
export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

export async function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.on("exit", r));
  child.kill("SIGTERM");
  const timer = setTimeout(() => child.kill("SIGKILL"), 5000);
  await gone;
  clearTimeout(timer);
}
