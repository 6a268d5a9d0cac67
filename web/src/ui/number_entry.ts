// A number property's value as a person types it and as it is shown, by the property's number
// options: a format (plain, integer, decimal, percent or duration), a unit and decimals.

export interface NumberOptions {
  format?: string;
  unit?: string;
  decimals?: number;
}

/** The number options of a property definition's options (kept under `number`). */
export function numberOptionsOf(options: unknown): NumberOptions {
  const given = ((options as { number?: unknown } | undefined)?.number ?? {}) as Record<string, unknown>;
  return {
    format: typeof given.format === "string" ? given.format : undefined,
    unit: typeof given.unit === "string" && given.unit !== "" ? given.unit : undefined,
    decimals: typeof given.decimals === "number" ? given.decimals : undefined,
  };
}

/** The value typed text stands for, or null when it is no number (the old value then stays). */
export function readNumberEntry(typed: string, options: NumberOptions): number | null {
  let text = typed.trim();
  if (options.format === "duration") {
    const parts = /^(?:(\d+(?:\.\d+)?)\s*h)?\s*(?:(\d+(?:\.\d+)?)\s*m)?$/i.exec(text);
    if (parts && (parts[1] || parts[2])) return Number(parts[1] ?? 0) * 60 + Number(parts[2] ?? 0);
  }
  if (options.unit && text.endsWith(options.unit)) text = text.slice(0, -options.unit.length);
  const percent = text.trimEnd().endsWith("%") || options.format === "percent";
  const number = Number(text.replace(/[,%\s]/g, ""));
  if (text.replace(/[,%\s]/g, "") === "" || !Number.isFinite(number)) return null;
  const value = percent ? number / 100 : number;
  return options.format === "integer" ? Math.round(value) : value;
}

/** How a value shows: 25%, 1h 30m, 3 kg, 2.50. */
export function showNumber(value: number, options: NumberOptions): string {
  const fixed = (number: number) =>
    options.decimals !== undefined ? number.toFixed(options.decimals) : String(Number(number.toFixed(10)));
  if (options.format === "percent") return `${fixed(value * 100)}%`;
  if (options.format === "duration") {
    const total = Math.round(value);
    const hours = Math.floor(total / 60);
    const minutes = total - hours * 60;
    if (hours > 0 && minutes > 0) return `${hours}h ${minutes}m`;
    return hours > 0 ? `${hours}h` : `${minutes}m`;
  }
  const shown = options.format === "integer" ? String(Math.round(value)) : fixed(value);
  return options.unit ? `${shown} ${options.unit}` : shown;
}
