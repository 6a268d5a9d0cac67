import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { describe, expect, it } from "vitest";
import type { DocNode } from "./engine";
import { plainTextDoc } from "./plain_text";

// The engine's tests read the same table, so both sides turn text into the same tree.
const table = JSON.parse(
  // Tests run from the interface's own folder.
  readFileSync(resolve(process.cwd(), "../tests/fixtures/plain_text_documents.json"), "utf8"),
) as { cases: { name: string; text: string; doc: DocNode }[] };

describe("plainTextDoc", () => {
  it.each(table.cases)("$name", ({ text, doc }) => {
    expect(plainTextDoc(text)).toEqual(doc);
  });
});
