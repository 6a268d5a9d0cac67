// A client for the host's object channel: the JSON message protocol that the desktop host
// speaks over the web view's built-in transport and, in browser mode, over a WebSocket.

/** Message kinds of the channel protocol. */
export const enum MessageType {
  Signal = 1,
  PropertyUpdate = 2,
  Init = 3,
  Idle = 4,
  Debug = 5,
  InvokeMethod = 6,
  ConnectToSignal = 7,
  DisconnectFromSignal = 8,
  SetProperty = 9,
  Response = 10,
}

/** The minimal transport both the web view and a WebSocket can provide. */
export interface ChannelTransport {
  send(message: string): void;
  onmessage: ((event: { data: unknown }) => void) | null;
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

interface ObjectDescription {
  methods?: [string, number][];
  signals?: [string, number][];
  properties?: unknown[];
}

type SignalHandler = (...args: Json[]) => void;

/** A host object as the page sees it: methods by name and signals to connect to. */
export class RemoteObject {
  private readonly methodIndex = new Map<string, number>();
  private readonly signalIndex = new Map<string, number>();
  private readonly handlers = new Map<number, SignalHandler[]>();

  constructor(
    readonly name: string,
    description: ObjectDescription,
    private readonly channel: WebChannel,
  ) {
    for (const [methodName, index] of description.methods ?? []) {
      // Overloads arrive with their signature; the plain name points at the first one.
      const plain = methodName.replace(/\(.*$/, "");
      if (!this.methodIndex.has(plain)) this.methodIndex.set(plain, index);
    }
    for (const [signalName, index] of description.signals ?? []) {
      this.signalIndex.set(signalName.replace(/\(.*$/, ""), index);
    }
  }

  /** Calls a method of the host object; resolves with its return value. */
  call(method: string, ...args: Json[]): Promise<Json> {
    const index = this.methodIndex.get(method);
    if (index === undefined) {
      return Promise.reject(new Error(`${this.name} has no method ${method}`));
    }
    return this.channel.request({ type: MessageType.InvokeMethod, object: this.name, method: index, args });
  }

  /** Runs the handler each time the host emits the signal; returns the disconnecting function. */
  connect(signal: string, handler: SignalHandler): () => void {
    const index = this.signalIndex.get(signal);
    if (index === undefined) throw new Error(`${this.name} has no signal ${signal}`);
    const list = this.handlers.get(index) ?? [];
    if (list.length === 0) {
      this.channel.post({ type: MessageType.ConnectToSignal, object: this.name, signal: index });
    }
    list.push(handler);
    this.handlers.set(index, list);
    return () => {
      const remaining = (this.handlers.get(index) ?? []).filter((h) => h !== handler);
      this.handlers.set(index, remaining);
      if (remaining.length === 0) {
        this.channel.post({ type: MessageType.DisconnectFromSignal, object: this.name, signal: index });
      }
    };
  }

  /** Delivers a signal from the host to the connected handlers. */
  deliver(signalIndex: number, args: Json[]): void {
    for (const handler of this.handlers.get(signalIndex) ?? []) handler(...args);
  }
}

/** One channel to the host, holding its objects once the host has described them. */
export class WebChannel {
  readonly objects = new Map<string, RemoteObject>();
  private nextId = 0;
  private readonly pending = new Map<number, (data: Json) => void>();

  private constructor(private readonly transport: ChannelTransport) {
    transport.onmessage = (event) => this.receive(event.data);
  }

  /** Opens the channel: asks the host for its objects and resolves once they are known. */
  static open(transport: ChannelTransport): Promise<WebChannel> {
    const channel = new WebChannel(transport);
    return channel.request({ type: MessageType.Init }).then((data) => {
      const described = (data ?? {}) as Record<string, ObjectDescription>;
      for (const [name, description] of Object.entries(described)) {
        channel.objects.set(name, new RemoteObject(name, description, channel));
      }
      channel.post({ type: MessageType.Idle });
      return channel;
    });
  }

  /** The host object of that name; throws when the host did not publish one. */
  object(name: string): RemoteObject {
    const found = this.objects.get(name);
    if (!found) throw new Error(`the host has no object ${name}`);
    return found;
  }

  request(message: Record<string, Json>): Promise<Json> {
    const id = this.nextId++;
    return new Promise((resolve) => {
      this.pending.set(id, resolve);
      this.post({ ...message, id });
    });
  }

  post(message: Record<string, Json>): void {
    this.transport.send(JSON.stringify(message));
  }

  private receive(raw: unknown): void {
    let message: Record<string, Json>;
    try {
      message = (typeof raw === "string" ? JSON.parse(raw) : raw) as Record<string, Json>;
    } catch {
      console.error("[bridge] unreadable message from the host");
      return;
    }
    switch (message.type) {
      case MessageType.Response: {
        const id = message.id as number;
        const resolve = this.pending.get(id);
        if (resolve) {
          this.pending.delete(id);
          resolve(message.data ?? null);
        }
        break;
      }
      case MessageType.Signal: {
        const target = this.objects.get(message.object as string);
        target?.deliver(message.signal as number, (message.args as Json[]) ?? []);
        break;
      }
      case MessageType.PropertyUpdate:
        // Property values are not used by the page; acknowledge so the host keeps sending.
        this.post({ type: MessageType.Idle });
        break;
      default:
        break;
    }
  }
}
