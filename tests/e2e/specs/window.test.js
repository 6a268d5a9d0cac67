import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchWindow, stop } from "../lib/app.js";
import { windowsTitled, pressKeys, sizeHints } from "../lib/x11.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const app = await launchWindow();
after(async () => {
  await app.browser.close().catch(() => {});
  await stop(app.child);
});

test("the page loads under its content security policy", async () => {
  const { page } = app;
  await page.waitForSelector("[data-testid=version]:not(:text('…'))");
  const policy = await page.evaluate(
    () => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content") ?? "",
  );
  assert.match(policy, /default-src 'self'/);
  assert.match(policy, /script-src 'self' 'wasm-unsafe-eval'/);
  // The policy is in force: an inline script is blocked.
  const inlineRan = await page.evaluate(() => {
    const script = document.createElement("script");
    script.textContent = "window.__inlineRan = true";
    document.head.appendChild(script);
    return Boolean(window.__inlineRan);
  });
  assert.equal(inlineRan, false);
});

test("the page shows the version and the default vault it got from the host", async () => {
  const { page, home } = app;
  await page.waitForFunction(() => !document.querySelector("[data-testid=vault-path]")?.textContent?.includes("…"));
  assert.equal(await page.textContent("[data-testid=version]"), "tamble 0.2.16");
  const vault = await page.textContent("[data-testid=vault-path]");
  assert.equal(vault, join(home.home, "Documents", "tamble"));
  assert.ok(statSync(vault).isDirectory());
  await page.screenshot({ path: join(outDir, "window.png") });
});

test("the window is labelled and sized as configured", async () => {
  const windows = windowsTitled("tamble");
  assert.equal(windows.length, 1, `windows titled tamble: ${JSON.stringify(windows)}`);
  assert.equal(windows[0].width, 1280);
  assert.equal(windows[0].height, 820);
  assert.deepEqual(sizeHints(windows[0].id), { minWidth: 900, minHeight: 600 });
});

test("the application menu ends with one Quit item", async () => {
  const menus = await app.page.evaluate(() => window.tamble.invoke("app_menu"));
  const appMenu = menus[0];
  const quits = appMenu.items.filter((item) => item.text?.startsWith("Quit"));
  assert.deepEqual(quits, [{ id: "quit", text: "Quit tamble", accelerator: "Ctrl+Q", enabled: true }]);
  assert.equal(appMenu.items.at(-1).id, "quit");
});

test("the host refuses removal and reads outside the scope", async () => {
  const { page, home } = app;
  const outcome = await page.evaluate(async (homeDir) => {
    const attempt = (cmd, args) =>
      window.tamble.invoke(cmd, args).then(
        () => "allowed",
        (error) => error.message,
      );
    return {
      remove: await attempt("fs_remove", { path: `${homeDir}/Documents/tamble` }),
      read: await attempt("fs_read_text_file", { path: "/etc/hostname" }),
      grantsFile: await attempt("fs_read_text_file", {
        path: `${homeDir}/.local/share/app.tamble.desktop/.persisted-scope`,
      }),
    };
  }, home.home);
  assert.equal(outcome.remove, "remove is not permitted");
  assert.match(outcome.read, /^forbidden path/);
  assert.match(outcome.grantsFile, /^forbidden path/);
});

test("pictures show through the asset scheme only inside a granted vault", async () => {
  const { page, home } = app;
  // A 1×1 PNG.
  const png = Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
    "base64",
  );
  // The default folder is one the person may choose; "Other" was never chosen.
  const vault = join(home.home, "Documents", "tamble");
  const other = join(home.home, "Other");
  mkdirSync(join(vault, "assets"), { recursive: true });
  mkdirSync(other, { recursive: true });
  writeFileSync(join(vault, "assets", "dot.png"), png);
  writeFileSync(join(other, "dot.png"), png);
  const loads = (path) =>
    page.evaluate(
      (url) =>
        new Promise((resolve) => {
          const img = new Image();
          img.onload = () => resolve(img.naturalWidth);
          img.onerror = () => resolve("refused");
          img.src = url;
        }),
      `asset://localhost/${encodeURIComponent(path)}`,
    );
  assert.equal(await loads(join(vault, "assets", "dot.png")), "refused", "nothing is granted yet");
  await page.evaluate((path) => window.tamble.invoke("allow_vault", { path }), vault);
  assert.equal(await loads(join(vault, "assets", "dot.png")), 1);
  const refusal = await page.evaluate(
    (path) => window.tamble.invoke("allow_vault", { path }).then(() => "granted", (error) => error.message),
    other,
  );
  assert.match(refusal, /is not a folder you chose/);
  assert.equal(await loads(join(other, "dot.png")), "refused");
});

test("the log records the start", () => {
  const log = readFileSync(join(app.home.home, ".local/share/app.tamble.desktop/logs/tamble.log"), "utf8");
  assert.match(log, /^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[tamble\]\[INFO\] tamble 0\.2\.16 started$/m);
});

test("Ctrl+Q quits through the menu item", async () => {
  const [window] = windowsTitled("tamble");
  pressKeys(window.id, "ctrl+q");
  const { code } = await Promise.race([
    app.exited,
    new Promise((_, reject) => setTimeout(() => reject(new Error("the app did not quit")), 15000)),
  ]);
  assert.equal(code, 0);
  assert.ok(existsSync(join(outDir, "window.png")));
});
