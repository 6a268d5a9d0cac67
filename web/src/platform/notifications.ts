// Transient notifications: info, success, error and loading messages shown in a corner of
// the page. A newer notification with the same id replaces the older one.

export type NotificationKind = "info" | "success" | "error" | "loading";

export interface NotificationAction {
  label: string;
  run: () => void;
}

export interface NotificationInput {
  kind: NotificationKind;
  title: string;
  id?: string;
  description?: string;
  /** Milliseconds until it goes; `Infinity` keeps it until dismissed (it then gets a close button). */
  durationMs?: number;
  action?: NotificationAction;
}

export interface Notification extends NotificationInput {
  id: string;
  durationMs: number;
  shownAt: number;
}

const kDefaultDurationMs = 5000;

type Listener = (notifications: readonly Notification[]) => void;

let current: Notification[] = [];
const history: Notification[] = [];
const listeners = new Set<Listener>();
const timers = new Map<string, ReturnType<typeof setTimeout>>();
let nextId = 0;

function publish(): void {
  for (const listener of [...listeners]) listener(current);
}

/** Shows a notification; answers its id, which `dismiss` takes. */
export function notify(input: NotificationInput): string {
  const id = input.id ?? `n${++nextId}`;
  const notification: Notification = {
    ...input,
    id,
    durationMs: input.durationMs ?? (input.kind === "loading" ? Infinity : kDefaultDurationMs),
    shownAt: Date.now(),
  };
  const old = timers.get(id);
  if (old !== undefined) clearTimeout(old);
  timers.delete(id);
  current = [...current.filter((n) => n.id !== id), notification];
  if (Number.isFinite(notification.durationMs)) {
    timers.set(
      id,
      setTimeout(() => dismiss(id), notification.durationMs),
    );
  }
  publish();
  return id;
}

/** Removes a notification now. */
export function dismiss(id: string): void {
  const timer = timers.get(id);
  if (timer !== undefined) clearTimeout(timer);
  timers.delete(id);
  const next = current.filter((n) => n.id !== id);
  if (next.length !== current.length) {
    current = next;
    publish();
  }
}

/** Keeps a notification in the page's history, for the notifications list. */
export function remember(notification: NotificationInput): void {
  history.push({ ...notification, id: notification.id ?? `h${history.length}`, durationMs: 0, shownAt: Date.now() });
}

export function notificationHistory(): readonly Notification[] {
  return history;
}

/** Runs the listener now and on every change; returns the unsubscribing function. */
export function subscribe(listener: Listener): () => void {
  listeners.add(listener);
  listener(current);
  return () => listeners.delete(listener);
}

export function visibleNotifications(): readonly Notification[] {
  return current;
}

const kNetworkFailure =
  /failed to fetch|networkerror|network request failed|timeout|ECONNREFUSED|load failed|failed to send a request/i;

/** Whether an error looks like the network being away rather than the request being wrong. */
export function isNetworkFailure(error: unknown): boolean {
  if (error instanceof TypeError) return true;
  const message = error instanceof Error ? error.message : String(error ?? "");
  return kNetworkFailure.test(message);
}

/** Tells the user an action failed: as being offline for network failures, else with the error's message. */
export function notifyFailure(action: string, error: unknown): string {
  if (isNetworkFailure(error)) {
    return notify({
      kind: "error",
      title: "You’re offline",
      description: `Couldn’t ${action}. Try again once you’re back online.`,
    });
  }
  const message = error instanceof Error ? error.message : String(error ?? "");
  return notify({ kind: "error", title: `Couldn’t ${action}`, description: message || undefined });
}
