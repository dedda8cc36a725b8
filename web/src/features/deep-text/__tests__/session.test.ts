import { describe, expect, it, vi } from "vitest";
import { createDeepTextSession, type DeepTextCapture, type DeepTextResult, type DeepTextSessionDeps } from "@/features/deep-text/testing";
import type { OverlayState } from "@/features/overlay";
import { editsReport } from "./edits-report";

const captured: DeepTextCapture = { context: { window: "Texte", caret: 0 }, mode: "m", preview: "Texte" };
const idle: OverlayState = { status: "idle", mode: "assistant", position: "bottom-center" } as OverlayState;

function session(overrides: Partial<DeepTextSessionDeps> = {}) {
  let clock = 0;
  const deps = {
    isSignedIn: () => true,
    toast: vi.fn(),
    play: vi.fn(),
    flashNotice: vi.fn(async () => undefined),
    flashError: vi.fn(async () => undefined),
    insertDictation: vi.fn(async () => undefined),
    capture: vi.fn(async () => ({ ok: true as const, captured })),
    now: () => clock,
  };
  return { deps, tick: (ms: number) => (clock += ms), session: createDeepTextSession(() => idle, { ...deps, ...overrides }) };
}

describe("deep-text session", () => {
  it("reuses a fresh pre-capture and reads again once it has expired", async () => {
    const { deps, session: s, tick } = session();
    await s.prefetchCapture();
    await expect(s.resolveCapture()).resolves.toBe(captured);
    expect(deps.capture).toHaveBeenCalledTimes(1);
    await s.prefetchCapture();
    tick(120_000);
    await s.resolveCapture();
    expect(deps.capture).toHaveBeenCalledTimes(3);
  });

  it("refuses to read without an account and says why", async () => {
    const { deps, session: s } = session({ isSignedIn: () => false });
    deps.capture.mockClear();
    await expect(s.captureNow()).resolves.toBeNull();
    expect(deps.capture).not.toHaveBeenCalled();
    expect(deps.toast).toHaveBeenCalledWith(expect.objectContaining({ title: "Connexion requise", variant: "destructive" }));
    expect(deps.flashError).toHaveBeenCalledWith(expect.anything(), "⚠ Connectez-vous pour modifier un texte");
  });

  it.each<[DeepTextResult["status"], string | null]>([
    ["no-edits", "Rien à modifier"],
    ["cancelled", "Modification annulée"],
  ])("offers to insert a dictation that changed nothing (%s)", async (status, title) => {
    const run = vi.fn(async (): Promise<DeepTextResult> => ({ status, applied: 0, edits: [] }));
    const { deps, session: s } = session({ run });
    await s.finish(captured, "Retirer la sonde demain.");
    const shown = deps.toast.mock.calls[0]![0] as { title: string; action: { label: string; onClick(): void } };
    expect(shown.title).toBe(title);
    expect(shown.action.label).toBe("Insérer la dictée");
    shown.action.onClick();
    expect(deps.insertDictation).toHaveBeenCalledWith("Retirer la sonde demain.");
  });

  it("offers to insert the dictation when the text to edit cannot be read", async () => {
    const { deps, session: s } = session({ capture: async () => ({ ok: false, failure: "no-content" }) });
    await expect(s.resolveCapture("Retirer la sonde demain.")).resolves.toBeNull();
    const shown = deps.toast.mock.calls[0]![0] as { title: string; action: { label: string; onClick(): void } };
    expect(shown.title).toBe("Aucun texte à modifier");
    shown.action.onClick();
    expect(deps.insertDictation).toHaveBeenCalledWith("Retirer la sonde demain.");
  });

  it("plays the delivered sound and flashes the count of a complete write", async () => {
    const run = vi.fn(async (): Promise<DeepTextResult> => ({
      status: "applied",
      applied: 1,
      report: editsReport({ applied: 1 }),
    }));
    const { deps, session: s } = session({ run });
    await s.finish(captured, "remplace a par b");
    expect(deps.toast).not.toHaveBeenCalled();
    expect(deps.play).toHaveBeenCalledWith("delivered");
    expect(deps.flashNotice).toHaveBeenCalledWith(idle, "✓ 1 modification");
  });
});

describe("deep-text diagnostics", () => {
  it("keeps the 50 latest events, newest first, while the counts keep growing", async () => {
    const { deepTextDiagnosticsStore, recordDeepTextIssue } = await import("@/features/deep-text/testing");
    deepTextDiagnosticsStore.getState().reset();
    for (let i = 0; i < 51; i += 1) recordDeepTextIssue(i === 50 ? "applied" : "no-edits", i);
    const { counts, events } = deepTextDiagnosticsStore.getState();
    expect(counts).toEqual({ "no-edits": 50, applied: 1 });
    expect(events).toHaveLength(50);
    expect(events[0]).toMatchObject({ issue: "applied", durationMs: 50 });
    expect(events[49]).toMatchObject({ durationMs: 1 });
  });
});
