// What plain text becomes as a document tree: the one rule the engine, the editor and the merge
// share (the engine's tests read the same table of cases).
import type { DocNode } from "./engine";

function paragraphOf(lines: string[]): DocNode {
  const content: DocNode[] = [];
  lines.forEach((line, index) => {
    if (index > 0) content.push({ type: "hardBreak" });
    if (line !== "") content.push({ type: "text", text: line });
  });
  return { type: "paragraph", content };
}

/** One paragraph per run of lines between blank lines, the lines of a run joined by hard breaks;
 * text with no such run is one empty paragraph. */
export function plainTextDoc(text: string): DocNode {
  const blocks: DocNode[] = [];
  let run: string[] = [];
  for (const rawLine of text.split("\n")) {
    // Text from files may carry CRLF line ends.
    const line = rawLine.endsWith("\r") ? rawLine.slice(0, -1) : rawLine;
    if (line.trim() === "") {
      if (run.length > 0) blocks.push(paragraphOf(run));
      run = [];
    } else {
      run.push(line);
    }
  }
  if (run.length > 0) blocks.push(paragraphOf(run));
  return { type: "doc", content: blocks.length > 0 ? blocks : [{ type: "paragraph" }] };
}
