// Forwards the page's warnings and errors, uncaught errors and unhandled rejections into the
// host's log file.
import { invoke } from "./bridge";

type Level = "warn" | "error";

/** One console argument as log text: errors as name and message, text as is, else JSON. */
export function describeArgument(value: unknown): string {
  if (value instanceof Error) return `${value.name}: ${value.message}`;
  if (typeof value === "string") return value;
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

export function describeArguments(args: readonly unknown[]): string {
  return args.map(describeArgument).join(" ");
}

/** Starts forwarding; answers the function that stops it and restores the console. */
export function startLogForwarding(
  write: (level: Level, message: string) => Promise<unknown> = defaultWrite,
): () => void {
  const original = { warn: console.warn, error: console.error };
  const forward = (level: Level, args: unknown[]) => {
    write(level, describeArguments(args)).catch(() => undefined);
  };
  console.warn = (...args: unknown[]) => {
    original.warn.apply(console, args);
    forward("warn", args);
  };
  console.error = (...args: unknown[]) => {
    original.error.apply(console, args);
    forward("error", args);
  };
  const onError = (event: ErrorEvent) => {
    write("error", `uncaught: ${event.message} (${event.filename}:${event.lineno})`).catch(() => undefined);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    write("error", `unhandled rejection: ${describeArgument(event.reason)}`).catch(() => undefined);
  };
  window.addEventListener("error", onError);
  window.addEventListener("unhandledrejection", onRejection);
  return () => {
    console.warn = original.warn;
    console.error = original.error;
    window.removeEventListener("error", onError);
    window.removeEventListener("unhandledrejection", onRejection);
  };
}

function defaultWrite(level: Level, message: string): Promise<unknown> {
  return invoke("log", { level, message });
}
