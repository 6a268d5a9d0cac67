// Everyday use with real key presses in the real window, on a small vault written beforehand in
// another editor: menus chosen from the keyboard, the title's Enter, links following a rename,
// Escape on a dialog, a new tag from the # menu, tags merged, renamed and deleted in Settings, a
// percent number typed, the quick switcher, the sidebar from the keyboard and its folders across a
// restart, menus chosen with a click, Tab in an entry's times, web addresses and aligned columns.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import {
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { launchWindow, freshHome, stop } from "../lib/app.js";
import { eventually } from "../lib/wait.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const home = freshHome();
const vault = join(home.home, "Documents", "tamble");
mkdirSync(join(vault, "Trips"), { recursive: true });
writeFileSync(join(vault, "Garden Plan.md"), "Beds and seeds.\n");
writeFileSync(
  join(vault, "Diary.md"),
  "See [[Garden Plan]] today, and [[Garden Plan|the garden]].\n",
);
writeFileSync(join(vault, "Trips", "Trips.md"), "Where to go.\n");
writeFileSync(join(vault, "Trips", "Rome.md"), "Colosseum.\n");
writeFileSync(
  join(vault, "Packing.md"),
  "Things to bring.\n\n---\n\n**2026-12-20** ^0b9c1c55-7d7e-4d39-9a36-2f2f6a0e5a11\n\nPassport and tickets.\n",
);
writeFileSync(
  join(vault, "Recipes.md"),
  "Mix **flour** and ==sugar==, see [[Rome]].\n\nBake.\n",
);
// A file manager that only notes what it was asked to show.
const fakeBin = join(home.home, "bin");
mkdirSync(fakeBin);
writeFileSync(
  join(fakeBin, "xdg-open"),
  `#!/bin/sh\necho "$1" >> "${join(home.home, "shown.txt")}"\n`,
  { mode: 0o755 },
);
home.env.PATH = `${fakeBin}:${process.env.PATH}`;
writeFileSync(join(vault, "Budget.md"), "---\nShare: 0.5\n---\n\nSplit.\n");
mkdirSync(join(vault, ".tamble"), { recursive: true });
writeFileSync(
  join(vault, ".tamble", "properties.json"),
  JSON.stringify({
    version: 1,
    properties: [
      {
        id: "p-share",
        name: "Share",
        type: "number",
        options: { number: { format: "percent" } },
      },
      { id: "p-due", name: "Due", type: "date" },
    ],
  }),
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

// What the fake file manager was asked to show or open.
const shown = () =>
  existsSync(join(home.home, "shown.txt"))
    ? readFileSync(join(home.home, "shown.txt"), "utf8")
    : "";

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

const row = (title) =>
  page
    .locator(".tree-row", {
      has: page.locator(".tree-title", { hasText: new RegExp(`^${title}$`) }),
    })
    .first();

async function openNote(title) {
  await row(title).click();
  await page.waitForFunction(
    (wanted) =>
      document.querySelector("[data-testid=note-title]")?.value === wanted,
    title,
  );
}

// A new note made from the calendar opens, and its file comes to hold the entry made.
async function newNoteHolds(pattern) {
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Blank",
  );
  await eventually(
    () =>
      readdirSync(vault)
        .filter((name) => name.startsWith("Blank"))
        .some((name) => pattern.test(read(name) ?? "")),
    `a new note holding ${pattern}`,
  );
}

// Opens the note and starts a new line at the end of its body.
async function newLastLine(title) {
  await openNote(title);
  await page.click("[data-testid=note-body]");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
}

test("the vault written elsewhere opens", async () => {
  await page.click("[data-testid=use-default-folder]");
  await row("Garden Plan").waitFor();
});

test("a menu chosen with Enter after a typed filter leaves no stray text", async () => {
  await newLastLine("Garden Plan");
  await page.keyboard.type("/head", { delay: 80 });
  await page.waitForSelector(".tamble-popup-label");
  await page.keyboard.press("Enter");
  await page.keyboard.type("Evening plans", { delay: 20 });
  const { value } = await eventually(
    () =>
      read("Garden Plan.md")?.includes("Evening plans") &&
      read("Garden Plan.md"),
  );
  assert.match(value, /\n# Evening plans\n/);
  assert.doesNotMatch(value, /head/);
});

test("Enter in the title moves into the body, and the links to a renamed note follow it", async () => {
  const title = page.locator("[data-testid=note-title]");
  await title.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("Garden 2027", { delay: 20 });
  await page.keyboard.press("Enter");
  // The editor takes the focus on its next frame.
  await page.waitForFunction(
    () => document.activeElement?.getAttribute("data-testid") === "note-body",
  );
  await page.keyboard.type("Typed after Enter. ", { delay: 20 });
  const { value } = await eventually(
    () =>
      read("Garden 2027.md")?.includes("Typed after Enter.") &&
      read("Garden 2027.md"),
    "Garden 2027.md",
  );
  assert.match(
    value,
    /\n---\n\nTyped after Enter\. Beds and seeds\.\n/,
    "the typing starts the body's first line",
  );
  assert.doesNotMatch(value, /&nbsp;/);
  await eventually(
    () =>
      read("Diary.md")?.includes(
        "See [[Garden 2027]] today, and [[Garden 2027|the garden]].",
      ),
    "Diary.md links",
  );
});

test("Escape closes Settings wherever the focus is, and the next click opens a note", async () => {
  await page.click("text=Settings");
  await page.waitForSelector("[data-testid=settings]");
  await page.evaluate(() => document.activeElement?.blur());
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=settings]", { state: "detached" });
  await openNote("Diary");
});

test("a new tag typed after # is made from the menu's Create row", async () => {
  await page.click("[data-testid=note-body]");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" #seedlings", { delay: 60 });
  await page.waitForSelector(
    ".tamble-popup-label:has-text('Create #seedlings')",
  );
  await page.keyboard.press("Enter");
  await page.keyboard.type("to sow", { delay: 20 });
  const { value } = await eventually(
    () => read("Diary.md")?.includes("to sow") && read("Diary.md"),
    "Diary.md",
  );
  assert.match(value, /#seedlings to sow/);
  await eventually(
    () => read(".tamble/tags.json")?.includes('"seedlings"'),
    "the tag in tags.json",
  );
});

test("tags are merged, renamed and deleted in Settings, and the text follows", async () => {
  await page.click("[data-testid=note-body]");
  await page.keyboard.press("Control+End");
  await page.keyboard.type(" #beans", { delay: 60 });
  await page.waitForSelector(".tamble-popup-label:has-text('Create #beans')");
  await page.keyboard.press("Enter");
  await eventually(() => read("Diary.md")?.includes("#beans"), "#beans");

  await page.click("text=Settings");
  const tagRow = (name) =>
    page.locator(`[data-testid=tag-row][data-tag="${name}"]`);
  await tagRow("beans")
    .locator("[data-testid=tag-merge]")
    .selectOption({ label: "#seedlings" });
  await page.click("[data-testid=confirm-ok]");
  await eventually(
    () => !read("Diary.md")?.includes("#beans") && read("Diary.md"),
    "merged",
  );
  assert.equal(read("Diary.md").match(/#seedlings/g)?.length, 2);
  const shown = () => page.textContent("[data-testid=note-body]");
  await eventually(
    async () => !(await shown()).includes("#beans"),
    "the open note shows the merge",
  );

  const name = tagRow("seedlings").locator("[data-testid=tag-name]");
  await name.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("sprouts", { delay: 20 });
  await page.keyboard.press("Enter");
  await eventually(
    () => read("Diary.md")?.includes("#sprouts to sow"),
    "renamed",
  );
  await eventually(
    async () => (await shown()).includes("#sprouts to sow"),
    "the open note shows the rename",
  );
  await page.screenshot({ path: join(outDir, "tag-settings.png") });

  await tagRow("sprouts").locator("[data-testid=tag-delete]").click();
  await page.click("[data-testid=confirm-ok]");
  const { value } = await eventually(
    () => !read("Diary.md")?.includes("#sprouts") && read("Diary.md"),
    "deleted",
  );
  assert.match(value, /sprouts to sow/);
  await eventually(
    async () => !(await shown()).includes("#sprouts"),
    "the open note shows the deletion",
  );
  await tagRow("sprouts").waitFor({ state: "detached" });
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=settings]", { state: "detached" });
});

test("a percent number takes 25% and refuses abc, keeping its value", async () => {
  await openNote("Budget");
  await page.click("[data-testid=note-details-toggle]");
  const field = page.locator("[data-testid=property-p-share]");
  await field.waitFor();
  assert.equal(await field.inputValue(), "50%");
  await field.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("25%", { delay: 20 });
  await page.keyboard.press("Enter");
  await eventually(() => read("Budget.md")?.includes("Share: 0.25"), "0.25");
  assert.equal(await field.inputValue(), "25%");

  await field.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("abc", { delay: 20 });
  await page.keyboard.press("Enter");
  await page.waitForSelector("text=“abc” isn’t a number");
  assert.equal(await field.inputValue(), "25%");
  assert.match(read("Budget.md"), /Share: 0\.25\n/);
});

test("a date property reads tomorrow and refuses someday, keeping its value", async () => {
  const due = page.locator("[data-testid=property-p-due]");
  await due.click();
  await page.keyboard.type("tomorrow", { delay: 20 });
  await page.keyboard.press("Enter");
  const next = new Date(Date.now() + 24 * 3600 * 1000);
  const day = `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, "0")}-${String(next.getDate()).padStart(2, "0")}`;
  await eventually(
    () => read("Budget.md")?.includes(`Due: "${day}"`),
    "the date",
  );
  assert.equal(await due.inputValue(), day);

  await due.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.type("someday", { delay: 20 });
  await page.keyboard.press("Enter");
  await page.waitForSelector("text=“someday” isn’t a date");
  assert.equal(await due.inputValue(), day);
  assert.ok(read("Budget.md").includes(`Due: "${day}"\n`));
});

test("a property is made, filled in, retyped with its preview, renamed and deleted", async () => {
  const settings = async () => {
    await page.click("text=Settings");
    await page.waitForSelector("[data-testid=property-settings]");
  };
  await settings();
  await page.fill("[data-testid=new-property-name]", "Stage");
  await page.selectOption("[data-testid=new-property-type]", "text");
  await page.click("[data-testid=new-property-add]");
  await page.waitForSelector("[data-testid=property-row][data-property=Stage]");
  await page.keyboard.press("Escape");

  await openNote("Budget");
  if (!(await page.isVisible("[aria-label=Stage]")))
    await page.click("[data-testid=note-details-toggle]");
  await page.click("[aria-label=Stage]");
  await page.keyboard.type("Done", { delay: 20 });
  await page.keyboard.press("Enter");
  await eventually(
    () => read("Budget.md")?.includes("Stage: Done"),
    "the value",
  );

  await settings();
  const row = "[data-testid=property-row][data-property=Stage]";
  await page.selectOption(`${row} [data-testid=property-type]`, "select");
  await page.waitForSelector("text=All 1 value can be read as Select.");
  assert.equal(
    await page.textContent("[data-testid=confirm-cancel]"),
    "Keep Text",
  );
  await page.screenshot({ path: join(outDir, "property-retype.png") });
  await page.click("[data-testid=confirm-ok]");
  await page.waitForSelector(
    `${row} [data-testid=property-choice]:has-text('Done')`,
  );
  assert.match(read("Budget.md"), /Stage: Done\n/);

  await page.fill(`${row} [data-testid=property-name]`, "Phase");
  await page.keyboard.press("Enter");
  await eventually(
    () => read("Budget.md")?.includes("Phase: Done"),
    "the renamed key",
  );
  const renamed = "[data-testid=property-row][data-property=Phase]";
  await page.click(`${renamed} [data-testid=property-delete]`);
  await page.click("[data-testid=confirm-ok]");
  await page.waitForSelector(renamed, { state: "detached" });
  await eventually(
    () => !read("Budget.md")?.includes("Phase"),
    "the value gone",
  );
  await page.keyboard.press("Escape");
});

test("Ctrl+P opens a note by part of its title", async () => {
  await page.keyboard.press("Control+P");
  await page.waitForSelector("[data-testid=quick-switcher]");
  await page.keyboard.type("ome", { delay: 40 });
  await page.waitForSelector("[data-testid=switcher-row]:has-text('Rome')");
  await page.screenshot({ path: join(outDir, "quick-switcher.png") });
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Rome",
  );
  await page.waitForSelector("[data-testid=quick-switcher]", {
    state: "detached",
  });
  // The sidebar offers it too.
  await page.click("[data-testid=nav-find]");
  await page.waitForSelector("[data-testid=quick-switcher]");
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=quick-switcher]", {
    state: "detached",
  });
  // Escape gives the focus back: typing goes on in the text it came from.
  await page.click("[data-testid=note-body]");
  await page.keyboard.press("End");
  await page.keyboard.press("Control+P");
  await page.waitForSelector("[data-testid=quick-switcher]");
  await page.keyboard.press("Escape");
  await page.keyboard.type(" Forum.", { delay: 30 });
  await eventually(() => /Forum\./.test(read("Trips/Rome.md")), "the typing");
});

test("Ctrl+Shift+F finds notes and entries by a word of their text", async () => {
  await page.keyboard.press("Control+Shift+F");
  await page.waitForSelector("[data-testid=search]");
  await page.keyboard.type("colos", { delay: 40 });
  const row = "[data-testid=search-row]:has-text('Rome')";
  await page.waitForSelector(row);
  assert.equal(await page.textContent(`${row} mark`), "Colosseum");
  // An entry's text is found too.
  await page.fill("[data-testid=search-input]", "passport tick");
  await page.waitForSelector(
    "[data-testid=search-row]:has-text('Packing') mark",
  );
  await page.screenshot({ path: join(outDir, "search.png") });
  await page.fill("[data-testid=search-input]", "colosseum");
  await page.waitForSelector(row);
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Rome",
  );
  // Nothing found says so; the sidebar offers the search too.
  await page.click("[data-testid=nav-search]");
  await page.keyboard.type("zzyzx", { delay: 30 });
  await page.waitForSelector("text=No note has “zzyzx”.");
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=search]", { state: "detached" });
});

test("an entry moves to another note from its menu", async () => {
  await openNote("Packing");
  const id = "0b9c1c55-7d7e-4d39-9a36-2f2f6a0e5a11";
  await page.click(`[data-testid=entry-menu-${id}]`);
  await page.click("[data-testid=menu-move-entry]");
  await page.waitForSelector("[data-testid=move-entry-picker]");
  // The note it is in is not offered.
  await page.keyboard.type("Pack", { delay: 40 });
  await page.waitForSelector("text=No note’s title has “Pack”.");
  for (let i = 0; i < 4; i++) await page.keyboard.press("Backspace");
  await page.keyboard.type("Rom", { delay: 40 });
  await page.waitForSelector("[data-testid=switcher-row]:has-text('Rome')");
  await page.keyboard.press("Enter");
  await page.waitForSelector("text=Moved to “Rome”");
  await page.waitForSelector(`[data-testid=entry-${id}]`, {
    state: "detached",
  });
  await page.screenshot({ path: join(outDir, "entry-moved.png") });
  await eventually(() => {
    assert.match(
      read("Trips/Rome.md"),
      new RegExp(`\\^${id}\\n\\nPassport and tickets\\.`),
    );
    assert.doesNotMatch(read("Packing.md"), /Passport/);
    assert.match(read("Packing.md"), /Things to bring\./);
    return true;
  }, "the entry in Rome.md only");
});

test("a block is copied as Markdown, a note's file and the log folder are shown, the log is read", async () => {
  await openNote("Recipes");
  await page.click("[data-testid=note-body] >> text=flour");
  await page.keyboard.press("Control+/");
  await page.click(".tamble-popup-row:has-text('Copy as Markdown')");
  // Pasted where plain text shows: the block as the file writes it.
  await page.keyboard.press("Control+P");
  await page.waitForSelector("[data-testid=switcher-input]");
  await page.keyboard.press("Control+V");
  assert.equal(
    await page.inputValue("[data-testid=switcher-input]"),
    "Mix **flour** and ==sugar==, see [[Rome]].",
  );
  await page.keyboard.press("Escape");

  await page.hover(".tree-row:has-text('Recipes')");
  await page.click(
    ".tree-row:has-text('Recipes') [aria-label='Actions for Recipes']",
  );
  await page.click("[data-testid=menu-reveal]");
  await eventually(
    () => shown().includes("/Documents/tamble\n"),
    "the note's folder shown",
  );

  await page.click("text=Settings");
  await page.click("[data-testid=show-log]");
  await page.waitForSelector("[data-testid=log-tail]");
  assert.match(
    await page.textContent("[data-testid=log-tail]"),
    /\[tamble\]\[INFO\] tamble \S+ started/,
  );
  await page.screenshot({ path: join(outDir, "log-tail.png") });
  await page.click("[data-testid=reveal-logs]");
  await eventually(() => shown().includes("/logs"), "the log folder shown");
  await page.keyboard.press("Escape");
});

test("the sidebar is walked with the keyboard, and its open folders survive a restart", async () => {
  await row("Diary").focus();
  await page.keyboard.press("End");
  await page.keyboard.press("ArrowRight");
  await row("Rome").waitFor();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Rome",
  );
  await page.screenshot({ path: join(outDir, "everyday-sidebar.png") });

  const first = running.pop();
  await first.browser.close().catch(() => {});
  await stop(first.child);
  ({ page } = await ready());
  await row("Rome").waitFor();
});

test("Backspace removes an empty checklist line and the file keeps no blank marker", async () => {
  await openNote("Diary");
  await page.click("[data-testid=note-body]");
  await page.keyboard.press("Control+End");
  await page.keyboard.press("Enter");
  await page.keyboard.type("[ ] buy seeds", { delay: 20 });
  await page.keyboard.press("Enter");
  await page.keyboard.press("Backspace");
  await page.keyboard.type(" today", { delay: 20 });
  await eventually(
    () => read("Diary.md")?.includes("- [ ] buy seeds today"),
    "the task",
  );
  assert.doesNotMatch(read("Diary.md"), /&nbsp;/);
});

test("a deleted note comes back from the trash into its folder", async () => {
  await page.hover(".tree-row:has-text('Packing')");
  await page.click("[aria-label='Actions for Packing']");
  await page.click("[data-testid=menu-delete]");
  await page.click("[data-testid=confirm-ok]");
  await eventually(
    () => read("Packing.md") === null && read(".trash/Packing.md") !== null,
    "Packing.md in the trash",
  );
  await page.click("text=Settings");
  await page.click("[data-testid=show-trash]");
  const item = page.locator("[data-testid=trash-row]", { hasText: "Packing" });
  await item.waitFor();
  await page.screenshot({ path: join(outDir, "trash-restore.png") });
  await item.locator("[data-testid=trash-restore]").click();
  await page.waitForSelector("text=Restored “Packing”");
  await eventually(
    () =>
      read("Packing.md")?.includes("Things to bring.") &&
      read(".trash/Packing.md") === null,
    "Packing.md back",
  );
  await page.keyboard.press("Escape");
  await row("Packing").waitFor();
});

test("a menu chosen with a click after a typed filter leaves no stray text", async () => {
  await newLastLine("Recipes");
  await page.keyboard.type("/div", { delay: 80 });
  await page.click(".tamble-popup-row:has-text('Divider')");
  await page.keyboard.type("Then [[Rom", { delay: 80 });
  await page.click(".tamble-popup-row:has-text('Rome')");
  const { value } = await eventually(() => {
    const text = read("Recipes.md");
    return (text?.match(/\[\[Rome\]\]/g)?.length ?? 0) === 2 && text;
  }, "the second link");
  assert.doesNotMatch(value, /div/);
  const last = value.slice(value.lastIndexOf("Then"));
  assert.equal(last.replace("[[Rome]]", "").trim(), "Then");
  assert.match(value, /Bake\.\n\n(\*\*\*|---|___)\n\nThen \[\[Rome\]\]/);
});

test("Tab goes from an entry's start time to the end time it shows", async () => {
  writeFileSync(
    join(vault, "Meetings.md"),
    "Weekly.\n\n---\n\n**2026-12-21** ^5d0f8c3e-2b1a-4c7d-9e6f-1a2b3c4d5e6f\n\nAgenda.\n",
  );
  await row("Meetings").waitFor();
  await openNote("Meetings");
  const start = page.locator("[data-testid=entry-time-start]");
  await start.focus();
  await page.keyboard.type("0930", { delay: 40 });
  await page.locator("[data-testid=entry-time-end]").waitFor();
  // A 12-hour field wants its AM or PM before it has a value.
  if ((await start.inputValue()) === "") {
    await page.keyboard.type("A", { delay: 40 });
  }
  // A time field's own parts (hours, minutes, morning or afternoon) take Tab first.
  for (let press = 0; press < 4; press++) {
    const at = await page.evaluate(() =>
      document.activeElement?.getAttribute("data-testid"),
    );
    if (at !== "entry-time-start") break;
    await page.keyboard.press("Tab");
  }
  assert.equal(
    await page.evaluate(() =>
      document.activeElement?.getAttribute("data-testid"),
    ),
    "entry-time-end",
  );
  await eventually(
    () => /\*\*2026-12-21 09:30\*\*/.test(read("Meetings.md") ?? ""),
    "the start time",
  );
});

test("a web address in the text is a link Ctrl+click opens, and a right-aligned column shows so", async () => {
  const text =
    "Read https://example.org/guide. first.\n\n| Item | Price |\n| --- | ---: |\n| Tea | 4.50 |\n";
  writeFileSync(join(vault, "Links.md"), text);
  await row("Links").waitFor();
  await openNote("Links");
  const link = page.locator("[data-testid=note-body] a.tamble-bare-link");
  assert.equal(await link.textContent(), "https://example.org/guide");
  const price = page.locator("[data-testid=note-body] td", { hasText: "4.50" });
  assert.equal(
    await price.evaluate((cell) => getComputedStyle(cell).textAlign),
    "right",
  );
  await page.screenshot({ path: join(outDir, "everyday-links.png") });
  await link.click({ modifiers: ["Control"] });
  await eventually(
    () => shown().includes("https://example.org/guide"),
    "the address handed to the system",
  );
  // The text stays as written; the note only gains its id.
  assert.ok(read("Links.md").endsWith(`---\n\n${text}`), read("Links.md"));
});

test("the calendar shows this month's entries on their days, and an entry opens its note", async () => {
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
  writeFileSync(
    join(vault, "Reviews.md"),
    `Monthly.\n\n---\n\n**${month}-14 10:00–11:00 · Budget review**\n\nNumbers.\n\n---\n\n**${month}-22 – ${month}-24 · Conference**\n`,
  );
  await row("Reviews").waitFor();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  const chip = page.locator(
    `[data-testid=calendar-day-${month}-14] [data-testid=calendar-entry]`,
    { hasText: "Budget review" },
  );
  await chip.waitFor();
  assert.match(await chip.textContent(), /^10:00Budget review$/);
  // An entry of several days is a bar across them.
  await page
    .locator(".calendar-row > [data-testid=calendar-entry]", {
      hasText: "Conference",
    })
    .first()
    .waitFor();
  await page.screenshot({ path: join(outDir, "calendar-month.png") });
  // Dragged to the 16th, the entry moves there in its file.
  await page.dragAndDrop(
    `[data-testid=calendar-day-${month}-14] [data-testid=calendar-entry]`,
    `[data-testid=calendar-day-${month}-16]`,
  );
  await eventually(
    () =>
      read("Reviews.md")?.includes(
        `**${month}-16 10:00–11:00 · Budget review**`,
      ),
    "the moved entry",
  );
  await page
    .locator(
      `[data-testid=calendar-day-${month}-16] [data-testid=calendar-entry]`,
    )
    .click();
  await page.waitForFunction(
    () =>
      document.querySelector("[data-testid=note-title]")?.value === "Reviews",
  );
  // A click on an empty part of a day makes an entry there in a new note, which opens.
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  const day = page.locator(`[data-testid=calendar-day-${month}-20]`);
  const box = await day.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height - 10);
  await newNoteHolds(new RegExp(`\\*\\*${month}-20\\b`));
});

// Today as the page reads it: the date of this machine's local time.
function localToday() {
  const now = new Date();
  return `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
}

test("the week shows today's timed entry as a tile, and a click in the grid makes an entry at that time", async () => {
  const day = localToday();
  writeFileSync(
    join(vault, "Standups.md"),
    `Daily.\n\n---\n\n**${day} 09:00–09:30 · Standup**\n`,
  );
  await row("Standups").waitFor();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-week]");
  const tile = page.locator(
    `[data-testid=week-column-${day}] [data-testid=calendar-entry]`,
    { hasText: "Standup" },
  );
  await tile.waitFor();
  await page.screenshot({ path: join(outDir, "calendar-week.png") });
  // The grid opens at 8 o'clock: 14:00 is six hours of 64 pixels below its top.
  const column = page.locator(`[data-testid=week-column-${day}]`);
  const box = await column.boundingBox();
  const grid = await page.locator(".week-grid").boundingBox();
  const scrolled = await page
    .locator(".week-grid")
    .evaluate((element) => element.scrollTop);
  await page.mouse.click(box.x + 4, grid.y + 14 * 64 - scrolled + 5);
  await newNoteHolds(new RegExp(`\\*\\*${day} 14:00\\*\\*`));
  // A tile dragged down the grid keeps its half hour from where its top lands.
  await page.click("[data-testid=nav-calendar]");
  await tile.waitFor();
  const height = (await tile.boundingBox()).height;
  await tile.dragTo(page.locator(`[data-testid=week-column-${day}]`), {
    sourcePosition: { x: 4, y: height / 2 },
    targetPosition: { x: 4, y: 11 * 64 + height / 2 },
  });
  await eventually(
    () => read("Standups.md")?.includes(`**${day} 11:00–11:30 · Standup**`),
    "the standup moved to 11:00",
  );
});

test("the day view shows today's grid beside its panel, reached by its button or the D key", async () => {
  const day = localToday();
  writeFileSync(
    join(vault, "Clinic.md"),
    `Visits.\n\n---\n\n**${day} 13:00–14:00 · Dentist**\n`,
  );
  await row("Clinic").waitFor();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  await page.keyboard.press("d");
  const tile = page.locator(
    `[data-testid=calendar-day-view] [data-testid=week-column-${day}] [data-testid=calendar-entry]`,
    { hasText: "Dentist" },
  );
  await tile.waitFor();
  assert.equal(
    await page.locator("[data-testid=calendar-day-view] .week-column").count(),
    2,
  );
  // The panel lists the day's entries; one opens its note.
  const listed = page.locator(
    "[data-testid=calendar-day-panel] [data-testid=calendar-entry]",
    { hasText: "Dentist" },
  );
  await listed.waitFor();
  await page.screenshot({ path: join(outDir, "calendar-day.png") });
  // The next day is a day away, and the week button goes back to the week holding it.
  await page.click("[data-testid=calendar-next]");
  await listed.waitFor({ state: "detached" });
  await page.click("[data-testid=calendar-view-week]");
  assert.equal(
    await page.locator("[data-testid=calendar-week] .week-column").count(),
    7,
  );
  await page.keyboard.press("d");
  await page.click("[data-testid=calendar-today]");
  await listed.click();
  await page.waitForFunction(
    () =>
      document.querySelector("[data-testid=note-title]")?.value === "Clinic",
  );
});

test("a note made to repeat keeps its rule in its file and shows on the calendar's days", async () => {
  const day = localToday();
  const weekday = new Date(`${day}T12:00:00Z`).getUTCDay();
  const names = ["Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"];
  writeFileSync(join(vault, "Gym.md"), "Lift.\n");
  await row("Gym").waitFor();
  await openNote("Gym");
  await page.click("[data-testid=note-repeat]");
  await page.click("[data-testid=repeat-weekly]");
  await eventually(
    () =>
      read("Gym.md")?.includes(
        `recurrence:\n  freq: weekly\n  days: [${weekday}]\n  startDate: "${day}"\n`,
      ),
    "the weekly rule in the file",
  );
  await page
    .locator("[data-testid=note-repeat]", {
      hasText: new RegExp(`^Every ${names[weekday]}$`),
    })
    .waitFor();
  // A second weekday, and a time.
  const other = (weekday + 2) % 7;
  await page.click(`[data-testid=repeat-weekday-${other}]`);
  await page.click("[data-testid=repeat-timed]");
  await page.fill("[data-testid=repeat-time-start]", "07:00");
  await page.fill("[data-testid=repeat-time-end]", "08:00");
  await eventually(
    () =>
      read("Gym.md")?.includes(
        `  days: [${Math.min(weekday, other)}, ${Math.max(weekday, other)}]\n`,
      ) &&
      read("Gym.md").includes(`  timeStart: "07:00"\n  timeEnd: "08:00"\n`),
    "both weekdays and the time in the file",
  );
  await page.screenshot({ path: join(outDir, "repeat-editor.png") });
  // The repeats are on the calendar, not empty cards in the note; the file holds the rule only.
  assert.equal(await page.locator("[data-testid^=entry-header-]").count(), 0);
  assert.doesNotMatch(read("Gym.md"), /\*\*/);
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-week]");
  await page
    .locator(
      `[data-testid=week-column-${day}] [data-testid=calendar-entry].repeat`,
      { hasText: "Gym" },
    )
    .waitFor();
  assert.match(
    await page
      .locator(
        `[data-testid=week-column-${day}] [data-testid=calendar-entry].repeat`,
      )
      .first()
      .textContent(),
    /^07:00Gym$/,
  );
  // Clicked, a repeat opens its note with its card ready to write in; once written, the file
  // keeps it.
  await page
    .locator(
      `[data-testid=week-column-${day}] [data-testid=calendar-entry].repeat`,
    )
    .first()
    .click();
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Gym",
  );
  await page.locator("[data-testid^=entry-header-]").waitFor();
  assert.equal(await page.locator("[data-testid^=entry-header-]").count(), 1);
  await page.waitForFunction(() =>
    document.activeElement?.closest("[data-testid^=entry-body-]"),
  );
  await page.keyboard.type("Felt strong");
  await eventually(
    () =>
      read("Gym.md")?.includes("Felt strong") &&
      read("Gym.md").includes(`**${day}`),
    "the repeat written in, in the file",
  );
});

test("the year shows a dot on each day with entries, and a month's name opens it", async () => {
  const day = localToday();
  const month = day.slice(0, 7);
  await page.click("[data-testid=nav-calendar]");
  await page.keyboard.press("y");
  // Today holds the dentist, the standup and the gym: dots of their notes' colours.
  const dots = page.locator(`[data-testid=year-day-${day}] .year-dot`);
  await dots.first().waitFor();
  assert.ok((await dots.count()) >= 1);
  await page.screenshot({ path: join(outDir, "calendar-year.png") });
  await page.click(`[data-testid=open-month-${month}]`);
  await page
    .locator(`[data-testid=calendar-day-${day}] [data-testid=calendar-entry]`, {
      hasText: "Dentist",
    })
    .waitFor();
});

test("a drag down a day of the week makes an entry with that start and end", async () => {
  const day = localToday();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-week]");
  const column = page.locator(`[data-testid=week-column-${day}]`);
  await column.waitFor();
  // The column's top is midnight, wherever the grid is scrolled to.
  const box = await column.boundingBox();
  // From 15:00 to 16:30, at 64 pixels an hour, past the tiles at the column's right edge.
  const x = box.x + box.width - 6;
  await page.mouse.move(x, box.y + 15 * 64);
  await page.mouse.down();
  await page.mouse.move(x, box.y + 16 * 64, { steps: 4 });
  await page.locator("[data-testid=week-sweep]").waitFor();
  await page.mouse.move(x, box.y + 16.5 * 64, { steps: 4 });
  await page.mouse.up();
  await newNoteHolds(new RegExp(`\\*\\*${day} 15:00–16:30\\*\\*`));
});

test("a tile's bottom edge dragged down an hour ends its entry an hour later", async () => {
  const day = localToday();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-week]");
  const tile = page.locator(
    `[data-testid=week-column-${day}] [data-testid=calendar-entry]`,
    { hasText: "Dentist" },
  );
  await tile.waitFor();
  const box = await tile.boundingBox();
  const x = box.x + box.width / 2;
  await page.mouse.move(x, box.y + box.height - 3);
  await page.mouse.down();
  await page.mouse.move(x, box.y + box.height - 3 + 64, { steps: 5 });
  await page.mouse.up();
  await eventually(
    () => read("Clinic.md")?.includes(`**${day} 13:00–15:00 · Dentist**`),
    "the dentist until 15:00",
  );
  // Only the edge moved: the note did not open.
  assert.equal(await page.locator("[data-testid=calendar-week]").count(), 1);
});

test("an entry dragged to another day with Alt held is copied there in its note", async () => {
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  const chip = page.locator(
    `[data-testid=calendar-day-${month}-16] [data-testid=calendar-entry]`,
    { hasText: "Budget review" },
  );
  await chip.waitFor();
  const from = await chip.boundingBox();
  const to = await page
    .locator(`[data-testid=calendar-day-${month}-18]`)
    .boundingBox();
  await page.mouse.move(from.x + 10, from.y + from.height / 2);
  await page.mouse.down();
  await page.keyboard.down("Alt");
  await page.mouse.move(to.x + to.width / 2, to.y + to.height - 12, {
    steps: 6,
  });
  await page.mouse.up();
  await page.keyboard.up("Alt");
  await eventually(
    () =>
      read("Reviews.md")?.includes(
        `**${month}-18 10:00–11:00 · Budget review**`,
      ),
    "the copy on the 18th",
  );
  assert.ok(
    read("Reviews.md").includes(`**${month}-16 10:00–11:00 · Budget review**`),
    "the entry stays on the 16th",
  );
  // The undo key takes the copy back; the entry it came from stays.
  await page.keyboard.press("Control+z");
  await eventually(
    () =>
      !read("Reviews.md")?.includes(
        `**${month}-18 10:00–11:00 · Budget review**`,
      ),
    "the copy taken back",
  );
  assert.ok(
    read("Reviews.md").includes(`**${month}-16 10:00–11:00 · Budget review**`),
  );
});

test("a note taken off the calendar leaves it until it is shown again", async () => {
  const day = localToday();
  const tile = page.locator(
    `[data-testid=week-column-${day}] [data-testid=calendar-entry]`,
    { hasText: "Dentist" },
  );
  const showClinic = async (shown) => {
    await openNote("Clinic");
    const box = page.locator("[data-testid=note-on-calendar]");
    if (!(await box.isVisible()))
      await page.click("[data-testid=note-details-toggle]");
    await box.click();
    await page.waitForFunction(
      (wanted) =>
        document.querySelector("[data-testid=note-on-calendar]")?.checked ===
        wanted,
      shown,
    );
    await page.click("[data-testid=nav-calendar]");
    await page.click("[data-testid=calendar-view-week]");
  };
  await showClinic(false);
  await page
    .locator(`[data-testid=week-column-${day}] [data-testid=calendar-entry]`)
    .first()
    .waitFor();
  assert.equal(await tile.count(), 0);
  await showClinic(true);
  await tile.waitFor();
});

test("a tile dropped above the week's grid loses its time in its file", async () => {
  const day = localToday();
  writeFileSync(
    join(vault, "Pool.md"),
    `Lanes.\n\n---\n\n**${day} 18:00–19:00 · Swim**\n`,
  );
  await row("Pool").waitFor();
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-week]");
  const tile = page.locator(
    `[data-testid=week-column-${day}] [data-testid=calendar-entry]`,
    { hasText: "Swim" },
  );
  await tile.waitFor();
  await tile.scrollIntoViewIfNeeded();
  await tile.dragTo(page.locator(`[data-testid=week-untimed-${day}]`));
  await eventually(
    () => read("Pool.md")?.includes(`**${day} · Swim**`),
    "the entry without its time",
  );
  await page
    .locator(`[data-testid=week-untimed-${day}] [data-testid=calendar-entry]`, {
      hasText: "Swim",
    })
    .waitFor();
});

test("weeks start on the day chosen in Settings, and the filter shows only the notes picked", async () => {
  const day = localToday();
  await page.click("text=Settings");
  await page.selectOption("[data-testid=week-start-day]", "1");
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=settings]", { state: "detached" });
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  await page.waitForFunction(
    () => document.querySelector(".calendar-weekday")?.textContent === "Mon",
  );
  await page.click("[data-testid=calendar-view-week]");
  await page.waitForFunction(() =>
    document.querySelector(".week-day-name")?.textContent?.startsWith("Mon"),
  );
  const standup = page.locator(
    `[data-testid=week-column-${day}] [data-testid=calendar-entry]`,
    { hasText: "Standup" },
  );
  const swim = page.locator(
    `[data-testid=week-untimed-${day}] [data-testid=calendar-entry]`,
    { hasText: "Swim" },
  );
  await standup.waitFor();
  await swim.waitFor();
  // Picked in: only the Pool note's entries are left.
  await page.click("[data-testid=calendar-filter-button]");
  const poolId = await page
    .locator("[data-testid=calendar-filter] label", { hasText: "Pool" })
    .getAttribute("data-testid");
  await page.click(`[data-testid=${poolId}] input`);
  await page.waitForFunction(
    () =>
      document.querySelector("[data-testid=calendar-filter-button]")
        ?.textContent === "Filter (1)",
  );
  await standup.waitFor({ state: "detached" });
  await swim.waitFor();
  await page.screenshot({ path: join(outDir, "calendar-filter.png") });
  // Picked out: the reverse.
  await page.click("[data-testid=calendar-filter-out]");
  await swim.waitFor({ state: "detached" });
  await standup.waitFor();
  // Clear shows everything again; the week start stays after a restart.
  await page.click("[data-testid=calendar-filter-clear]");
  await swim.waitFor();
  await standup.waitFor();
});

test("an entry made a template is dragged from the sidebar onto the week's grid", async () => {
  const day = localToday();
  await openNote("Standups");
  await page.locator("[data-testid^=entry-menu-]").first().click();
  const setting = page.locator("[data-testid=menu-template]");
  assert.equal(await setting.getAttribute("title"), "Turn into Template");
  await setting.click();
  const template = page.locator("[data-testid=template-list] button", {
    hasText: "Standups - Standup",
  });
  await template.waitFor();
  await eventually(
    () => read(".tamble/templates.json")?.includes('"Standup"'),
    "the template in the vault's templates.json",
  );
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-week]");
  const column = page.locator(`[data-testid=week-column-${day}]`);
  await column.waitFor();
  await template.dragTo(column, { targetPosition: { x: 6, y: 15 * 64 + 5 } });
  await eventually(
    () => read("Standups.md")?.includes(`**${day} 15:00–15:30 · Standup**`),
    "an entry from the template at 15:00 for its half hour",
  );
  await page.screenshot({ path: join(outDir, "calendar-template.png") });
  // Turned off again, it leaves the sidebar.
  await openNote("Standups");
  await page.locator("[data-testid^=entry-menu-]").first().click();
  assert.equal(
    await page.locator("[data-testid=menu-template]").getAttribute("title"),
    "Remove Template",
  );
  await page.click("[data-testid=menu-template]");
  await template.waitFor({ state: "detached" });
});

test("the dates take their colours from Settings, and the pen puts a new entry into the open note", async () => {
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
  const other = localToday().endsWith("-21") ? `${month}-22` : `${month}-21`;
  const numberColor = () =>
    page
      .locator(`[data-testid=calendar-day-${other}] .calendar-day-number`)
      .evaluate((element) => element.style.color);
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  // Each day's number has a hue of its own by default.
  await eventually(async () => (await numberColor()) !== "", "a coloured day");
  await page.click("text=Settings");
  await page.selectOption("[data-testid=date-color-mode]", "neutral");
  await page.keyboard.press("Escape");
  await page.waitForSelector("[data-testid=settings]", { state: "detached" });
  await eventually(async () => (await numberColor()) === "", "neutral days");

  await openNote("Pool");
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-pen]");
  await page.waitForFunction(
    () =>
      document.querySelector("[data-testid=calendar-pen]")?.textContent ===
      "Pen: Pool",
  );
  await page.click("[data-testid=calendar-view-month]");
  const day = page.locator(`[data-testid=calendar-day-${other}]`);
  const box = await day.boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height - 6);
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Pool",
  );
  await eventually(
    () => new RegExp(`\\*\\*${other}\\b`).test(read("Pool.md") ?? ""),
    "the entry in the pen's note",
  );
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-pen]");
  await page.waitForFunction(
    () =>
      document.querySelector("[data-testid=calendar-pen]")?.textContent ===
      "Pen",
  );
});

test("the day's panel pinned stays beside the month, showing the day whose number was clicked", async () => {
  const now = new Date();
  const month = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}`;
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-day]");
  await page.click("[data-testid=day-panel-pin]");
  await page.click("[data-testid=calendar-view-month]");
  const panel = page.locator("[data-testid=calendar-day-panel]");
  await panel.waitFor();
  await page.click(`[data-testid=calendar-day-number-${month}-16]`);
  await page
    .locator("[data-testid=calendar-day-panel] [data-testid=calendar-entry]", {
      hasText: "Budget review",
    })
    .waitFor();
  await page.screenshot({ path: join(outDir, "calendar-pinned.png") });
  await page.click("[data-testid=day-panel-pin]");
  await panel.waitFor({ state: "detached" });
  // With Ctrl, a day's number opens the day's note, which lists what is on the day by its notes.
  await page.click(`[data-testid=calendar-day-number-${month}-16]`, {
    modifiers: ["Control"],
  });
  await page
    .locator("[data-testid^=entry-note-]", { hasText: "Reviews" })
    .waitFor();
  await page.screenshot({ path: join(outDir, "day-note.png") });
  await page
    .locator("[data-testid^=entry-note-]", { hasText: "Reviews" })
    .click();
  await page.waitForFunction(
    () =>
      document.querySelector("[data-testid=note-title]")?.value === "Reviews",
  );
});

// A date some days from today's, as "YYYY-MM-DD" in local time.
function localDayAfter(days) {
  const day = new Date();
  day.setDate(day.getDate() + days);
  return `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, "0")}-${String(day.getDate()).padStart(2, "0")}`;
}

test("a line typed in the add form is read as it is typed and becomes an event on its day", async () => {
  const tomorrow = localDayAfter(1);
  const [year, month] = tomorrow.split("-");
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-view-month]");
  await page.click("[data-testid=calendar-new-event]");
  const title = page.locator("[data-testid=add-title]");
  await title.pressSequentially(
    "Lunch with Sam tomorrow at noon at Blue Cafe",
    {
      delay: 15,
    },
  );
  const marks = page.locator("[data-testid=read-span]");
  await page.waitForFunction(
    () => document.querySelectorAll("[data-testid=read-span]").length === 2,
  );
  assert.deepEqual(await marks.allTextContents(), [
    "tomorrow at noon",
    "Blue Cafe",
  ]);
  assert.equal(await page.inputValue("[data-testid=add-date]"), tomorrow);
  assert.equal(await page.inputValue("[data-testid=add-time-start]"), "12:00");
  assert.equal(await page.inputValue("[data-testid=add-place]"), "Blue Cafe");
  await page.screenshot({ path: join(outDir, "add-form.png") });
  await title.press("Enter");
  await page.locator("[data-testid=add-form]").waitFor({ state: "detached" });
  await page
    .locator(
      `[data-testid=calendar-day-${tomorrow}] [data-testid=calendar-entry]`,
      { hasText: "Lunch with Sam" },
    )
    .waitFor();
  // The note is filed in the day's folder, its entry's header saying the day and the times.
  const file = `Calendar/${year}/${month}/${tomorrow}/Lunch with Sam.md`;
  await eventually(
    () => read(file)?.includes(`**${tomorrow} 12:00–13:00`),
    `the event's header in ${file}`,
  );
  assert.match(read(file), /Blue Cafe/);
});

test("a clicked mark stays in the title, and the palette makes a repeating event from a line", async () => {
  await page.click("[data-testid=nav-calendar]");
  await page.click("[data-testid=calendar-new-event]");
  const title = page.locator("[data-testid=add-title]");
  await title.pressSequentially("Look at the stars tonight", { delay: 10 });
  // No place is read after a looking word; the evening is read as a date.
  await page.locator("[data-testid=read-span]").first().waitFor();
  assert.deepEqual(
    await page.locator("[data-testid=read-span]").allTextContents(),
    ["tonight"],
  );
  // Clicked, the word is only marked as read, gives no date, and stays in the title.
  await page.locator("[data-testid=read-span]").first().click();
  await page.locator("[data-testid=read-span].gives-nothing").waitFor();
  await page.locator("[data-testid=add-hint]").waitFor({ state: "detached" });
  await page.keyboard.press("Escape");
  await page.locator("[data-testid=add-form]").waitFor({ state: "detached" });

  await page.keyboard.press("Control+k");
  await page
    .locator("[data-testid=palette-input]")
    .pressSequentially("Gym every mon, wed and fri at 7", { delay: 10 });
  const create = page.locator("[data-testid=palette-create]");
  await page.waitForFunction(() =>
    document
      .querySelector("[data-testid=palette-create]")
      ?.textContent?.startsWith("Create event"),
  );
  assert.equal(await create.textContent(), "Create event “Gym”");
  assert.match(
    await page.locator("[data-testid=palette-hint]").textContent(),
    /Mo\/We\/Fr/,
  );
  await page.screenshot({ path: join(outDir, "palette.png") });
  await page.keyboard.press("Enter");
  await page.waitForFunction(
    () => document.querySelector("[data-testid=note-title]")?.value === "Gym",
  );
  await eventually(
    () =>
      readdirSync(join(vault, "Calendar"), { recursive: true }).some(
        (name) =>
          name.endsWith("Gym.md") &&
          /days: \[1, 3, 5\]|days:\n\s*- 1/.test(
            read(join("Calendar", name)) ?? "",
          ),
      ),
    "Gym's repeat in its file",
  );
});

test("a folder is exported from Settings as an archive into a folder picked in the dialog", async () => {
  const { execFileSync } = await import("node:child_process");
  const { windowsTitled } = await import("../lib/x11.js");
  const target = join(home.home, "Exports");
  mkdirSync(target, { recursive: true });
  await page.click("[data-testid=open-settings]");
  await page.locator("[data-testid=export-vault]").waitFor();
  // The picker is modal in the host, so the click is made from the page, a moment later, and
  // not waited on.
  await page.evaluate(() => {
    setTimeout(
      () => document.querySelector("[data-testid=export-vault]").click(),
      10,
    );
  });
  // The folder picker is the toolkit's own dialog: its path field takes the typed folder.
  const title = "Choose where to save the archive";
  await eventually(() => windowsTitled(title).length > 0, "the folder picker");
  const [dialog] = windowsTitled(title);
  execFileSync("xdotool", ["windowfocus", "--sync", dialog.id]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "ctrl+a"]);
  execFileSync("xdotool", ["type", "--delay", "5", target]);
  execFileSync("xdotool", ["key", "--clearmodifiers", "Return"]);
  await eventually(
    () => readdirSync(target).some((name) => name.endsWith(".zip")),
    "the archive in the picked folder",
  );
  const archive = join(
    target,
    readdirSync(target).find((name) => name.endsWith(".zip")),
  );
  await page.locator(".notification", { hasText: "Exported tamble" }).waitFor();
  const listing = execFileSync("unzip", ["-l", archive], { encoding: "utf8" });
  assert.match(listing, /Budget\.md/);
  assert.match(listing, /Trips\/Rome\.md/);
  assert.match(listing, /Calendar\/\d{4}\/\d\d\/[\d-]+\/Lunch with Sam\.md/);
  await page.keyboard.press("Escape");
});

test("the agents' guide is read in Settings and added to the folder with its topics", async () => {
  await page.click("[data-testid=open-settings]");
  await page.click("[data-testid=guide-read]");
  const shownPage = page.locator("[data-testid=guide-page]");
  await shownPage.waitFor();
  assert.match(await shownPage.textContent(), /# Writing Markdown for tamble/);
  await page.click("[data-testid^=guide-add-]");
  await page
    .locator(".notification", { hasText: "AGENTS.md written" })
    .waitFor();
  await eventually(
    () => read("AGENTS.md")?.includes("# Writing Markdown for tamble"),
    "AGENTS.md in the folder",
  );
  assert.ok(readdirSync(join(vault, ".tamble", "agents")).length >= 5);
  // Added again, it is there already and nothing is written twice.
  await page.click("[data-testid^=guide-add-]");
  await page.locator(".notification", { hasText: "Already there" }).waitFor();
  await page.screenshot({ path: join(outDir, "agent-guide.png") });
  await page.keyboard.press("Escape");
});
