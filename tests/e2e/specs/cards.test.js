// Files in notes, end to end: a card removed in the editor leaves the file with the rest of the
// typing instead of holding the note; a picture of the vault shows; a note link opens its note.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchWindow, freshHome, stop } from "../lib/app.js";
import { eventually } from "../lib/wait.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const home = freshHome();
const vault = join(home.home, "Documents", "tamble");
mkdirSync(join(vault, "assets"), { recursive: true });
writeFileSync(join(vault, "assets", "Report.pdf"), "%PDF-1.4\n%%EOF\n");
writeFileSync(join(vault, "Quarter.md"), "# Quarter\n\n[Report.pdf](assets/Report.pdf)\n\nFigures below.\n");
// A 1×1 PNG, shown by a note in a folder of its own, which names it relative to itself.
writeFileSync(
  join(vault, "assets", "dot.png"),
  Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==", "base64"),
);
mkdirSync(join(vault, "Trips"), { recursive: true });
writeFileSync(join(vault, "Trips", "Photos.md"), "# Photos\n\n![a dot](../assets/dot.png)\n\nSee [[Quarter]].\n");

const app = await launchWindow({ home });
after(async () => {
  await app.browser.close().catch(() => {});
  await stop(app.child);
});
const { page } = app;
const read = () => readFileSync(join(vault, "Quarter.md"), "utf8");
const log = () => readFileSync(join(home.home, ".local/share/app.tamble.desktop/logs/tamble.log"), "utf8");

test("a card removed in the editor leaves the file, and the typing after it is written", async () => {
  await page.waitForSelector("[data-testid=first-run]");
  await page.click("[data-testid=use-default-folder]");
  await page.click(".tree-title:text('Quarter')");
  const card = page.locator("[data-testid=note-body] [data-card]");
  await card.waitFor();
  await card.click();
  await page.keyboard.press("Backspace");
  await eventually(async () => (await card.count()) === 0, "the card to leave the editor");
  await page.click("[data-testid=note-body] p:has-text('Figures below.')");
  await page.keyboard.press("End");
  await page.keyboard.type(" And more.");
  const { value } = await eventually(() => read().includes("Figures below. And more.") && read(), "the typing");
  assert.doesNotMatch(value, /Report\.pdf/);
  assert.doesNotMatch(log(), /held: Quarter\.md/);
  await page.screenshot({ path: join(outDir, "card-removed.png") });
  // Later typing keeps reaching the file.
  await page.keyboard.type(" Done.");
  await eventually(() => read().includes("And more. Done."), "the later typing");
});

test("a picture of the vault shows, and a note link opens its note", async () => {
  // The folder's notes show once it is expanded.
  const photos = page.locator(".tree-title:text('Photos')");
  if ((await photos.count()) === 0) await page.click(".tree-row:has(.tree-title:text('Trips')) .tree-expander");
  await photos.click();
  const picture = page.locator("[data-testid=note-body] .tamble-picture img");
  await picture.waitFor();
  await eventually(() => picture.evaluate((img) => img.complete && img.naturalWidth === 1), "the picture to load");
  await page.screenshot({ path: join(outDir, "vault-picture.png") });
  await page.click("[data-testid=note-body] [data-note-link=Quarter]");
  await eventually(
    async () => (await page.inputValue("[data-testid=note-title]")) === "Quarter",
    "the linked note to open",
  );
});
