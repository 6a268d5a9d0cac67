// The property types a person can choose, and what the interface says before and after a type
// change.

export const kPropertyTypes: { type: string; label: string }[] = [
  { type: "text", label: "Text" },
  { type: "number", label: "Number" },
  { type: "select", label: "Select" },
  { type: "multi_select", label: "Multi-select" },
  { type: "date", label: "Date" },
  { type: "checkbox", label: "Checkbox" },
  { type: "url", label: "URL" },
];

export function typeLabel(type: string): string {
  return kPropertyTypes.find((known) => known.type === type)?.label ?? type;
}

/** "1 value", "3 values". */
export function countOf(count: number, noun: string, plural = `${noun}s`): string {
  return `${count} ${count === 1 ? noun : plural}`;
}

/** What a type change would do to the values, as the question before it says. */
export function typeChangePreview(outcome: { values: number; cleared: number; cut: number }, label: string): string {
  const { values, cleared, cut } = outcome;
  if (values === 0) return "Values are converted where they can be read in the new type; the rest are dropped.";
  if (cleared === 0 && cut === 0) return `All ${countOf(values, "value")} can be read as ${label}.`;
  const parts = [
    cleared > 0
      ? `${cleared} of ${countOf(values, "value")} can’t be read as ${label} and will be deleted`
      : `All ${countOf(values - cleared, "value")} can be read as ${label}`,
  ];
  if (cut > 0) parts.push(`${cut} with several options ${cut === 1 ? "keeps" : "keep"} only the first`);
  return `${parts.join("; ")}.`;
}
