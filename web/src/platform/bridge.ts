// The page's road to the desktop host: named commands with JSON arguments, answered with a
// value or a short error text, and events the host emits.
import { WebChannel, type ChannelTransport, type RemoteObject } from "./web_channel";

declare global {
  interface Window {
    qt?: { webChannelTransport?: ChannelTransport };
  }
}

/** A failed host command; `message` is the host's short error text. */
export class HostError extends Error {}

let sharedChannel: Promise<WebChannel> | null = null;
let hostObject: Promise<RemoteObject> | null = null;

function openTransport(): Promise<ChannelTransport> {
  const builtIn = window.qt?.webChannelTransport;
  if (builtIn) return Promise.resolve(builtIn);
  // Browser mode: the bundle is served below a secret token path and the channel lives
  // on a WebSocket beside it.
  const token = location.pathname.split("/").filter(Boolean)[0] ?? "";
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const socket = new WebSocket(`${scheme}//${location.host}/${token}/bridge`);
  return new Promise((resolve, reject) => {
    const transport: ChannelTransport = {
      send: (message) => socket.send(message),
      onmessage: null,
    };
    socket.onmessage = (event) => transport.onmessage?.({ data: event.data });
    socket.onopen = () => resolve(transport);
    socket.onerror = () => reject(new HostError("the host bridge is not reachable"));
  });
}

/** The page's one channel to the host, opened on first use; it carries `host` and `engine`. */
export function openChannel(): Promise<WebChannel> {
  sharedChannel ??= openTransport().then((transport) => WebChannel.open(transport));
  return sharedChannel;
}

function host(): Promise<RemoteObject> {
  hostObject ??= openChannel().then((channel) => channel.object("host"));
  return hostObject;
}

/** Interprets the host's answer envelope: `{ok: value}` or `{error: text}`. */
export function unwrapAnswer<T>(answer: unknown): T {
  const parsed = typeof answer === "string" ? (JSON.parse(answer) as unknown) : answer;
  if (parsed && typeof parsed === "object" && "error" in parsed) {
    throw new HostError(String((parsed as { error: unknown }).error));
  }
  if (parsed && typeof parsed === "object" && "ok" in parsed) {
    return (parsed as { ok: T }).ok;
  }
  throw new HostError("unreadable answer from the host");
}

/** Calls a host command by its name; rejects with a HostError carrying the host's text. */
export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const target = await host();
  const answer = await target.call("invoke", command, JSON.stringify(args));
  return unwrapAnswer<T>(answer);
}

/** Runs the handler for every host event of that name; returns the unlistening function. */
export async function listen(name: string, handler: (payload: unknown) => void): Promise<() => void> {
  const target = await host();
  return target.connect("event", (eventName, payload) => {
    if (eventName !== name) return;
    handler(typeof payload === "string" && payload !== "" ? JSON.parse(payload) : null);
  });
}
