// Typing in the window changes only what was typed: Markdown that somebody else wrote (a package's
// README with linked badges, one with reference links, a note of ASCII art in indented code) is
// opened in the real app, a sentence is typed at the end of one paragraph, and the file must be
// the file as the app opened it with that sentence inserted and nothing else changed.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { launchWindow, freshHome, stop, repoRoot } from "../lib/app.js";
import { eventually } from "../lib/wait.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const home = freshHome();
const vault = join(home.home, "Documents", "tamble");
mkdirSync(vault, { recursive: true });

const packageReadme = (name) => readFileSync(join(repoRoot, "web", "node_modules", name, "README.md"), "utf8");
const notes = [
  {
    title: "Tiptap core",
    text: packageReadme("@tiptap/core"),
    // The last paragraph, below three badges that are pictures inside links.
    paragraph: "Tiptap is open sourced software",
  },
  {
    title: "CSS syntax patches",
    text: packageReadme("@csstools/css-syntax-patches-for-csstree"),
    paragraph: "grouping contains a combination",
  },
  {
    title: "Ascii art",
    text:
      "A drawing made of characters:\n\n" +
      "    +-------+      +-------+\n" +
      "    | input | ---> | notes |\n" +
      "    +-------+      +-------+\n\n" +
      "It is kept _exactly_ as drawn,\nline by line.\n",
    paragraph: "It is kept",
  },
];
for (const note of notes) writeFileSync(join(vault, `${note.title}.md`), note.text);

const running = [];
after(async () => {
  for (const app of running) {
    await app.browser.close().catch(() => {});
    await stop(app.child);
  }
});

const read = (title) => {
  const path = join(vault, `${title}.md`);
  return existsSync(path) ? readFileSync(path, "utf8") : null;
};

const app = await launchWindow({ home });
running.push(app);
const { page } = app;
await page.waitForSelector("[data-testid=first-run]");
await page.click("[data-testid=use-default-folder]");
await page.waitForSelector("[data-testid=new-note]");

for (const note of notes) {
  test(`typing into “${note.title}” changes only the line typed in`, async () => {
    // The open gives each file its id; that is the text the typing must leave alone.
    const { value: opened } = await eventually(() => read(note.title)?.startsWith("---\nid: ") && read(note.title), "the id", 10000);
    await page.click(`.tree-row:has(.tree-title:text-is("${note.title}"))`);
    await page.waitForFunction((title) => document.querySelector("[data-testid=note-title]")?.value === title, note.title);
    const paragraph = page.locator("[data-testid=note-body] p", { hasText: note.paragraph }).first();
    await paragraph.waitFor();
    const box = await paragraph.boundingBox();
    await paragraph.click({ position: { x: box.width - 2, y: box.height - 6 } });
    await page.keyboard.press("End");
    await page.keyboard.type(" Typed here.", { delay: 20 });

    const { value: written } = await eventually(() => read(note.title)?.includes(" Typed here.") && read(note.title), "the typing", 10000);
    await page.screenshot({ path: join(outDir, `lossless-${note.title.toLowerCase().replaceAll(" ", "-")}.png`) });
    const at = written.indexOf(" Typed here.");
    const expected = opened.slice(0, at) + " Typed here." + opened.slice(at);
    assert.equal(written, expected, "only the typed words were added");
    const line = written.slice(written.lastIndexOf("\n", at) + 1, written.indexOf("\n", at));
    assert.ok(opened.includes(line.replace(" Typed here.", "")), `typed at the end of a line of the file: ${line}`);
  });
}
