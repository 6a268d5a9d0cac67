// A typed line as the engine reads it, asked again on every change, and the line shown with the
// pieces it was read from marked.
import { useEffect, useRef, useState, type RefObject } from "react";
import type { PageStore } from "../app/store";
import type { EngineRequests, EventReading, EventSpan } from "../engine/engine";

export type ReadingAsk = Omit<EngineRequests["parseEventText"][0], "text">;

/** The present moment as "YYYY-MM-DDTHH:MM" in local time. */
export function localMoment(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return (
    `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}` +
    `T${pad(now.getHours())}:${pad(now.getMinutes())}`
  );
}

/** The text a span is ignored by: trimmed, lower-cased, white space made single blanks. */
export function ignoredText(text: string): string {
  return text.trim().toLowerCase().replace(/\s+/g, " ");
}

/**
 * The engine's reading of `text`, asked whenever the text or what is asked changes; an answer that
 * arrives after a newer question is dropped. Until the answer comes the whole line is the title and
 * the reading is not `settled`.
 */
export function useEventReading(store: PageStore, text: string, ask: ReadingAsk): EventReading & { settled: boolean } {
  const [reading, setReading] = useState<{ text: string; key: string; answer: EventReading } | null>(null);
  const asked = useRef(0);
  const key = JSON.stringify(ask);
  useEffect(() => {
    const question = ++asked.current;
    if (text.trim() === "") {
      setReading(null);
      return;
    }
    store.engineRequest("parseEventText", { text, ...(JSON.parse(key) as ReadingAsk) }).then(
      (answer) => {
        if (question === asked.current) setReading({ text, key, answer });
      },
      () => {
        if (question === asked.current) setReading(null);
      },
    );
  }, [store, text, key]);
  if (reading && reading.text === text && reading.key === key) return { ...reading.answer, settled: true };
  return { spans: [], title: text.trim(), settled: text.trim() === "" };
}

/** The line cut into plain pieces and the spans it was read from, in order. */
export function markedPieces(text: string, spans: readonly EventSpan[]): { text: string; span?: EventSpan }[] {
  const pieces: { text: string; span?: EventSpan }[] = [];
  let at = 0;
  for (const span of spans) {
    if (span.start < at || span.end > text.length || span.end <= span.start) continue;
    if (span.start > at) pieces.push({ text: text.slice(at, span.start) });
    pieces.push({ text: text.slice(span.start, span.end), span });
    at = span.end;
  }
  if (at < text.length) pieces.push({ text: text.slice(at) });
  return pieces;
}

/**
 * A one-line field whose recognised pieces are marked: the marks lie over the field's own text, in
 * the same font and scrolled with it, and only they take clicks, which ignore the piece clicked.
 */
export function MarkedLine({
  value,
  spans,
  onChange,
  onIgnore,
  onEnter,
  placeholder,
  testId,
  inputRef,
}: {
  value: string;
  spans: readonly EventSpan[];
  onChange: (text: string) => void;
  onIgnore: (span: EventSpan) => void;
  onEnter: () => void;
  placeholder: string;
  testId: string;
  inputRef?: RefObject<HTMLInputElement>;
}) {
  const overlay = useRef<HTMLDivElement>(null);
  const ownInput = useRef<HTMLInputElement>(null);
  const input = inputRef ?? ownInput;
  const followScroll = () => {
    if (overlay.current && input.current) overlay.current.scrollLeft = input.current.scrollLeft;
  };
  useEffect(followScroll);
  return (
    <div className="marked-line">
      <input
        ref={input}
        autoFocus
        className="marked-line-input"
        data-testid={testId}
        placeholder={placeholder}
        aria-label={placeholder}
        value={value}
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
        onScroll={followScroll}
        onSelect={followScroll}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            onEnter();
          }
        }}
      />
      <div ref={overlay} className="marked-line-marks" aria-hidden="true">
        {markedPieces(value, spans).map((piece, index) =>
          piece.span ? (
            <mark
              key={index}
              className={`read-span read-${piece.span.kind}${piece.span.gives.length ? "" : " gives-nothing"}`}
              data-testid="read-span"
              data-kind={piece.span.kind}
              title="Click to keep these words in the title"
              onMouseDown={(event) => {
                event.preventDefault();
                onIgnore(piece.span as EventSpan);
              }}
            >
              {piece.text}
            </mark>
          ) : (
            <span key={index}>{piece.text}</span>
          ),
        )}
      </div>
    </div>
  );
}
