import { createElement, forwardRef, type MouseEvent } from "react";
import type { Body, DocNode } from "../engine/engine";

/** One line of a body as the preview shows it: its text, and its heading level when it is one. */
export interface PreviewLine {
  text: string;
  level: number;
}

const kTextBlocks = new Set(["paragraph", "heading", "codeBlock"]);

// The text a block shows: its text runs, hashtags with their "#", hard breaks as line breaks.
function inlineText(node: DocNode): string {
  if (node.type === "text") return node.text ?? "";
  if (node.type === "hashtag") return `#${String(node.attrs?.tagName ?? "")}`;
  if (node.type === "hardBreak") return "\n";
  return (node.content ?? []).map(inlineText).join("");
}

/** A body's lines, one per text block in reading order, for a light stand-in of its editor. */
export function previewLines(body: Body | null | undefined): PreviewLine[] {
  if (body == null) return [{ text: "", level: 0 }];
  if (typeof body === "string")
    return body
      .replace(/\r\n?/g, "\n")
      .split("\n")
      .map((text) => ({ text, level: 0 }));
  const lines: PreviewLine[] = [];
  const walk = (node: DocNode) => {
    if (kTextBlocks.has(node.type)) {
      lines.push({ text: inlineText(node), level: node.type === "heading" ? Number(node.attrs?.level) || 1 : 0 });
    } else {
      for (const child of node.content ?? []) walk(child);
    }
  };
  walk(body);
  return lines.length > 0 ? lines : [{ text: "", level: 0 }];
}

/** Where the person pressed on a preview, so the editor that replaces it can put the caret there. */
export interface PreviewPoint {
  left: number;
  top: number;
}

/** A body shown as static text in the editor's own styles (about its height), until its editor
 * mounts; pressing or focusing it asks for the editor. */
export const BodyPreview = forwardRef<
  HTMLDivElement,
  { doc: Body | null | undefined; testId: string; onActivate(point: PreviewPoint | null): void }
>(function BodyPreview({ doc, testId, onActivate }, ref) {
  const onMouseDown = (event: MouseEvent) => {
    // The editor takes the press: the caret goes where the text was pressed.
    event.preventDefault();
    onActivate({ left: event.clientX, top: event.clientY });
  };
  return (
    <div className="tamble-editor-frame" ref={ref}>
      <div
        className="tamble-editor tamble-editor-preview"
        data-testid={`${testId}-preview`}
        tabIndex={0}
        onMouseDown={onMouseDown}
        onFocus={() => onActivate(null)}
      >
        {previewLines(doc).map((line, index) =>
          createElement(line.level ? `h${Math.min(6, line.level)}` : "p", { key: index }, line.text || <br />),
        )}
      </div>
    </div>
  );
});
