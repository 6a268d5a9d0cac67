import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { launchBrowserMode, launchChromium, stop } from "../lib/app.js";

const browser = await launchChromium();
after(() => browser.close());

// The page's automation handle reaches the engine as the interface does.
const ask = (page, method, args = {}) => page.evaluate(([m, a]) => window.tamble.engine(m, a), [method, args]);

test("an edit sent just before the app is told to end is in the file", async () => {
  const server = await launchBrowserMode();
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.tamble?.engine);
    const state = await ask(page, "useFolder");
    assert.equal(state.vaults[0].state, "ready");
    const { noteId } = await ask(page, "op", { op: "createNote" });
    await ask(page, "op", { op: "updateNoteTitle", noteId, title: "Packing list" });
    const content = {
      type: "doc",
      content: [{ type: "paragraph", content: [{ type: "text", text: "Boots and a warm hat" }] }],
    };
    await ask(page, "op", { op: "updateNoteContent", noteId, content });
    // Well inside the writer's pause: nothing is on disk yet unless the quit writes it.
    await stop(server.child);
    const file = join(server.home.home, "Documents", "tamble", "Packing list.md");
    assert.ok(existsSync(file), "the note's file exists");
    assert.match(readFileSync(file, "utf8"), /Boots and a warm hat/);
  } finally {
    await stop(server.child);
  }
});
