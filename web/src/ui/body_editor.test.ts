import { describe, expect, it } from "vitest";
import type { PageState } from "../app/store";
import { openVaultRoot, pictureUrl } from "./BodyEditor";

describe("pictureUrl", () => {
  it.each([
    ["assets/p.png", "/v", "asset://localhost/%2Fv%2Fassets%2Fp.png"],
    ["assets/My Pic.png", "/Users/x/My Notes/", "asset://localhost/%2FUsers%2Fx%2FMy%20Notes%2Fassets%2FMy%20Pic.png"],
    ["https://example.com/p.png", "/v", null],
    ["data:image/png;base64,AAAA", "/v", null],
    ["assets/p.png", null, null],
    [null, "/v", null],
  ])("%j in %j", (src, root, url) => {
    expect(pictureUrl(src, root)).toBe(url);
  });
});

describe("openVaultRoot", () => {
  const vault = (id: string, root: string, home: boolean) => ({
    id,
    root,
    home,
    name: id,
    rootNoteId: `root-${id}`,
    state: "ready",
    message: "",
    warnings: [],
  });
  const state = (vaultId: string | undefined) =>
    ({
      engineState: { vaults: [vault("a", "/home/a", true), vault("b", "/work/b", false)] },
      open: vaultId === undefined ? null : { note: { id: "n", title: "N", vaultId }, entries: [] },
    }) as unknown as PageState;

  it("takes the open note's vault, else the home one", () => {
    expect(openVaultRoot(state("b"))).toBe("/work/b");
    expect(openVaultRoot(state("a"))).toBe("/home/a");
    expect(openVaultRoot(state(undefined))).toBe("/home/a");
  });
});
