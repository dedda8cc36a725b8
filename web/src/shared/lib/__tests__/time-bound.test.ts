import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isTimeout, withTimeout } from "../time-bound";

/** A promise the test settles itself. */
function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe("withTimeout", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("answers what the run answers within the bound, and the run's own failure as it is", async () => {
    const answer = held<string>();
    const answered = withTimeout(1000, () => answer.promise);
    await vi.advanceTimersByTimeAsync(999);
    answer.resolve("fait");
    await expect(answered).resolves.toBe("fait");
    expect(vi.getTimerCount()).toBe(0);

    const refused = new Error("refusé");
    await expect(withTimeout(1000, () => Promise.reject(refused))).rejects.toBe(refused);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each([
    ["a time-out when the caller names no failure", undefined, (error: unknown) => isTimeout(error)],
    [
      "the caller's own failure when it names one",
      () => new Error("Pas d’accusé"),
      (error: unknown) => error instanceof Error && error.message === "Pas d’accusé" && !isTimeout(error),
    ],
  ])("past the bound fails with %s, aborts the run with it and ignores its late answer", async (_name, expired, expected) => {
    const answer = held<string>();
    let signal: AbortSignal | undefined;
    const answered = withTimeout(
      1000,
      (given) => {
        signal = given;
        return answer.promise;
      },
      expired,
    );
    const failure = answered.catch((error: unknown) => error);
    await vi.advanceTimersByTimeAsync(1000);
    answer.resolve("trop tard");
    const error = await failure;
    expect(expected(error)).toBe(true);
    expect(signal?.aborted).toBe(true);
    expect(signal?.reason).toBe(error);
  });
});
