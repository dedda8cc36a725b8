import { describe, expect, it, vi } from "vitest";
import { planRemoteCommand } from "../remote-command";
import { isRemoteAudioFromPhone, runRemoteActions, type RemoteActionDeps } from "../remote-actions";

function deps(overrides: Partial<RemoteActionDeps> = {}): RemoteActionDeps {
  return {
    startInApp: vi.fn(async () => ({ status: "started", documentId: "doc-1", activityId: "act-in" })),
    startOutOfApp: vi.fn(async () => ({ status: "started", activityId: "act-out" })),
    stop: vi.fn(async () => undefined),
    openDocument: vi.fn(),
    showOverlay: vi.fn(),
    hideOverlay: vi.fn(),
    applyPartial: vi.fn(),
    paste: vi.fn(async () => undefined),
    finishInApp: vi.fn(async () => undefined),
    showAmbientWidget: vi.fn(async () => undefined),
    hideAmbientWidget: vi.fn(async () => undefined),
    ...overrides,
  };
}

describe("runRemoteActions", () => {
  it("starts out of the application, pastes the final text once and frees the slot", async () => {
    const run = deps();
    const started = planRemoteCommand({ kind: "start", mode: "dictation", audioSource: "phone" }, { focused: false, session: null });
    const afterStart = await runRemoteActions(started.actions, run, { activityId: null });
    expect(afterStart.activityId).toBe("act-out");
    expect(run.showOverlay).toHaveBeenCalledWith("dictation");
    const stopped = planRemoteCommand(
      { kind: "stop", mode: "dictation", audioSource: "phone", text: "Bonjour" },
      { focused: false, session: started.session },
    );
    expect(await runRemoteActions(stopped.actions, run, afterStart)).toEqual({ activityId: null });
    expect(run.paste).toHaveBeenCalledExactlyOnceWith("Bonjour");
    expect(run.hideOverlay).toHaveBeenCalled();
    expect(run.stop).toHaveBeenCalledExactlyOnceWith("act-out");
  });

  it("starts in the application and opens the session's document", async () => {
    const run = deps();
    const plan = planRemoteCommand({ kind: "start", mode: "assistant", audioSource: "phone" }, { focused: true, session: null });
    await runRemoteActions(plan.actions, run, { activityId: null });
    expect(run.openDocument).toHaveBeenCalledWith("doc-1", "act-in", "assistant");
    expect(run.showOverlay).not.toHaveBeenCalled();
  });

  it("raises when a start is refused, and never without skipping the local microphone", async () => {
    const refused = deps({ startOutOfApp: async () => ({ status: "occupied" }) });
    await expect(
      runRemoteActions(
        [{ type: "start-session", mode: "dictation", surface: "out-of-app", audioSource: "phone", skipLocalMic: true }],
        refused,
        { activityId: null },
      ),
    ).rejects.toThrow();
    const run = deps();
    await expect(
      runRemoteActions(
        [{ type: "start-session", mode: "dictation", surface: "out-of-app", audioSource: "phone", skipLocalMic: false as true }],
        run,
        { activityId: null },
      ),
    ).rejects.toThrow();
    expect(run.startOutOfApp).not.toHaveBeenCalled();
  });

  it("marks the phone as the consultation's audio source before the widget shows, and clears it before it hides", async () => {
    const seen: [string, boolean][] = [];
    const run = deps({
      showAmbientWidget: vi.fn(async () => void seen.push(["show", isRemoteAudioFromPhone()])),
      hideAmbientWidget: vi.fn(async () => void seen.push(["hide", isRemoteAudioFromPhone()])),
    });
    const started = planRemoteCommand({ kind: "start", mode: "consultation", audioSource: "phone" }, { focused: false, session: null });
    const afterStart = await runRemoteActions(started.actions, run, { activityId: null });
    expect(isRemoteAudioFromPhone()).toBe(true);
    const stopped = planRemoteCommand(
      { kind: "stop", mode: "consultation", audioSource: "phone", text: "Motif" },
      { focused: false, session: started.session },
    );
    await runRemoteActions(stopped.actions, run, afterStart);
    expect(isRemoteAudioFromPhone()).toBe(false);
    expect(seen).toEqual([
      ["show", true],
      ["hide", false],
    ]);
    expect(run.showOverlay).not.toHaveBeenCalled();
  });

  it.each([
    ["a consultation", "consultation", { focused: false }, ["hideAmbientWidget", "stop"]],
    ["an in-app dictation", "dictation", { focused: true }, ["stop"]],
  ] as const)(
    "ends %s whose final text failed: the widget or overlay let go, the slot freed, the failure raised",
    async (_name, mode, { focused }, ended) => {
      const run = deps({ finishInApp: vi.fn(async () => Promise.reject(new Error("réseau"))) });
      const started = planRemoteCommand({ kind: "start", mode, audioSource: "phone" }, { focused, session: null });
      const afterStart = await runRemoteActions(started.actions, run, { activityId: null });
      const stopped = planRemoteCommand({ kind: "stop", mode, audioSource: "phone", text: "Motif" }, { focused, session: started.session });
      await expect(runRemoteActions(stopped.actions, run, afterStart)).rejects.toThrow("réseau");
      for (const name of ended) expect(run[name]).toHaveBeenCalledOnce();
      expect(run.stop).toHaveBeenCalledWith(afterStart.activityId);
      expect(isRemoteAudioFromPhone()).toBe(false);
    },
  );
});
