// How an indent is shown: each step is 1.5 em.

/** The inline style for `indent` steps as padding (text, pictures) or margin (lists). */
export function indentStyle(indent: unknown, property: "padding-left" | "margin-left"): string {
  const steps = Number(indent) || 0;
  return steps > 0 ? `${property}: ${steps * 1.5}em` : "";
}
