import { describe, expect, it, vi } from "vitest";
import {
  createControllerDeepTextHooks,
  type DeepTextCapture,
  type DeepTextResult,
  type DeepTextSession,
} from "@/features/deep-text/testing";

const captured: DeepTextCapture = { context: { window: "hyperkaliémie", caret: 0 }, mode: "m", preview: "hyperkaliémie" };
const edits = [{ anchorBefore: "", oldText: "hyperkaliémie", newText: "hypokaliémie" }];

function held<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function sessionAnswering(result: DeepTextResult): DeepTextSession {
  return {
    hasActiveCapture: () => true,
    takeActiveCapture: () => ({ kind: "active", captured }),
    abort: vi.fn(),
    captureNow: vi.fn(async () => captured),
    prefetchCapture: vi.fn(async () => undefined),
    resolveCapture: vi.fn(async () => captured),
    notifyExpiredCapture: vi.fn(),
    finish: vi.fn(async () => result),
  };
}

describe("the voice edit seen from the dictation controller", () => {
  it("ends once the edit is written, without waiting for its history record, which it asks for at once", async () => {
    const history = held<void>();
    const recordInHistory = vi.fn(() => history.promise);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const hooks = createControllerDeepTextHooks({
      session: sessionAnswering({ status: "applied", applied: 1, edits }),
      confirmation: () => undefined,
      recordInHistory,
    });
    hooks.takeCaptureState();
    // The controller frees the dictation slot when this answers: a history
    // write that hangs must not keep the next dictation from starting.
    const answer = await Promise.race([
      hooks.finish("remplace hyperkaliémie par hypokaliémie"),
      new Promise((resolve) => setTimeout(() => resolve("still waiting"), 50)),
    ]);
    expect(answer).toEqual({ outcome: "applied", edits });
    expect(recordInHistory).toHaveBeenCalledWith("remplace hyperkaliémie par hypokaliémie", edits);

    // A write that fails later is said in the log, and surfaces nowhere else.
    history.reject(new Error("réseau"));
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith(expect.stringContaining("historique"), expect.any(Error)));
    warn.mockRestore();
  });

  it("writes no history record for an edit that was not applied", async () => {
    const recordInHistory = vi.fn(async () => undefined);
    const hooks = createControllerDeepTextHooks({
      session: sessionAnswering({ status: "cancelled", applied: 0, edits }),
      confirmation: () => undefined,
      recordInHistory,
    });
    hooks.takeCaptureState();
    await expect(hooks.finish("remplace hyperkaliémie par hypokaliémie")).resolves.toEqual({ outcome: "cancelled", edits });
    expect(recordInHistory).not.toHaveBeenCalled();
  });
});
