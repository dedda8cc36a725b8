import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";
import { HERO_COLLAPSE_PX, collapseStep, heroCollapseStyle, wheelTravel } from "../hero-collapse";
import { homeOrbLabel, speechMikeChip, stageStatus } from "../texts";

const HISTORY = "/api/v1/voice-recognition/history";

const record = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  mode: "voice_dictation",
  final_text: `Texte ${id}`,
  raw_transcript: "",
  source_device: "desktop",
  created_at: new Date(Date.now() - 60_000).toISOString(),
  status: "success",
  ...fields,
});

describe("the hero's collapse", () => {
  it("takes 120 pixels down as the whole preview and 30 of the label's 70, then 40 more, and only then lets the list scroll", () => {
    const first = collapseStep(0, 120, true, false);
    expect(first).toEqual({ progress: 120, consumed: true });
    const style = heroCollapseStyle(first.progress);
    expect(style.previewMaxHeight).toBe(0);
    expect(style.previewOpacity).toBe(0);
    expect(style.previewPadding).toBe(0);
    expect(style.labelMaxHeight).toBeCloseTo((1 - 30 / 70) * 48);
    expect(style.gap).toBeCloseTo(8 - 4 * (120 / 160));

    const second = collapseStep(first.progress, 40, true, false);
    expect(second).toEqual({ progress: HERO_COLLAPSE_PX, consumed: true });
    expect(heroCollapseStyle(second.progress)).toMatchObject({ labelMaxHeight: 0, labelOpacity: 0, gap: 4 });
    expect(collapseStep(second.progress, 10, true, false)).toEqual({ progress: HERO_COLLAPSE_PX, consumed: false });
  });

  it.each([
    ["upward at the top unfolds", 100, -30, true, false, { progress: 70, consumed: true }],
    ["upward below the top scrolls the list", 100, -30, false, false, { progress: 100, consumed: false }],
    ["upward when unfolded scrolls the list", 0, -30, true, false, { progress: 0, consumed: false }],
    ["downward with reduced motion folds at once", 10, 1, true, true, { progress: 160, consumed: true }],
    ["upward with reduced motion unfolds at once", 150, -1, true, true, { progress: 0, consumed: true }],
    ["an overshoot stops at 160", 150, 400, true, false, { progress: 160, consumed: true }],
  ])("%s", (_name, progress, travel, atTop, reduced, expected) => {
    expect(collapseStep(progress, travel, atTop, reduced)).toEqual(expected);
  });

  it("reads wheel travel in pixels, lines of 16 pixels and pages of the scroller's height", () => {
    expect(wheelTravel(12, 0, 500)).toBe(12);
    expect(wheelTravel(3, 1, 500)).toBe(48);
    expect(wheelTravel(-1, 2, 500)).toBe(-500);
  });
});

describe("the live stage's words", () => {
  it.each([
    ["recording", "assistant", "Instruction en cours…", "Cliquez pour arrêter l’enregistrement"],
    ["recording", "dictation", "Dictée en cours…", "Cliquez pour arrêter l’enregistrement"],
    ["transcribing", "dictation", "Transcription…", "Conversion de votre voix en texte"],
    ["structuring", "assistant", "Structuration par l’assistant…", "Rédaction de l’observation par l’IA"],
    ["idle", "dictation", "Prêt à dicter", null],
  ] as const)("%s in %s", (state, mode, label, hint) => {
    expect(stageStatus(state, mode)).toEqual({ label, hint });
  });

  it("labels the home orb after the dictation and the out-of-app lock", () => {
    expect(homeOrbLabel("idle", false)).toBe("Démarrer la dictée");
    expect(homeOrbLabel("recording", false)).toBe("Arrêter la dictée");
    expect(homeOrbLabel("idle", true)).toBe("Dictée in-app indisponible — une dictée hors application est en cours");
  });
});

describe("the home status line's SpeechMike chip", () => {
  it.each([
    [
      "connected",
      "SpeechMike Premium",
      null,
      { text: "SpeechMike Premium", tooltip: "Dictaphone connecté : SpeechMike Premium", warning: false },
    ],
    ["connected", null, null, { text: "SpeechMike détecté", tooltip: "Dictaphone connecté : SpeechMike", warning: false }],
    [
      "permission",
      "SpeechMike Premium",
      "Accès refusé",
      { text: "SpeechMike — permission requise", tooltip: "Accès refusé", warning: true },
    ],
    [
      "connected-browser",
      null,
      "Mode navigateur",
      { text: "SpeechMike — mode Navigateur (boutons inactifs)", tooltip: "Mode navigateur", warning: true },
    ],
    ["wrong-mode", null, null, { text: "SpeechMike — mauvais mode", tooltip: null, warning: true }],
    ["none", "SpeechMike Premium", null, null],
  ] as const)("%s (model %s)", (status, model, message, chip) => {
    expect(speechMikeChip(status, model, message)).toEqual(chip);
  });
});

describe("the home page", () => {
  let fake: FakeFetch;
  let session: LoadedSession;

  beforeEach(async () => {
    localStorage.clear();
    sessionStorage.clear();
    fake = installFakeFetch();
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    session = await loadSession();
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  function Where() {
    return <p data-testid="where">{useLocation().pathname}</p>;
  }

  async function renderHome() {
    const { HomeWorkspacePage } = await import("../index");
    return render(
      <MemoryRouter initialEntries={["/"]}>
        <Routes>
          <Route path="/" element={<HomeWorkspacePage />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
  }

  const signIn = () => session.authStore.getState().setTokens(userToken("u1"), "r-u1");

  it.each([
    ["7 records show 5 and the total", 7, 5, "Voir tout l’historique (7)"],
    ["exactly 5 show no total", 5, 5, "Voir tout l’historique"],
    ["2 records", 2, 2, "Voir tout l’historique"],
  ])("%s", async (_name, total, shown, link) => {
    signIn();
    const records = Array.from({ length: shown }, (_, i) => record(`r${i}`));
    fake.on("GET", HISTORY, { status: 200, body: { records, total } });
    await renderHome();
    expect(await screen.findAllByTestId("history-item")).toHaveLength(shown);
    expect(screen.getByTestId("history-view-all-button")).toHaveTextContent(new RegExp(`^${link.replace(/[()]/g, "\\$&")}$`));
    const query = new URLSearchParams(fake.callsTo("GET", HISTORY)[0]!.path.split("?")[1]);
    expect([query.get("mode"), query.get("limit"), query.get("offset")]).toEqual(["voice_dictation", "5", "0"]);
  });

  it("asks an anonymous user to sign in instead of listing", async () => {
    await renderHome();
    expect(screen.getByTestId("tolvek-home-workspace")).toBeInTheDocument();
    expect(screen.getByText("Historique — Dictée vocale")).toBeInTheDocument();
    expect(screen.getByTestId("history-auth-prompt")).toBeInTheDocument();
    expect(fake.callsTo("GET", HISTORY)).toHaveLength(0);
  });

  it("copies a selection's texts, the raw transcript standing in, and copies nothing when no record has text", async () => {
    signIn();
    const writeText = vi.fn(async () => undefined);
    const write = vi.fn(async () => undefined);
    Object.defineProperty(navigator, "clipboard", { value: { write, writeText }, configurable: true });
    const records = [
      record("a", { final_text: "", raw_transcript: "Brut A" }),
      record("b", { final_text: "" }),
      record("c", { final_text: "" }),
    ];
    fake.on("GET", HISTORY, { status: 200, body: { records, total: 3 } });
    await renderHome();
    const rows = await screen.findAllByTestId("history-item");
    await userEvent.click(screen.getByTestId("history-select-button"));
    await userEvent.click(rows[1]!);
    await userEvent.click(rows[2]!);
    await userEvent.click(screen.getByTestId("history-copy-selection-button"));
    expect(write).not.toHaveBeenCalled();
    expect(writeText).not.toHaveBeenCalled();

    await userEvent.click(rows[1]!);
    await userEvent.click(rows[2]!);
    await userEvent.click(rows[0]!);
    await userEvent.click(screen.getByTestId("history-copy-selection-button"));
    const { toastStore } = await import("@/shared/ui");
    await waitFor(() =>
      expect(toastStore.getState().toasts.map((t) => `${t.title} | ${t.description}`)).toContain("Copié | 1 dictée copiée"),
    );
  });

  it("opens the session's document from its banner without starting a recording", async () => {
    const { dictationSessionStore, getRecordingOrchestrator } = await import("@/features/dictation");
    const startInApp = vi.spyOn(getRecordingOrchestrator(), "startInApp");
    await renderHome();
    dictationSessionStore.setState({ recordId: "rec1", mode: "assistant" });
    expect(await screen.findByTestId("session-open-banner")).toHaveTextContent("Dictée en cours : vos prochaines prises la modifieront.");
    expect(screen.getByTestId("dictation-mode-switch")).toBeDisabled();
    await userEvent.click(screen.getByTestId("session-open-document-button"));
    expect(await screen.findByTestId("where")).toHaveTextContent("/history/rec1");
    expect(startInApp).not.toHaveBeenCalled();
  });

  it("gives way to the live stage while a dictation started elsewhere runs", async () => {
    const { dictationStatusStore } = await import("@/features/dictation");
    await renderHome();
    dictationStatusStore.setState({ status: "recording", partialTranscript: "toux\nsèche" });
    expect(await screen.findByTestId("live-dictation-stage")).toBeInTheDocument();
    expect(screen.getByTestId("dictation-transcript-partial").textContent).toBe("toux\nsèche");
    expect(screen.getByTestId("dictation-status-label")).toHaveTextContent("Dictée en cours…");
    expect(screen.getByTestId("dictation-orb-button")).toHaveAccessibleName("Arrêter la dictée");
    dictationStatusStore.setState({ status: "idle", partialTranscript: "" });
    await waitFor(() => expect(screen.queryByTestId("live-dictation-stage")).not.toBeInTheDocument());
  });

  it.each([
    ["listening", { listeningStartedAt: -65_000 }, "ambient-listening"],
    ["generating", {}, "ambient-generating"],
    ["error", { errorMessage: "" }, "ambient-error"],
    ["success", { observationText: "Motif : toux" }, "ambient-success"],
  ] as const)("a consultation %s elsewhere selects the consultation tab and shows its view", async (status, fields, view) => {
    const { ambientStore } = await import("@/features/dictation");
    await renderHome();
    // A negative start is that long before now.
    const started = "listeningStartedAt" in fields ? { listeningStartedAt: Date.now() + fields.listeningStartedAt } : {};
    ambientStore.setState({ status, ...fields, ...started });
    expect(await screen.findByTestId(view)).toBeInTheDocument();
    expect(screen.getByTestId("workspace-tab-consultation")).toHaveAttribute("aria-selected", "true");
    if (status === "listening") expect(screen.getByTestId("ambient-timer")).toHaveTextContent(/^01:0[56]$/);
    if (status === "error") expect(screen.getByText("Impossible de générer l’observation.")).toBeInTheDocument();
    if (status === "success") expect(screen.getByTestId("ambient-observation")).toHaveTextContent("Motif : toux");
    ambientStore.getState().resetToIdle();
  });

  it("starts a consultation from the home page as an in-app session", async () => {
    const { getRecordingOrchestrator } = await import("@/features/dictation");
    const startInApp = vi.spyOn(getRecordingOrchestrator(), "startInApp").mockResolvedValue({ status: "failed" } as never);
    await renderHome();
    await userEvent.click(screen.getByTestId("workspace-tab-consultation"));
    await userEvent.click(screen.getByTestId("ambient-orb-start"));
    expect(startInApp).toHaveBeenCalledWith("consultation", {});
  });
});
