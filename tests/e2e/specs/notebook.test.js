// The notebook end to end: the real app on a fresh home folder, its first run, then notes and
// entries made and edited in the window, checked in the Markdown files of the vault.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { launchWindow, freshHome, stop } from "../lib/app.js";
import { windowsTitled, pressKeys } from "../lib/x11.js";
import { eventually } from "../lib/wait.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const home = freshHome();
const vault = join(home.home, "Documents", "tamble");
const running = [];
after(async () => {
  for (const app of running) {
    await app.browser.close().catch(() => {});
    await stop(app.child);
  }
});

const read = (path) => (existsSync(join(vault, path)) ? readFileSync(join(vault, path), "utf8") : null);
const latencies = {};

async function ready() {
  const app = await launchWindow({ home });
  running.push(app);
  await app.page.waitForFunction(() => document.querySelector("[data-testid=version]")?.textContent?.startsWith("tamble"));
  return app;
}

const app = await ready();
const { page } = app;

/** The id of the note whose title the tree shows. */
async function noteIdTitled(title) {
  const row = page.locator(".tree-row", { has: page.locator(".tree-title", { hasText: new RegExp(`^${title}$`) }) });
  await row.first().waitFor();
  return (await row.first().getAttribute("data-testid")).replace(/^note-/, "");
}

async function newNoteTitled(title) {
  await page.click("[data-testid=new-note]");
  const field = page.locator("[data-testid=note-title]");
  await page.waitForFunction(() => document.querySelector("[data-testid=note-title]")?.value === "Blank");
  await field.fill(title);
  await field.press("Enter");
  return noteIdTitled(title);
}

test("the first run offers the default folder and opens it", async () => {
  await page.waitForSelector("[data-testid=first-run]");
  await page.waitForFunction((path) => document.querySelector("[data-testid=vault-path]")?.textContent === path, vault);
  await page.screenshot({ path: join(outDir, "first-run.png") });
  await page.click("[data-testid=use-default-folder]");
  await page.waitForSelector("[data-testid=new-note]");
  assert.equal(await page.locator("[data-testid=first-run]").count(), 0);
});

test("a new note and typing in it write its Markdown file", async () => {
  await page.click("[data-testid=new-note]");
  await page.waitForFunction(() => document.querySelector("[data-testid=note-title]")?.value === "Blank");
  await page.click("[data-testid=note-body]");
  await page.keyboard.type("milk and eggs");
  const typedAt = Date.now();
  const { value } = await eventually(() => read("Blank.md")?.includes("milk and eggs") && read("Blank.md"), "Blank.md");
  latencies.typing = Date.now() - typedAt;
  assert.match(value, /^---\n[\s\S]*\n---\n/, "the file starts with its frontmatter");
  assert.match(value, /\nmilk and eggs\n/);
});

test("retitling a note renames its file", async () => {
  const field = page.locator("[data-testid=note-title]");
  await field.fill("Groceries");
  await field.press("Enter");
  await eventually(() => read("Groceries.md")?.includes("milk and eggs") && read("Blank.md") === null, "Groceries.md");
  assert.equal(await page.textContent(".tree-row.open .tree-title"), "Groceries");
});

test("an entry with a date, a time range, a label and a tag writes its header line", async () => {
  await page.click("[data-testid=add-entry]");
  const header = page.locator("[data-testid^=entry-header-]").first();
  await header.waitFor();
  const entryId = (await header.getAttribute("data-testid")).replace(/^entry-header-/, "");
  await header.locator("[data-testid=entry-date]").fill("2025-03-10");
  await header.locator("[data-testid=entry-date]").press("Enter");
  await header.locator("[data-testid=entry-time-start]").fill("09:00");
  await header.locator("[data-testid=entry-time-start]").press("Enter");
  await header.locator("[data-testid=entry-time-end]").fill("10:30");
  await header.locator("[data-testid=entry-time-end]").press("Enter");
  await header.locator("[data-testid=entry-label]").fill("Dentist");
  await header.locator("[data-testid=entry-label]").press("Enter");
  await header.locator("[data-testid=entry-tags-input]").fill("health");
  await header.locator("[data-testid=entry-tags-input]").press("Enter");
  const line = `**2025-03-10 09:00–10:30 · Dentist** #health ^${entryId}`;
  await eventually(() => read("Groceries.md")?.includes(`\n---\n\n${line}\n`), "the entry's header line");
  await page.screenshot({ path: join(outDir, "note-with-entry.png") });
});

test("a change made on disk reaches the open editor, and typing not yet sent survives it", async () => {
  const editor = page.locator("[data-testid=note-body]");
  await editor.click();
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("for the weekend");
  await eventually(() => read("Groceries.md")?.includes("\nmilk and eggs\n\nfor the weekend\n"), "the second paragraph");
  const before = read("Groceries.md");
  await page.keyboard.press("Control+Home");
  await page.keyboard.press("End");
  // Another program adds a line at the end while the person is still typing in the first one:
  // keys come faster than the editor's pause, so the typing is not sent when the change lands.
  writeFileSync(join(vault, "Groceries.md"), before.replace("\nfor the weekend\n", "\nfor the weekend\n\nshop at noon\n"));
  await page.keyboard.type(" and some tea", { delay: 120 });
  const paragraphs = () =>
    page.evaluate(() => [...document.querySelectorAll("[data-testid=note-body] p")].map((p) => p.textContent));
  const expected = ["milk and eggs and some tea", "for the weekend", "shop at noon"];
  await eventually(async () => JSON.stringify(await paragraphs()) === JSON.stringify(expected), "both edits in the editor");
  await eventually(
    () => read("Groceries.md").includes("\nmilk and eggs and some tea\n\nfor the weekend\n\nshop at noon\n"),
    "both edits in the file",
  );
});

test("an entry added in the window and a paragraph another program adds meanwhile both stay", async () => {
  const before = read("Groceries.md");
  await page.click("[data-testid=add-entry]");
  const header = page.locator("[data-testid^=entry-header-]").first();
  await header.waitFor();
  const entryId = (await header.getAttribute("data-testid")).replace(/^entry-header-/, "");
  // Before the entry is written, another program saves the note with a paragraph of its own.
  writeFileSync(join(vault, "Groceries.md"), before.replace("\nfor the weekend\n", "\nfor the weekend\n\nbring bags\n"));
  await eventually(() => {
    const text = read("Groceries.md");
    return text.includes("\nfor the weekend\n\nbring bags\n") && text.includes(`^${entryId}\n`);
  }, "the entry and the other program's paragraph in the file");
  const paragraphs = () =>
    page.evaluate(() => [...document.querySelectorAll("[data-testid=note-body] p")].map((p) => p.textContent));
  await eventually(async () => (await paragraphs()).includes("bring bags"), "the paragraph in the editor");
  assert.ok(await page.locator(`[data-testid=entry-header-${entryId}]`).isVisible());
  await page.screenshot({ path: join(outDir, "entry-and-outside-paragraph.png") });
});

test("dragging a note onto another makes that one a folder note", async () => {
  const archiveId = await newNoteTitled("Archive");
  const groceriesId = await noteIdTitled("Groceries");
  await page.dragAndDrop(`[data-testid=note-${groceriesId}]`, `[data-testid=note-${archiveId}]`);
  await eventually(
    () => read("Archive/Archive.md") !== null && read("Archive/Groceries.md")?.includes("milk and eggs") && read("Groceries.md") === null,
    "Archive/ holding Groceries.md",
  );
  await page.screenshot({ path: join(outDir, "folder-note.png") });
});

test("deleting a note moves its file into the vault's .trash/", async () => {
  const scratchId = await newNoteTitled("Scratch");
  await eventually(() => read("Scratch.md") !== null, "Scratch.md");
  await page.hover(`[data-testid=note-${scratchId}]`);
  await page.click(`[data-testid=note-menu-${scratchId}]`);
  await page.click("[data-testid=menu-delete]");
  const dialog = page.locator("[data-testid=confirm-dialog]");
  assert.equal(await dialog.locator("h2").textContent(), "Delete “Scratch”?");
  assert.equal(await dialog.locator("p").textContent(), "A copy goes to the folder’s .trash/.");
  await page.screenshot({ path: join(outDir, "delete-question.png") });
  await page.click("[data-testid=confirm-ok]");
  await eventually(() => read("Scratch.md") === null && read(".trash/Scratch.md") !== null, ".trash/Scratch.md");
  assert.equal(await page.locator(`[data-testid=note-${scratchId}]`).count(), 0);
});

test("quitting right after typing leaves the text in the file", async () => {
  const groceriesId = await noteIdTitled("Groceries");
  await page.click(`[data-testid=note-${groceriesId}]`);
  await page.waitForFunction(() => document.querySelector("[data-testid=note-title]")?.value === "Groceries");
  await page.click("[data-testid=note-body]");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" last words");
  const [window] = windowsTitled("tamble");
  pressKeys(window.id, "ctrl+q");
  const { code } = await app.exited;
  await app.browser.close().catch(() => {});
  running.length = 0;
  assert.equal(code, 0);
  assert.match(read("Archive/Groceries.md"), /\nshop at noon last words\n/);
  console.log(`typing reached the file in ${latencies.typing} ms; the vault holds ${readdirSync(vault).join(", ")}`);
});

test("the next start skips the first run and opens the note that was open", async () => {
  const again = await ready();
  await again.page.waitForFunction(() => document.querySelector("[data-testid=note-title]")?.value === "Groceries");
  assert.equal(await again.page.locator("[data-testid=first-run]").count(), 0);
  assert.match(await again.page.textContent("[data-testid=note-body]"), /last words/);
});
