import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { typewriter } from "../typewriter";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("typewriter", () => {
  it("reveals one code point at a time, 24 ms apart, never half of one", async () => {
    const shown: string[] = [];
    const run = typewriter("a😀b", (text) => shown.push(text));
    expect(shown).toEqual(["a"]);
    vi.advanceTimersByTime(23);
    expect(shown).toEqual(["a"]);
    vi.advanceTimersByTime(1);
    expect(shown).toEqual(["a", "a😀"]);
    vi.advanceTimersByTime(24);
    expect(shown).toEqual(["a", "a😀", "a😀b"]);
    await expect(run.finished).resolves.toBeUndefined();
    vi.advanceTimersByTime(100);
    expect(shown).toHaveLength(3);
  });

  it.each([
    ["complete() shows the rest at once", "complete", ["C", "Compte rendu"]],
    ["stop() leaves the prefix shown", "stop", ["C"]],
  ] as const)("%s and finishes", async (_name, action, expected) => {
    const shown: string[] = [];
    const run = typewriter("Compte rendu", (text) => shown.push(text));
    run[action]();
    vi.advanceTimersByTime(1000);
    expect(shown).toEqual(expected);
    await expect(run.finished).resolves.toBeUndefined();
  });

  it("reports an empty text as empty and finishes at once", async () => {
    const onUpdate = vi.fn();
    const run = typewriter("", onUpdate);
    expect(onUpdate).toHaveBeenCalledExactlyOnceWith("");
    await expect(run.finished).resolves.toBeUndefined();
  });
});
