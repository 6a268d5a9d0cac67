import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, launchBrowserMode, launchChromium, stop } from "../lib/app.js";

const server = await launchBrowserMode();
const browser = await launchChromium();
after(async () => {
  await browser.close();
  await stop(server.child);
});

test("the page works in a browser with the token", async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  await page.goto(server.url);
  await page.waitForFunction(() => document.querySelector("[data-testid=version]")?.textContent === "tamble 0.2.16");
  // The path shows "…" until the host answers; before the first run renders there is no element.
  await page.waitForFunction(() => {
    const text = document.querySelector("[data-testid=vault-path]")?.textContent;
    return Boolean(text) && !text.includes("…");
  });
  assert.equal(await page.textContent("[data-testid=vault-path]"), join(server.home.home, "Documents", "tamble"));
  const policy = await page.getAttribute('meta[http-equiv="Content-Security-Policy"]', "content");
  assert.match(policy, /object-src 'none'/);
  assert.deepEqual(errors, []);
  await page.close();
});

test("requests without the token are refused", async () => {
  const origin = new URL(server.url).origin;
  const token = new URL(server.url).pathname.split("/")[1];
  for (const path of ["/", "/index.html", "/assets/", `/${token.slice(0, -1)}/index.html`, `/x${token}/`]) {
    const response = await fetch(origin + path);
    assert.equal(response.status, 403, path);
  }
  const ok = await fetch(`${origin}/${token}/index.html`);
  assert.equal(ok.status, 200);

  const page = await browser.newPage();
  await page.goto(server.url);
  const bridgeWithoutToken = await page.evaluate(
    (base) =>
      new Promise((resolve) => {
        const socket = new WebSocket(`${base.replace("http", "ws")}/bridge`);
        socket.onopen = () => resolve("open");
        socket.onerror = () => resolve("refused");
      }),
    origin,
  );
  assert.equal(bridgeWithoutToken, "refused");
  await page.close();
});

test("the server listens on loopback only", async () => {
  const port = new URL(server.url).port;
  const { networkInterfaces } = await import("node:os");
  const external = Object.values(networkInterfaces())
    .flat()
    .find((address) => address && address.family === "IPv4" && !address.internal);
  if (!external) return; // a machine with loopback alone has nothing else to try
  await assert.rejects(fetch(`http://${external.address}:${port}/`));
});

test("a typed folder opens only when it was named at start; any other is refused with the reason", async () => {
  const home = freshHome();
  const named = join(home.home, "Notes");
  mkdirSync(named, { recursive: true });
  writeFileSync(join(named, "Plans.md"), "# Plans\n");
  const started = await launchBrowserMode({ home, args: ["--folder", named] });
  const page = await browser.newPage();
  try {
    await page.goto(started.url);
    await page.click("[data-testid=choose-folder]");
    await page.fill("[data-testid=folder-path-input]", "/etc");
    await page.press("[data-testid=folder-path-input]", "Enter");
    const failure = page.locator("[data-testid=first-run-failure]");
    await failure.waitFor();
    assert.match(await failure.textContent(), /“\/etc” is not a folder you chose/);
    await page.screenshot({ path: new URL("../out/browser-mode-refused-folder.png", import.meta.url).pathname });
    await page.fill("[data-testid=folder-path-input]", named);
    await page.press("[data-testid=folder-path-input]", "Enter");
    await page.waitForSelector(".tree-title:text('Plans')");
  } finally {
    await page.close();
    await stop(started.child);
  }
});

test("another site's page, or a name that is not this machine's, cannot reach the app", async () => {
  const { origin, port } = new URL(server.url);
  const token = new URL(server.url).pathname.split("/")[1];
  const { request } = await import("node:http");
  const statusOf = (headers) =>
    new Promise((resolve, reject) => {
      const call = request({ host: "127.0.0.1", port, path: `/${token}/index.html`, headers, setHost: false }, (answer) => {
        answer.resume();
        resolve(answer.statusCode);
      });
      call.on("error", reject);
      call.end();
    });
  assert.equal(await statusOf({ Host: `127.0.0.1:${port}` }), 200);
  assert.equal(await statusOf({ Host: `evil.example:${port}` }), 403);
  assert.equal(await statusOf({ Host: `127.0.0.1:${port}`, Origin: "http://evil.example" }), 403);
  const framed = await fetch(`${origin}/${token}/index.html`);
  assert.equal(framed.headers.get("x-frame-options"), "DENY");
});
