// The app on a large vault: time from launch to the note tree shown, time to open a note with
// 1,000 entries (first screen, every header, the last entry editable once scrolled to, and the
// longest task meanwhile), and keystroke-to-screen latency while typing in a 1 MB note (from the editor's
// performance marks). The peer is the same app launched on an empty vault in the same run.
// Run under a display after a build (the generator comes with `ninja -C build bench_vault`):
//   xvfb-run -a node bench/app_open.mjs [NOTES] [MEGABYTES]
import { execFileSync } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { launchWindow, freshHome, stop, repoRoot } from "../tests/e2e/lib/app.js";

const notes = Number(process.argv[2] ?? 10000);
const megabytes = Number(process.argv[3] ?? 50);
const build = resolve(process.env.TAMBLE_BUILD_DIR ?? join(repoRoot, "build"));
const work = mkdtempSync(join(tmpdir(), "tamble-app-bench-"));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
};
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

function entryNote(count) {
  const lines = ["# A long list", ""];
  for (let index = 0; index < count; index++) {
    const day = String(1 + (index % 28)).padStart(2, "0");
    const month = String(1 + (Math.floor(index / 28) % 12)).padStart(2, "0");
    lines.push("---", "", `**2026-${month}-${day} 09:00–10:00 · Item ${index + 1}** #bench`, "", `Notes for item ${index + 1}.`, "");
  }
  return lines.join("\n");
}

// Entries spread over this month's days, for the calendar.
function busyMonthNote(count) {
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
  const days = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
  const lines = ["# A busy month", ""];
  for (let index = 0; index < count; index++) {
    const day = String(1 + (index % days)).padStart(2, "0");
    const hour = String(7 + (index % 12)).padStart(2, "0");
    lines.push("---", "", `**${month}-${day} ${hour}:00–${hour}:30 · Slot ${index + 1}**`, "");
  }
  return lines.join("\n");
}

function longNote(bytes) {
  const paragraph =
    "A paragraph of ordinary prose that keeps going for a while, so the note grows the way a journal does over many months of writing.";
  const parts = ["# Long journal", ""];
  let size = 0;
  for (let index = 0; size < bytes; index++) {
    const text = `${index}. ${paragraph}`;
    parts.push(text, "");
    size += text.length + 2;
  }
  return parts.join("\n");
}

async function chooseVault(vault, home) {
  // A folder the page names must be one the person chose; starting with --folder chooses it.
  const launched = await launchWindow({ home, args: ["--folder", vault] });
  await launched.page.waitForFunction(() => window.tamble?.engine);
  await launched.page.evaluate((path) => window.tamble.engine("openVault", { path }), vault);
  await launched.page.evaluate(() => window.tamble.engine("flush", {}));
  await launched.browser.close().catch(() => {});
  await stop(launched.child);
}

async function timeToTree(home) {
  const started = Date.now();
  const launched = await launchWindow({ home });
  await launched.page.waitForFunction(() => document.querySelectorAll("[data-testid^=note-title-]").length > 0, null, {
    timeout: 180000,
    polling: 20,
  });
  return { launched, ms: Date.now() - started, started };
}

const bigVault = join(work, "big");
const smallVault = join(work, "small");
mkdirSync(smallVault);
writeFileSync(join(smallVault, "Hello.md"), "# Hello\n\nOne note.\n");
execFileSync(join(build, "bench/vault/tamble_vault_generate"), [bigVault, "--notes", String(notes), "--megabytes", String(megabytes), "--seed", "1"]);
writeFileSync(join(bigVault, "A long list.md"), entryNote(1000));
writeFileSync(join(bigVault, "A busy month.md"), busyMonthNote(2000));
writeFileSync(join(bigVault, "Long journal.md"), longNote(1_000_000));

const bigHome = freshHome();
const smallHome = freshHome();
try {
  // First opens write the ids the files lack; the measured launches read a vault that has them.
  await chooseVault(bigVault, bigHome);
  await chooseVault(smallVault, smallHome);

  const peer = [];
  for (let run = 0; run < 3; run++) {
    const { launched, ms } = await timeToTree(smallHome);
    peer.push(ms);
    await launched.browser.close().catch(() => {});
    await stop(launched.child);
  }

  const { launched, ms: treeMs, started } = await timeToTree(bigHome);
  const page = launched.page;
  // The tree may show what the last session kept while the files are read; the rest is measured
  // on the opened vault.
  for (;;) {
    const { vaults } = await page.evaluate(() => window.tamble.engine("state", {}));
    if (vaults.length > 0 && vaults.every((vault) => vault.state === "ready")) break;
    if (Date.now() - started > 180000) throw new Error("the vault did not open within 3 minutes");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const readyMs = Date.now() - started;
  const idOf = (title) =>
    page.evaluate(async (wanted) => {
      const { notes: top } = await window.tamble.engine("tree", {});
      const stack = [...top];
      while (stack.length) {
        const note = stack.pop();
        if (note.title === wanted) return note.id;
        stack.push(...note.children);
      }
      return null;
    }, title);

  const listId = await idOf("A long list");
  // The longest task while the note opens says how long the page could not answer a key or a click.
  await page.evaluate(() => {
    window.__longTasks = [];
    new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((task) => task.duration))).observe({
      entryTypes: ["longtask"],
    });
  });
  const openStarted = Date.now();
  await page.click(`[data-testid=note-title-${listId}]`);
  // The first screen: entry headers shown with their bodies' text (static or in an editor).
  await page.waitForFunction(() => document.querySelector("[data-testid^=entry-header-] ~ .tamble-editor-frame") !== null, null, {
    timeout: 120000,
    polling: 20,
  });
  const firstScreenMs = Date.now() - openStarted;
  await page.waitForFunction(() => document.querySelectorAll("[data-testid^=entry-header-]").length >= 1000, null, {
    timeout: 120000,
    polling: 20,
  });
  const openMs = Date.now() - openStarted;
  // Every entry an editor would reach when scrolled to: the bottom one becomes editable.
  await page.evaluate(() => document.querySelector("[data-testid=add-entry]").scrollIntoView());
  await page.waitForFunction(
    () => {
      const headers = document.querySelectorAll("[data-testid^=entry-header-]");
      const last = headers[headers.length - 1].closest("article");
      return last.querySelector(".ProseMirror") !== null;
    },
    null,
    { timeout: 120000, polling: 20 },
  );
  const reachMs = Date.now() - openStarted;
  const longest = await page.evaluate(() => Math.max(0, ...window.__longTasks));

  const journalId = await idOf("Long journal");
  await page.click(`[data-testid=note-title-${journalId}]`);
  const body = page.locator("[data-testid=note-body] .ProseMirror, [data-testid=note-body][contenteditable]").first();
  await body.waitFor({ timeout: 120000 });
  await body.click();
  await page.keyboard.press("Control+End");
  await page.evaluate(() => performance.clearMarks());
  const latencies = [];
  for (const key of "the quick brown fox jumps over the lazy dog") {
    await page.keyboard.type(key);
    await page.waitForTimeout(60);
    const pair = await page.evaluate(() => {
      const keys = performance.getEntriesByName("tamble:key");
      const painted = performance.getEntriesByName("tamble:painted");
      const key = keys[keys.length - 1];
      const after = painted.find((mark) => mark.startTime >= key.startTime);
      performance.clearMarks();
      return after ? after.startTime - key.startTime : null;
    });
    if (pair !== null) latencies.push(pair);
  }
  // The calendar's month of 2,000 entries: from the click to every day shown full (each then says
  // how many more it holds), then from half a year away and back.
  const daysInMonth = new Date(new Date().getFullYear(), new Date().getMonth() + 1, 0).getDate();
  const monthShown = (days) => document.querySelectorAll("[data-testid=calendar-more]").length >= days;
  const calendarStarted = Date.now();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  await page.waitForFunction(monthShown, daysInMonth, { timeout: 120000, polling: 5 });
  const calendarMs = Date.now() - calendarStarted;
  const shownChips = await page.evaluate(() => document.querySelectorAll("[data-testid=calendar-entry]").length);
  // Half a year away, this month is no longer drawn; "Today" brings it back.
  const thisMonth = `${new Date().getFullYear()}-${String(new Date().getMonth() + 1).padStart(2, "0")}`;
  for (let step = 0; step < 6; step++) await page.click("[data-testid=calendar-next]");
  await page.waitForFunction((month) => !document.querySelector(`[data-testid=month-heading-${month}]`), thisMonth, {
    timeout: 120000,
    polling: 5,
  });
  // A look at where the list went, so the months passed on the way are read before coming back.
  await page.waitForTimeout(500);
  const backStarted = Date.now();
  await page.click("[data-testid=calendar-today]");
  await page.waitForFunction(monthShown, daysInMonth, { timeout: 120000, polling: 5 });
  const backMs = Date.now() - backStarted;
  const queryMs = await page.evaluate(async () => {
    const month = new Date().toISOString().slice(0, 7);
    const started = performance.now();
    await window.tamble.engine("calendarMonth", { month });
    return performance.now() - started;
  });
  // The same month from a page at rest: the calendar left, a small note (the tree's first) opened,
  // a pause, then back.
  await page.locator("[data-testid^=note-title-]").first().click();
  await page.waitForSelector("[data-testid=note-title]");
  await page.waitForTimeout(1500);
  const restedStarted = Date.now();
  await page.click("[data-testid=nav-calendar]");
  await page.waitForFunction(monthShown, daysInMonth, { timeout: 120000, polling: 5 });
  const restedMs = Date.now() - restedStarted;
  // What the engine takes for one edit of the 1 MB note sent whole, as the page sends typing.
  const editMs = await page.evaluate(async (noteId) => {
    const { note } = await window.tamble.engine("note", { noteId });
    const content = structuredClone(note.content);
    content.content.push({ type: "paragraph", content: [{ type: "text", text: "one more line" }] });
    const started = performance.now();
    await window.tamble.engine("op", { op: "updateNoteContent", noteId, content });
    return performance.now() - started;
  }, journalId);
  await launched.browser.close().catch(() => {});
  await stop(launched.child);

  console.log(`vault: ${notes} generated notes (${megabytes} MB) plus a note of 1,000 entries and a 1 MB note`);
  console.log(`launch to note tree shown: ${treeMs} ms (empty-vault launch, same app: median ${median(peer)} ms; ratio ${(treeMs / median(peer)).toFixed(1)})`);
  console.log(`launch to the vault opened (every file read): ${readyMs} ms`);
  console.log(
    `open the note with 1,000 entries: first screen ${firstScreenMs} ms, every header ${openMs} ms, last entry editable after scrolling ${reachMs} ms; longest task ${longest.toFixed(0)} ms`,
  );
  console.log(
    `the calendar's month with 2,000 entries (${shownChips} drawn, the rest as +N more): ${calendarMs} ms from the click just after typing in the 1 MB note, ${restedMs} ms from a page at rest, ${backMs} ms back to it by "Today" from half a year away (the engine's whole month alone: ${queryMs.toFixed(0)} ms)`,
  );
  console.log(`one edit of the 1 MB note sent whole, as typing is, until the engine has taken it: ${editMs.toFixed(0)} ms`);
  console.log(
    `keystroke to screen in the 1 MB note: median ${median(latencies).toFixed(1)} ms, p90 ${percentile(latencies, 0.9).toFixed(1)} ms over ${latencies.length} keys`,
  );
} finally {
  rmSync(work, { recursive: true, force: true });
}
