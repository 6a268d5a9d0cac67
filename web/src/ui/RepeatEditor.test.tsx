import { afterEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import type { RecurrenceRule } from "../engine/engine";
import { RepeatEditor } from "./RepeatEditor";
import { roundedNow, storedRule, withDayToggled, withFrequency, withStart, withUntil } from "./repeat_rule";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// 2026-12-15 is a Tuesday.
const base: RecurrenceRule = { freq: "daily", startDate: "2026-12-15" };

describe("a repeat rule's changes", () => {
  it.each<[string, RecurrenceRule, RecurrenceRule]>([
    ["weekly picks the start's weekday", withFrequency(base, "weekly"), { ...base, freq: "weekly", days: [2] }],
    ["monthly picks the start's day", withFrequency(base, "monthly"), { ...base, freq: "monthly", monthDays: [15] }],
    [
      "a weekday picked joins, sorted when stored",
      storedRule(withDayToggled({ ...base, freq: "weekly", days: [2] }, 0)),
      { ...base, freq: "weekly", days: [0, 2] },
    ],
    [
      "the last weekday stays picked",
      withDayToggled({ ...base, freq: "weekly", days: [2] }, 2),
      { ...base, freq: "weekly", days: [2] },
    ],
    [
      "a day let go leaves",
      withDayToggled({ ...base, freq: "monthly", monthDays: [1, 15] }, 1),
      { ...base, freq: "monthly", monthDays: [15] },
    ],
    ["an end before the start is refused", withUntil(base, "2026-12-01"), base],
    ["an empty end clears it", withUntil({ ...base, until: "2027-01-01" }, ""), { ...base, until: undefined }],
    [
      "a start after the end clears the end",
      withStart({ ...base, until: "2026-12-20" }, "2026-12-21"),
      { ...base, startDate: "2026-12-21", until: undefined },
    ],
    [
      "the stored rule keeps days only for their frequency and no empty fields",
      storedRule({ ...base, days: [3], monthDays: [2], timeEnd: "10:00", isTask: false, until: "" }),
      base,
    ],
  ])("%s", (_name, made, expected) => {
    expect(made).toEqual(expected);
  });

  it.each([
    ["09:02", "09:00"],
    ["09:03", "09:05"],
    ["23:58", "23:55"],
  ])("the time turned on at %s is %s", (clock, time) => {
    const [hours, minutes] = clock.split(":").map(Number);
    expect(roundedNow(new Date(2026, 11, 15, hours, minutes))).toBe(time);
  });
});

describe("the repeat editor", () => {
  let root: Root;
  let host: HTMLDivElement;
  const saved: (RecurrenceRule | null)[] = [];
  const mount = (rule: RecurrenceRule | undefined) => {
    host = document.createElement("div");
    document.body.append(host);
    root = createRoot(host);
    act(() => root.render(<RepeatEditor rule={rule} onChange={(next) => saved.push(next)} onClose={() => {}} />));
  };
  const $ = (testId: string) => host.querySelector(`[data-testid="${testId}"]`) as HTMLElement;

  afterEach(() => {
    act(() => root.unmount());
    host.remove();
    saved.length = 0;
  });

  it("saves a weekly rule from today on today's weekday when Weekly is chosen without a rule", () => {
    mount(undefined);
    expect($("repeat-weekday-0")).toBeNull();
    act(() => $("repeat-weekly").click());
    const [rule] = saved;
    expect(rule?.freq).toBe("weekly");
    expect(rule?.days).toEqual([new Date(`${rule!.startDate}T12:00:00Z`).getUTCDay()]);
  });

  it("picks weekdays, turns the time on and clears the rule", () => {
    mount({ freq: "weekly", startDate: "2026-12-15", days: [2] });
    expect($("repeat-weekday-2").getAttribute("aria-pressed")).toBe("true");
    act(() => $("repeat-weekday-4").click());
    expect(saved.at(-1)).toEqual({ freq: "weekly", startDate: "2026-12-15", days: [2, 4] });
    act(() => $("repeat-timed").click());
    expect(saved.at(-1)?.timeStart).toMatch(/^\d\d:\d[05]$/);
    expect(saved.at(-1)?.timeEnd).toBe(saved.at(-1)?.timeStart);
    act(() => $("repeat-clear").click());
    expect(saved.at(-1)).toBeNull();
  });
});
