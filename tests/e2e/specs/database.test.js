// A note shown as a database in the real window, on a vault written beforehand: the note switched
// to a table, a property column added and a cell typed into (the file follows), a filter and a
// sort, the board with a card dragged to another column, and the view as it was after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchWindow, freshHome, stop } from "../lib/app.js";
import { eventually } from "../lib/wait.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const home = freshHome();
const vault = join(home.home, "Documents", "tamble");
mkdirSync(join(vault, ".tamble"), { recursive: true });
writeFileSync(
  join(vault, ".tamble", "properties.json"),
  JSON.stringify({
    version: 1,
    properties: [
      {
        id: "p-status",
        name: "Status",
        type: "select",
        sortOrder: 0,
        options: {
          choices: [
            { id: "c-todo", name: "Todo" },
            { id: "c-doing", name: "Doing" },
            { id: "c-done", name: "Done" },
          ],
        },
      },
    ],
  }),
);
writeFileSync(
  join(vault, "Projects.md"),
  [
    "Things on the go.",
    "",
    "---",
    "",
    "**2026-03-02 · Paint the fence**",
    "",
    "Status:: Todo",
    "",
    "---",
    "",
    "**2026-03-05 – 2026-03-08 · Fix the bike**",
    "",
    "Status:: Doing",
    "",
    "---",
    "",
    "**2026-03-09 · Plant tomatoes**",
    "",
  ].join("\n"),
);

const running = [];
after(async () => {
  for (const app of running) {
    await app.browser.close().catch(() => {});
    await stop(app.child);
  }
});

const read = (path) =>
  existsSync(join(vault, path))
    ? readFileSync(join(vault, path), "utf8")
    : null;

async function ready() {
  const app = await launchWindow({ home });
  running.push(app);
  await app.page.waitForFunction(() =>
    document
      .querySelector("[data-testid=version]")
      ?.textContent?.startsWith("tamble"),
  );
  return app;
}

let { page } = await ready();
await page.click("[data-testid=use-default-folder]");
await page.waitForSelector("[data-testid=new-note]");

async function openNote(title) {
  await page
    .locator(".tree-row", {
      has: page.locator(".tree-title", { hasText: new RegExp(`^${title}$`) }),
    })
    .first()
    .click();
  await page.waitForFunction(
    (wanted) =>
      document.querySelector("[data-testid=note-title]")?.value === wanted,
    title,
  );
}

// The titles of the table's rows, top to bottom.
const tableTitles = () =>
  page.$$eval("[data-testid=db-row]", (rows) =>
    rows
      .sort((a, b) => a.offsetTop - b.offsetTop)
      .map((row) =>
        row
          .querySelector("[data-testid='db-cell-native:title']")
          ?.textContent.trim(),
      ),
  );

// The view kept for the one note that has one, in the vault's views file.
function shownAs() {
  const text = read(".tamble/views.json");
  if (!text) return null;
  const kept = JSON.parse(text);
  return Object.values(kept.views ?? kept).find((view) => view?.v === 1);
}

const rowOf = (title) =>
  page.locator("[data-testid=db-row]", {
    has: page.locator("[data-testid='db-cell-native:title']", {
      hasText: title,
    }),
  });

test("a note becomes a table: a new column, a cell typed in, the file follows", async () => {
  await openNote("Projects");
  await page.click("[data-testid=layout-table]");
  await page.waitForSelector("[data-testid=db-table]");
  await eventually(
    () => shownAs()?.layout === "table",
    "the table written to the vault's views",
  );
  assert.deepEqual(await tableTitles(), [
    "Paint the fence",
    "Fix the bike",
    "Plant tomatoes",
  ]);
  // A property made from the table's "+" becomes a column of the view.
  await page.click("[data-testid=db-add-column]");
  await page.click("[data-testid=db-new-property]");
  await page.fill("[data-testid=db-new-property-name]", "Cost");
  await page.selectOption("[data-testid=db-new-property-type]", "number");
  await page.click("[data-testid=db-new-property-add]");
  const costHeader = page.locator("[data-testid^=db-header-]:has-text('Cost')");
  await costHeader.waitFor();
  const costId = (await costHeader.getAttribute("data-testid")).slice(
    "db-header-".length,
  );
  const costCell = (title) =>
    rowOf(title).locator(`[data-testid='db-cell-${costId}']`);
  await costCell("Fix the bike").click();
  await page.keyboard.type("42");
  await page.keyboard.press("Enter");
  await costCell("Fix the bike").filter({ hasText: "42" }).waitFor();
  await costCell("Plant tomatoes").click();
  await page.keyboard.type("7");
  await page.keyboard.press("Enter");
  await costCell("Plant tomatoes").filter({ hasText: "7" }).waitFor();
  await eventually(
    () =>
      /Fix the bike\*\*[^\n]*\n\nStatus:: Doing\nCost:: 42/.test(
        read("Projects.md"),
      ),
    "the cost in the note's file",
  );
  // A select cell takes one of its choices.
  await rowOf("Plant tomatoes")
    .locator("[data-testid='db-cell-p-status']")
    .click();
  await page.selectOption("[data-testid='cell-editor-p-status']", "c-todo");
  await eventually(
    () =>
      /Plant tomatoes\*\*[^\n]*\n\n(.*\n)*Status:: Todo/.test(
        read("Projects.md"),
      ),
    "the status in the note's file",
  );
  await page.screenshot({ path: join(outDir, "database-table.png") });
});

test("the table is filtered and sorted from its headers", async () => {
  await page.click(`[data-testid='db-column-menu-${"native:title"}']`);
  await page.click("[data-testid=db-filter-column]");
  await page.waitForSelector("[data-testid=db-filter-panel]");
  await page.selectOption("[data-testid=db-rule-op]", "contains");
  await page.fill("[data-testid=db-rule-value]", "the");
  await page.keyboard.press("Enter");
  await eventually(
    async () =>
      JSON.stringify(await tableTitles()) ===
      JSON.stringify(["Paint the fence", "Fix the bike"]),
    "only the rows with “the”",
  );
  await page.click("[data-testid=db-filter-done]");
  // The first click on a header sorts ascending, the second descending.
  const statusName = page.locator(
    "[data-testid='db-header-p-status'] .db-header-name",
  );
  await statusName.click();
  await eventually(
    async () =>
      JSON.stringify(await tableTitles()) ===
      JSON.stringify(["Paint the fence", "Fix the bike"]),
    "Todo before Doing, in the choices' order",
  );
  await statusName.click();
  await eventually(
    async () =>
      JSON.stringify(await tableTitles()) ===
      JSON.stringify(["Fix the bike", "Paint the fence"]),
    "sorted by status, descending",
  );
  await eventually(
    () => shownAs()?.sort?.[0]?.dir === "desc",
    "the sort in the vault's views",
  );
  await page.screenshot({ path: join(outDir, "database-filtered.png") });
});

test("on the board a card dragged to another column changes its status", async () => {
  await page.click("[data-testid=layout-board]");
  await page.waitForSelector("[data-testid=db-board-empty]");
  await page.selectOption("[data-testid=db-group-by]", "p-status");
  await page.waitForSelector("[data-testid=db-board]");
  const column = (key) =>
    page.locator(`[data-testid=db-board-column][data-group-key=${key}]`);
  const card = column("c-todo").locator("[data-testid=db-card]", {
    hasText: "Paint the fence",
  });
  await card.waitFor();
  await card.dragTo(column("c-done"));
  await column("c-done")
    .locator("[data-testid=db-card]", { hasText: "Paint the fence" })
    .waitFor();
  await eventually(
    () =>
      /Paint the fence\*\*[^\n]*\n\nStatus:: Done/.test(read("Projects.md")),
    "the new status in the note's file",
  );
  await page.screenshot({ path: join(outDir, "database-board.png") });
});

test("the gallery and the timeline show the same rows", async () => {
  await page.click("[data-testid=layout-gallery]");
  await page.waitForSelector("[data-testid=db-gallery]");
  assert.equal(await page.locator("[data-testid=db-card]").count(), 2);
  await page.screenshot({ path: join(outDir, "database-gallery.png") });
  await page.click("[data-testid=layout-timeline]");
  await page.waitForSelector("[data-testid=db-timeline]");
  const bars = page.locator("[data-testid=db-timeline-bar]");
  assert.equal(await bars.count(), 2);
  // The bike's four days make a bar four times as long as the fence's one.
  const bike = await bars.filter({ hasText: "Fix the bike" }).boundingBox();
  const fence = await bars.filter({ hasText: "Paint the fence" }).boundingBox();
  assert.ok(Math.abs(bike.width + 4 - 4 * (fence.width + 4)) < 2);
  await page.screenshot({ path: join(outDir, "database-timeline.png") });
  await page.click("[data-testid=layout-board]");
  await page.waitForSelector("[data-testid=db-board]");
});

test("after a restart the note shows its board as it was", async () => {
  const first = running.pop();
  await first.browser.close().catch(() => {});
  await stop(first.child);
  ({ page } = await ready());
  await openNote("Projects");
  await page.waitForSelector("[data-testid=db-board]");
  const done = page.locator(
    "[data-testid=db-board-column][data-group-key=c-done]",
  );
  await done
    .locator("[data-testid=db-card]", { hasText: "Paint the fence" })
    .waitFor();
  // The filter holds too: the tomatoes stay out.
  assert.equal(
    await page
      .locator("[data-testid=db-card]", { hasText: "Plant tomatoes" })
      .count(),
    0,
  );
  await page.click("[data-testid=db-filter]");
  await page.waitForSelector("[data-testid=db-rule]");
  await page.screenshot({ path: join(outDir, "database-restart.png") });
});
