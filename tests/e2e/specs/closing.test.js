import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { spawn, execFileSync } from "node:child_process";
import { launchWindow, freshHome, appBinary, stop } from "../lib/app.js";
import { eventually } from "../lib/wait.js";
import {
  windowsTitled,
  pressKeys,
  startWindowManager,
  closeWindow,
  minimizeWindow,
  windowState,
  activeWindow,
} from "../lib/x11.js";

let stopWindowManager;
before(async () => {
  stopWindowManager = await startWindowManager();
});
after(() => stopWindowManager?.());

const logOf = (home) => readFileSync(join(home.home, ".local/share/app.tamble.desktop/logs/tamble.log"), "utf8");
const count = (text, needle) => text.split(needle).length - 1;

function exitWithin(app, ms) {
  return Promise.race([
    app.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`the app did not exit\n${app.output()}`)), ms)),
  ]);
}

async function readyApp() {
  const app = await launchWindow();
  await app.page.waitForFunction(() => document.querySelector("[data-testid=version]")?.textContent?.startsWith("tamble"));
  return app;
}

async function finish(app) {
  await app.browser.close().catch(() => {});
  await stop(app.child);
}

test("the close button asks the page once; the page flushes and the host exits", async () => {
  const app = await readyApp();
  try {
    closeWindow("tamble");
    const { code } = await exitWithin(app, 10000);
    assert.equal(code, 0);
    const log = logOf(app.home);
    assert.equal(count(log, "[closing] emitted tamble://closing"), 1);
    assert.match(log, /\[closing\] requested \(window close\); asking the page/);
    // The page's one closing step: its store sends what the editors hold and has it written.
    assert.match(log, /\[webview\]\[WARN\] \[closing\] received; 1 subscriber\(s\)/);
    assert.match(log, /\[closing\] flushed and drained in \d+ ms; close_now/);
    assert.match(log, /\[closing\] exiting \(close_now\)/);
  } finally {
    await finish(app);
  }
});

test("the Quit item and Ctrl+Q go the same way", async () => {
  for (const how of ["menu", "keys"]) {
    const app = await readyApp();
    try {
      const [window] = windowsTitled("tamble");
      if (how === "keys") {
        pressKeys(window.id, "ctrl+q");
      } else {
        // Open the application menu with its mnemonic-free title click, then take its last item.
        execXdotool(["windowactivate", "--sync", window.id]);
        execXdotool(["mousemove", "--window", window.id, "20", "10", "click", "1"]);
        await new Promise((r) => setTimeout(r, 300));
        execXdotool(["key", "Up", "Return"]);
      }
      const { code } = await exitWithin(app, 10000);
      assert.equal(code, 0, how);
      const log = logOf(app.home);
      assert.equal(count(log, "[closing] emitted tamble://closing"), 1, how);
      assert.match(log, /\[closing\] requested \(exit requested\); asking the page/, how);
    } finally {
      await finish(app);
    }
  }
});

test("a flush that never settles: a second close only logs, the page gives up at its ceiling", async () => {
  const app = await readyApp();
  try {
    await app.page.evaluate(() => window.tamble.onClosing(() => new Promise(() => {})));
    closeWindow("tamble");
    await new Promise((r) => setTimeout(r, 300));
    closeWindow("tamble");
    const { code } = await exitWithin(app, 10000);
    assert.equal(code, 0);
    const log = logOf(app.home);
    assert.equal(count(log, "[closing] emitted tamble://closing"), 1);
    assert.match(log, /\[closing\] requested again \(window close\); already asking the page/);
    assert.match(log, /received; 2 subscriber\(s\)/);
    const waited = Number(/TIMED OUT in (\d+) ms; close_now/.exec(log)?.[1]);
    assert.ok(waited >= 1800, `the page waited ${waited} ms`);
    assert.match(log, /\[closing\] exiting \(close_now\)/);
  } finally {
    await finish(app);
  }
});

test("a page that never answers is ended by the host's ceiling", async () => {
  const app = await readyApp();
  try {
    // Freeze the page's event loop; the evaluation itself never returns.
    app.page.evaluate(() => {
      for (;;);
    }).catch(() => {});
    await new Promise((r) => setTimeout(r, 200));
    closeWindow("tamble");
    const { code } = await exitWithin(app, 10000);
    assert.equal(code, 0);
    const log = logOf(app.home);
    assert.match(log, /\[closing\] ceiling: the page didn't answer within 2s; exiting/);
    assert.match(log, /\[closing\] exiting \(ceiling\)/);
  } finally {
    await finish(app);
  }
});

test("a second launch brings the first window back, hands over its deep link and exits", async () => {
  const home = freshHome();
  const app = await launchWindow({ home });
  try {
    await app.page.waitForFunction(() => document.querySelector("[data-testid=version]")?.textContent?.startsWith("tamble"));
    const [window] = windowsTitled("tamble");
    minimizeWindow(window.id);
    // The window manager takes the request in its own time.
    await eventually(() => windowState(window.id) === "Iconic", "the window minimized");

    const second = spawn(appBinary, ["tamble://auth/callback#error=access_denied"], {
      env: { ...process.env, ...home.env, QTWEBENGINE_DISABLE_SANDBOX: "1" },
      stdio: "ignore",
    });
    const code = await new Promise((resolve) => second.on("exit", resolve));
    assert.equal(code, 0);

    await app.page.waitForSelector(".notification-title:text('Couldn’t sign in')");
    assert.equal(await app.page.locator(".notification-title", { hasText: "Couldn’t sign in" }).count(), 1);
    assert.equal(await app.page.textContent(".notification-description"), "access_denied");
    assert.equal(windowState(window.id), "Normal");
    assert.equal(Number(activeWindow()), Number(window.id));
    assert.equal(windowsTitled("tamble").length, 1, "no second window");
  } finally {
    await finish(app);
  }
});

function execXdotool(args) {
  execFileSync("xdotool", args);
}
