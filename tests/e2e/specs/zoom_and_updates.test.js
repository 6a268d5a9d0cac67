import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { launchWindow, freshHome, stop } from "../lib/app.js";
import { windowsTitled, pressKeys } from "../lib/x11.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });
const home = freshHome();
const running = [];
after(async () => {
  for (const app of running) {
    await app.browser.close().catch(() => {});
    await stop(app.child);
  }
});

async function ready() {
  const app = await launchWindow({ home });
  running.push(app);
  await app.page.waitForFunction(() => document.querySelector("[data-testid=version]")?.textContent?.startsWith("tamble"));
  return app;
}

test("Ctrl+= zooms the page by levels and the level survives a restart", async () => {
  const first = await ready();
  const unzoomed = await first.page.evaluate(() => window.innerWidth);
  const [window] = windowsTitled("tamble");
  pressKeys(window.id, "ctrl+equal");
  pressKeys(window.id, "ctrl+equal");
  await first.page.waitForFunction(() => localStorage.getItem("tamble.appZoom") === "1.25");
  await first.page.waitForFunction((width) => window.innerWidth < width, unzoomed);
  const zoomed = await first.page.evaluate(() => window.innerWidth);
  assert.ok(Math.abs(zoomed * 1.25 - unzoomed) <= 2, `${unzoomed} px at 1 became ${zoomed} px`);
  await first.page.screenshot({ path: join(outDir, "zoomed.png") });
  // Quit as a person would, so the web view writes its storage out.
  await first.browser.close().catch(() => {});
  pressKeys(window.id, "ctrl+q");
  const { code } = await first.exited;
  assert.equal(code, 0);
  running.length = 0;

  const second = await ready();
  await second.page
    .waitForFunction((width) => Math.abs(window.innerWidth - width) <= 1, zoomed, { timeout: 10000 })
    .catch(async (error) => {
      throw new Error(`${error.message}: width ${await second.page.evaluate(() => window.innerWidth)}, wanted ${zoomed}, stored ${await second.page.evaluate(() => localStorage.getItem("tamble.appZoom"))}`);
    });
});

test("checking for updates without a reachable server says so, once, and logs it", async () => {
  const app = running[0] ?? (await ready());
  await app.page.click("text=Check for updates");
  await app.page.waitForSelector(".notification-title:text('Couldn’t check for updates')", { timeout: 90000 });
  assert.equal(await app.page.locator(".notification").count(), 1);
  await app.page.screenshot({ path: join(outDir, "update-check.png") });
  const log = readFileSync(join(home.home, ".local/share/app.tamble.desktop/logs/tamble.log"), "utf8");
  assert.match(log, /\[webview\]\[WARN\] \[updater\] /);
});
