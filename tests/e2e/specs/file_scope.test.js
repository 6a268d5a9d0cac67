// A vault received from someone else, holding links out of it, opened in the window; then a
// script in the page tries every door to files outside the folders the person chose.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, symlinkSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, launchWindow, stop } from "../lib/app.js";

const outDir = new URL("../out/", import.meta.url).pathname;
mkdirSync(outDir, { recursive: true });

const home = freshHome();
const vault = join(home.home, "Documents", "tamble");
const outside = join(home.home, "outside");
mkdirSync(join(vault, "assets"), { recursive: true });
mkdirSync(outside, { recursive: true });
writeFileSync(join(vault, "Inside.md"), "# Inside\n\nA note of the vault.\n");
writeFileSync(join(vault, "assets", "dot.svg"), '<svg xmlns="http://www.w3.org/2000/svg" width="1" height="1"/>');
writeFileSync(join(outside, "Secret.md"), "# Secret plans\n\nNot for the page.\n");
writeFileSync(join(outside, "private.svg"), '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"/>');
symlinkSync("/etc", join(vault, "assets", "etc"));
symlinkSync(outside, join(vault, "Elsewhere"));
symlinkSync(join(outside, "Secret.md"), join(vault, "Linked.md"));
symlinkSync(join(outside, "private.svg"), join(vault, "assets", "linked.svg"));

const app = await launchWindow({ home });
after(async () => {
  await app.browser.close().catch(() => {});
  await stop(app.child);
});
const { page } = app;

const invoke = (command, args) =>
  page.evaluate(
    ([c, a]) => window.tamble.invoke(c, a).then((value) => ({ value }), (error) => ({ error: String(error.message) })),
    [command, args],
  );
const engine = (method, args) =>
  page.evaluate(
    ([m, a]) => window.tamble.engine(m, a).then((value) => ({ value }), (error) => ({ error: String(error.message) })),
    [method, args],
  );
const assetUrl = (path) => `asset://localhost/${encodeURIComponent(path)}`;
// The page reaches the asset scheme through pictures and media (this web engine does not fetch
// custom schemes), so a picture is the probe.
const pictureStatus = (url) =>
  page.evaluate(
    (u) =>
      new Promise((done) => {
        const picture = new Image();
        picture.onload = () => done("shown");
        picture.onerror = () => done("refused");
        picture.src = u;
      }),
    url,
  );

test("the vault opens with its own notes and none reached through its links", async () => {
  await page.waitForSelector("[data-testid=first-run]");
  await page.click("[data-testid=use-default-folder]");
  await page.waitForSelector(".tree-title:text('Inside')");
  const tree = await engine("tree", {});
  const titles = JSON.stringify(tree.value);
  assert.match(titles, /Inside/);
  assert.doesNotMatch(titles, /Secret/);
  assert.doesNotMatch(await page.textContent("body"), /Secret plans/);
  await page.screenshot({ path: join(outDir, "file-scope.png") });
});

test("no file of /etc or of the linked folder is reachable by any path", async () => {
  // The probe works: a picture of the vault itself is shown.
  assert.equal(await pictureStatus(assetUrl(join(vault, "assets", "dot.svg"))), "shown");
  for (const path of [join(vault, "assets", "linked.svg"), join(vault, "Elsewhere", "private.svg")]) {
    assert.equal(await pictureStatus(assetUrl(path)), "refused", path);
  }
  const waysOut = [
    join(vault, "assets", "etc", "passwd"),
    join(vault, "assets", "etc", "hostname"),
    join(vault, "Elsewhere", "Secret.md"),
    join(vault, "Linked.md"),
    join(vault, "assets", "etc", "..", "etc", "passwd"),
  ];
  for (const path of waysOut) {
    for (const command of ["fs_read_text_file", "fs_read_file", "fs_stat"]) {
      const answer = await invoke(command, { path });
      assert.match(answer.error ?? "", /^forbidden path/, `${command} ${path}`);
    }
  }
  for (const folder of [join(vault, "assets", "etc"), join(vault, "Elsewhere")]) {
    const answer = await invoke("fs_read_dir", { path: folder });
    assert.match(answer.error ?? "", /^forbidden path/, folder);
  }
  const written = await invoke("fs_write_text_file", { path: join(vault, "Elsewhere", "planted.md"), contents: "x" });
  assert.match(written.error ?? "", /^forbidden path/);
  assert.equal(existsSync(join(outside, "planted.md")), false);
  // The vault's own listing names the links but offers no way into them.
  const listing = await invoke("fs_read_dir", { path: join(vault, "assets") });
  const etc = listing.value.find((item) => item.name === "etc");
  assert.deepEqual([etc.isFile, etc.isDirectory, etc.isSymlink], [false, false, true]);
});

test("the page cannot grant itself a folder the person never chose", async () => {
  // The grants file sits in the application's data folder, named by its bundle identifier.
  const dataHome = join(home.home, ".local", "share");
  const grantsFiles = readdirSync(dataHome)
    .map((name) => join(dataHome, name, ".persisted-scope"))
    .filter((path) => existsSync(path));
  assert.equal(grantsFiles.length, 1, "the default vault's grant was saved");
  const [grantsFile] = grantsFiles;
  const before = readFileSync(grantsFile, "utf8");
  for (const path of ["/", "/etc", outside]) {
    const answer = await invoke("allow_vault", { path });
    assert.match(answer.error ?? "", /is not a folder you chose/, path);
    const opened = await engine("openVault", { path });
    assert.match(opened.error ?? "", /is not a folder you chose/, path);
  }
  assert.match((await invoke("fs_read_text_file", { path: "/etc/hostname" })).error ?? "", /^forbidden path/);
  assert.equal(await pictureStatus(assetUrl(join(outside, "private.svg"))), "refused");
  const saved = readFileSync(grantsFile, "utf8");
  assert.equal(saved, before);
  assert.doesNotMatch(saved, /"\/\*\*"|\/etc|outside/);
  // The folder the person chose is still granted.
  assert.equal((await invoke("allow_vault", { path: vault })).error, undefined);
});
