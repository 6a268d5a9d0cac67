import { describe, expect, it } from "vitest";
import { WebChannel, type ChannelTransport } from "./web_channel";
import { unwrapAnswer, HostError } from "./bridge";

// A host stand-in that answers like the desktop host's channel: it describes one object
// with an invoke method and an event signal, and echoes calls back.
function fakeHost() {
  const sent: Record<string, unknown>[] = [];
  const transport: ChannelTransport = {
    onmessage: null,
    send(raw) {
      const message = JSON.parse(raw) as Record<string, unknown>;
      sent.push(message);
      const reply = (data: unknown) =>
        queueMicrotask(() => transport.onmessage?.({ data: JSON.stringify({ type: 10, id: message.id, data }) }));
      if (message.type === 3) {
        reply({
          host: {
            methods: [
              ["deleteLater", 0],
              ["invoke", 5],
            ],
            signals: [
              ["destroyed", 0],
              ["event", 7],
            ],
          },
        });
      } else if (message.type === 6) {
        reply(JSON.stringify({ ok: { method: message.method, args: message.args } }));
      }
    },
  };
  const emit = (signal: number, args: unknown[]) =>
    transport.onmessage?.({ data: JSON.stringify({ type: 1, object: "host", signal, args }) });
  return { transport, sent, emit };
}

describe("WebChannel", () => {
  it("calls methods by their published index and matches answers by id", async () => {
    const { transport } = fakeHost();
    const channel = await WebChannel.open(transport);
    const host = channel.object("host");
    const [first, second] = await Promise.all([host.call("invoke", "a", "{}"), host.call("invoke", "b", "[1]")]);
    expect(unwrapAnswer(first)).toEqual({ method: 5, args: ["a", "{}"] });
    expect(unwrapAnswer(second)).toEqual({ method: 5, args: ["b", "[1]"] });
  });

  it("connects once per signal and stops delivering after the last handler leaves", async () => {
    const { transport, sent, emit } = fakeHost();
    const channel = await WebChannel.open(transport);
    const host = channel.object("host");
    const seen: unknown[] = [];
    const off = host.connect("event", (...args) => seen.push(args));
    host.connect("event", () => undefined);
    expect(sent.filter((m) => m.type === 7)).toEqual([{ type: 7, object: "host", signal: 7 }]);
    emit(7, ["tamble://closing", ""]);
    emit(0, ["ignored"]);
    off();
    emit(7, ["again", ""]);
    expect(seen).toEqual([["tamble://closing", ""]]);
  });

  it("rejects calls to methods the host did not publish", async () => {
    const { transport } = fakeHost();
    const host = (await WebChannel.open(transport)).object("host");
    await expect(host.call("remove")).rejects.toThrow("host has no method remove");
  });
});

describe("unwrapAnswer", () => {
  it.each([
    ['{"ok":"x"}', "x"],
    ['{"ok":null}', null],
    [{ ok: [1] }, [1]],
  ])("returns the value of %j", (answer, expected) => {
    expect(unwrapAnswer(answer)).toEqual(expected);
  });

  it("turns an error answer into a HostError with the host's text", () => {
    expect(() => unwrapAnswer('{"error":"path is outside the vault"}')).toThrow(HostError);
    expect(() => unwrapAnswer('{"error":"path is outside the vault"}')).toThrow("path is outside the vault");
  });
});
