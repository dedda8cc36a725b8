import { act, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { consultationForDocument, type AmbientConsultationView, type DocumentActivityItem, type OrbState } from "@/features/dictation";
import { AnonymousDocumentAlert } from "../anonymous-document-alert";
import { DocumentDiffBar } from "../document-diff-bar";
import { DocumentDictationRail, type DocumentDictationRailProps } from "../document-dictation-rail";
import { DocumentSplit } from "../document-split";

const done = (id: string, fields: Partial<DocumentActivityItem> = {}): DocumentActivityItem => ({
  id,
  kind: "voice_dictation",
  summary: `Résumé ${id}`,
  createdAt: "2025-03-01T08:05:00",
  status: "done",
  ...fields,
});

function renderRail(props: Partial<DocumentDictationRailProps> = {}) {
  const all: DocumentDictationRailProps = {
    tab: "dictation",
    onTabChange: vi.fn(),
    mode: "dictation",
    onSwitchMode: vi.fn(),
    onToggleDictation: vi.fn(),
    orbState: "idle",
    orbLevel: 0,
    dictationLocked: false,
    activities: [],
    partialTranscript: "",
    orbDisabled: false,
    ...props,
  };
  render(<DocumentDictationRail {...all} />);
  return all;
}

function ambient(fields: Partial<AmbientConsultationView> = {}): AmbientConsultationView {
  return {
    status: "idle",
    selectedModelId: null,
    modelName: "Auto",
    modelOptions: {
      autoLabel: "Sélection auto · Généraliste",
      templates: [
        { id: "t1", name: "Généraliste", isDefault: true },
        { id: "t2", name: "Pédiatrie", isDefault: false },
      ],
    },
    observationText: "",
    rawTranscript: "",
    listeningSystemAudio: false,
    errorMessage: null,
    instructionFeedback: null,
    listeningStartedAt: null,
    toggleAmbientShortcut: "Ctrl+Shift+A",
    canRetryFromCache: false,
    start: vi.fn(),
    finish: vi.fn(),
    cancel: vi.fn(),
    regenerate: vi.fn(),
    retry: vi.fn(),
    sendInstruction: vi.fn(),
    copyObservation: vi.fn(),
    newConsultation: vi.fn(),
    setSelectedModelId: vi.fn(),
    ...fields,
  };
}

const orb = () => screen.getByTestId("dictation-orb-button");
const status = () => screen.getByTestId("dictation-status-label");

describe("the rail's tabs", () => {
  it("has no consultation tab until the consultation is offered, and then shows the dictation", () => {
    renderRail({ tab: "consultation" });
    expect(screen.getByRole("tablist", { name: "Outils du document" })).toBeInTheDocument();
    expect(screen.queryByTestId("rail-tab-consultation")).toBeNull();
    expect(screen.getByTestId("rail-tab-dictation")).toHaveAttribute("aria-selected", "true");
    expect(orb()).toBeInTheDocument();
    expect(screen.getByTestId("document-tool-rail")).toHaveAccessibleName("Rail Dictée");
  });

  it("switches between the two tabs when the consultation is offered", async () => {
    const props = renderRail({ ambient: ambient() });
    await userEvent.click(screen.getByTestId("rail-tab-dictation"));
    expect(props.onTabChange).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTestId("rail-tab-consultation"));
    expect(props.onTabChange).toHaveBeenCalledWith("consultation");
  });

  it("shows the consultation panel on its tab, its start being the page's and disabled before the document exists", async () => {
    const onStartConsultation = vi.fn();
    renderRail({ tab: "consultation", ambient: ambient(), onStartConsultation });
    expect(screen.queryByTestId("dictation-orb-button")).toBeNull();
    expect(screen.getByText("Les consultations ambiantes de cette note apparaîtront ici.")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Démarrer l’écoute ambiante" }));
    expect(onStartConsultation).toHaveBeenCalledTimes(1);
  });

  it("offers no start of a consultation while the document is not created", () => {
    renderRail({ tab: "consultation", ambient: ambient(), onStartConsultation: vi.fn(), orbDisabled: true });
    expect(screen.getByRole("button", { name: "Écoute indisponible" })).toBeDisabled();
    expect(screen.getByTestId("ambient-model-select")).toBeDisabled();
  });
});

describe("another document's consultation", () => {
  it.each([
    ["succeeded", ambient({ status: "success", observationText: "Observation de Y", rawTranscript: "bonjour" }), false],
    ["failed", ambient({ status: "error", errorMessage: "Réseau coupé", canRetryFromCache: true }), false],
    ["listening", ambient({ status: "listening", listeningStartedAt: Date.now() }), true],
    ["generating", ambient({ status: "generating", rawTranscript: "bonjour" }), true],
  ] as const)("%s in Y shows nothing of it in Z, and no button there acts on it", async (_name, running, blocks) => {
    const { view, runningElsewhere } = consultationForDocument(running, "doc-y", "doc-z");
    renderRail({
      tab: "consultation",
      ambient: view,
      onStartConsultation: vi.fn(),
      consultationBlocked: runningElsewhere ? "Ailleurs" : null,
    });
    for (const testId of [
      "ambient-regenerate",
      "ambient-copy",
      "ambient-retry",
      "ambient-finish",
      "ambient-cancel",
      "ambient-raw-transcript",
    ]) {
      expect(screen.queryByTestId(testId), testId).toBeNull();
    }
    expect(screen.queryByText("Observation de Y")).toBeNull();
    expect(screen.getByTestId("ambient-orb-start")).toHaveProperty("disabled", blocks);
    expect(consultationForDocument(running, "doc-y", "doc-y").view).toBe(running);
  });
});

describe("the rail's orb, status label and hint", () => {
  const live = done("live", { status: "live" });
  it.each<[string, OrbState, "dictation" | "assistant", boolean, DocumentActivityItem[], string, string, string, boolean]>([
    [
      "no document yet",
      "idle",
      "dictation",
      true,
      [],
      "Orb indisponible",
      "Tant que le document n’est pas créé.",
      "Dictée indisponible",
      true,
    ],
    [
      "recording a dictation",
      "recording",
      "dictation",
      false,
      [],
      "Dictée en cours",
      "Cliquez l’orb pour terminer",
      "Arrêter la dictée",
      false,
    ],
    [
      "recording an instruction",
      "recording",
      "assistant",
      false,
      [],
      "Instruction en cours…",
      "Cliquez pour arrêter l’enregistrement",
      "Arrêter l’enregistrement",
      false,
    ],
    [
      "structuring",
      "structuring",
      "assistant",
      false,
      [],
      "Structuration par l’assistant…",
      "Rédaction de l’observation par l’IA",
      "Structuration en cours",
      true,
    ],
    [
      "transcribing a dictation",
      "transcribing",
      "dictation",
      false,
      [],
      "Transcription…",
      "Le texte va s’insérer dans le document",
      "Transcription en cours",
      true,
    ],
    [
      "transcribing an instruction",
      "transcribing",
      "assistant",
      false,
      [],
      "Transcription…",
      "Mise au propre de la consigne",
      "Transcription en cours",
      true,
    ],
    [
      "idle dictation",
      "idle",
      "dictation",
      false,
      [done("a")],
      "Prêt à dicter",
      "Nouvelle dictée dans ce document",
      "Démarrer la dictée",
      false,
    ],
    [
      "idle assistant on a document with a past activity",
      "idle",
      "assistant",
      false,
      [live, done("a")],
      "Prêt à dicter",
      "Nouvelle consigne dans ce document",
      "Démarrer la dictée",
      false,
    ],
    [
      "idle assistant with only a live item",
      "idle",
      "assistant",
      false,
      [live],
      "Prêt à dicter",
      "Le texte structuré sera inséré dans le document",
      "Démarrer la dictée",
      false,
    ],
  ])("%s", (_name, orbState, mode, orbDisabled, activities, label, hint, orbLabel, disabled) => {
    renderRail({ orbState, mode, orbDisabled, activities });
    expect(status()).toHaveTextContent(label);
    expect(screen.getByText(hint)).toBeInTheDocument();
    expect(orb()).toHaveAccessibleName(orbLabel);
    expect((orb() as HTMLButtonElement).disabled).toBe(disabled);
  });

  it("toggles the dictation on a click", async () => {
    const props = renderRail();
    await userEvent.click(orb());
    expect(props.onToggleDictation).toHaveBeenCalledTimes(1);
  });

  it("locks the mode switch while asked", () => {
    renderRail({ dictationLocked: true });
    expect(screen.getByTestId("dictation-mode-switch")).toBeDisabled();
  });

  it.each<[string, Partial<DocumentDictationRailProps>, string | null, string | null]>([
    ["the partial of a dictation", { orbState: "recording", partialTranscript: "toux sèche" }, "rail-partial", "Partiel"],
    [
      "an instruction being spoken",
      { mode: "assistant", orbState: "recording", partialTranscript: "raccourcis" },
      "instruction-live",
      "Consigne orale",
    ],
    [
      "an instruction being transcribed",
      { mode: "assistant", orbState: "transcribing", partialTranscript: "raccourcis" },
      "instruction-live",
      "Transcription",
    ],
    ["a blank partial", { orbState: "recording", partialTranscript: "  " }, null, null],
    ["a partial once structuring", { orbState: "structuring", partialTranscript: "toux" }, null, null],
  ])("live box: %s", (_name, props, testId, heading) => {
    renderRail(props);
    const box = screen.queryByTestId("rail-partial") ?? screen.queryByTestId("instruction-live");
    if (!testId) return expect(box).toBeNull();
    expect(box).toHaveAttribute("data-testid", testId);
    expect(within(box!).getByText(heading!)).toBeInTheDocument();
    expect(box).toHaveTextContent(props.partialTranscript!.trim());
  });
});

describe("the activity list", () => {
  it.each([
    ["dictation", "Les dictées de cette note apparaîtront ici. Vous pourrez les rejouer."],
    ["assistant", "Les consignes Assistant IA de cette note apparaîtront ici."],
  ] as const)("says what will come in mode %s", (mode, text) => {
    renderRail({ mode });
    const empty = screen.getByTestId("activity-empty");
    expect(empty).toHaveTextContent("Aucune activité sur ce document");
    expect(empty).toHaveTextContent(text);
  });

  it("lists the items as given, the live one without a time or replay, the others replayable", async () => {
    const onReplay = vi.fn();
    const activities = [
      done("live", { status: "live", kind: "ambient_transcription", summary: "En cours…" }),
      done("a", { kind: "assistant" }),
      done("b", { createdAt: "pas une date", status: "error" }),
    ];
    renderRail({ activities, onReplay });
    const items = screen.getAllByTestId("activity-item");
    expect(items.map((item) => item.getAttribute("data-status"))).toEqual(["live", "done", "error"]);
    expect(items[0]).toHaveTextContent("Consultation · en cours");
    expect(items[0]).toHaveTextContent("À l’instant");
    expect(within(items[0]!).queryByTestId("replay-item")).toBeNull();
    expect(items[1]).toHaveTextContent("Assistant IA");
    expect(items[1]).toHaveTextContent("08:05");
    expect(items[2]!.textContent).not.toMatch(/\d\d:\d\d/);

    await userEvent.click(within(items[1]!).getByRole("button", { name: "Rejouer l’analyse" }));
    expect(onReplay).toHaveBeenCalledWith(activities[1]);
  });
});

describe("the consultation panel", () => {
  it("listens: the time runs, « Terminer » finishes and « Annuler » cancels", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const controls = ambient({ status: "listening", listeningStartedAt: Date.now() - 65_000, modelName: "Pédiatrie" });
    renderRail({ tab: "consultation", ambient: controls });
    expect(screen.getByTestId("ambient-timer")).toHaveTextContent("01:05");
    act(() => vi.advanceTimersByTime(2_000));
    expect(screen.getByTestId("ambient-timer")).toHaveTextContent("01:07");
    expect(screen.getByTestId("ambient-listening")).toHaveTextContent("Pédiatrie");
    vi.useRealTimers();
    await userEvent.click(screen.getByTestId("ambient-finish"));
    await userEvent.click(screen.getByTestId("ambient-cancel"));
    expect(controls.finish).toHaveBeenCalledTimes(1);
    expect(controls.cancel).toHaveBeenCalledTimes(1);
  });

  it.each([
    [true, "L’audio est encore en cache. Relancer reprend la transcription sans réenregistrer.", "Relancer la transcription"],
    [false, "Le document reste vide. Vous pouvez réessayer ou abandonner.", "Réessayer"],
  ])("fails with something cached: %s", async (canRetryFromCache, text, retryLabel) => {
    const controls = ambient({ status: "error", errorMessage: "", canRetryFromCache });
    renderRail({ tab: "consultation", ambient: controls });
    const view = screen.getByTestId("ambient-error");
    expect(view).toHaveTextContent("Impossible de générer l’observation.");
    expect(view).toHaveTextContent(text);
    await userEvent.click(screen.getByTestId("ambient-retry"));
    expect(screen.getByTestId("ambient-retry")).toHaveTextContent(retryLabel);
    await userEvent.click(screen.getByTestId("ambient-abandon"));
    await userEvent.click(screen.getByRole("button", { name: "Fermer" }));
    expect(controls.retry).toHaveBeenCalledTimes(1);
    expect(controls.cancel).toHaveBeenCalledTimes(2);
  });

  it("succeeds: regenerates with the chosen template, copies, starts anew and shows the raw transcript", async () => {
    const controls = ambient({ status: "success", rawTranscript: "Bonjour docteur", selectedModelId: null });
    renderRail({ tab: "consultation", ambient: controls });
    const chooser = screen.getByRole("combobox", { name: "Modèle d’observation" });
    expect(
      within(chooser)
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["Généraliste (Défaut)", "Pédiatrie"]);
    await userEvent.selectOptions(chooser, "t2");
    await userEvent.click(screen.getByTestId("ambient-regenerate"));
    expect(controls.regenerate).toHaveBeenCalledWith("t2");
    await userEvent.click(screen.getByTestId("ambient-copy"));
    await userEvent.click(screen.getByTestId("ambient-new"));
    expect(controls.copyObservation).toHaveBeenCalledTimes(1);
    expect(controls.newConsultation).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("ambient-raw-transcript")).toHaveTextContent("Bonjour docteur");
  });

  it("chooses the model before listening: the automatic choice or a template", async () => {
    const controls = ambient({ selectedModelId: "t1" });
    renderRail({ tab: "consultation", ambient: controls, onStartConsultation: vi.fn() });
    const chooser = screen.getByTestId("ambient-model-select");
    expect(
      within(chooser)
        .getAllByRole("option")
        .map((option) => option.textContent),
    ).toEqual(["Sélection auto · Généraliste", "Généraliste · Défaut", "Pédiatrie"]);
    await userEvent.selectOptions(chooser, "");
    expect(controls.setSelectedModelId).toHaveBeenCalledWith(null);
  });
});

describe("DocumentDiffBar", () => {
  it.each([false, true])("keeps or cancels the proposal through the editor's handle (compact %s)", async (compact) => {
    const handle = { commitDiffs: vi.fn(), rejectDiffs: vi.fn() };
    render(
      <DocumentDiffBar
        compact={compact}
        instruction="remplace fièvre par toux"
        onConfirm={() => handle.commitDiffs()}
        onCancel={() => handle.rejectDiffs()}
      />,
    );
    const bar = screen.getByRole("toolbar", { name: "Valider ou annuler la suggestion" });
    await userEvent.click(within(bar).getByTestId("document-diff-confirm"));
    expect(handle.commitDiffs).toHaveBeenCalledTimes(1);
    expect(handle.rejectDiffs).not.toHaveBeenCalled();
    await userEvent.click(within(bar).getByTestId("document-diff-cancel"));
    expect(handle.rejectDiffs).toHaveBeenCalledTimes(1);
    expect(bar.textContent?.includes("« remplace fièvre par toux »")).toBe(compact);
  });
});

describe("AnonymousDocumentAlert", () => {
  it.each([
    ["banner", "Connectez-vous pour enregistrer ce document sur votre compte.", "Se connecter"],
    ["toast", "Connectez-vous pour retrouver ce document sur vos autres appareils.", "Connexion"],
  ] as const)("%s: connects or is dismissed", async (variant, text, connect) => {
    const onConnect = vi.fn();
    const onDismiss = vi.fn();
    render(<AnonymousDocumentAlert variant={variant} onConnect={onConnect} onDismiss={onDismiss} />);
    expect(screen.getByTestId("anonymous-document-alert")).toHaveTextContent(text);
    await userEvent.click(screen.getByRole("button", { name: connect }));
    await userEvent.click(screen.getByRole("button", { name: "Fermer l’alerte" }));
    expect(onConnect).toHaveBeenCalledTimes(1);
    expect(onDismiss).toHaveBeenCalledTimes(1);
  });
});

describe("DocumentSplit", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("carries the spring attribute until the next frame, and never with reduced motion", () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal("cancelAnimationFrame", () => undefined);
    const { unmount } = render(<DocumentSplit>document</DocumentSplit>);
    expect(screen.getByTestId("document-split")).toHaveAttribute("data-spring");
    act(() => frames.forEach((frame) => frame(0)));
    expect(screen.getByTestId("document-split")).not.toHaveAttribute("data-spring");
    unmount();

    vi.stubGlobal("matchMedia", (query: string) => ({
      matches: query.includes("reduce"),
      addEventListener() {},
      removeEventListener() {},
    }));
    render(<DocumentSplit>document</DocumentSplit>);
    expect(screen.getByTestId("document-split")).not.toHaveAttribute("data-spring");
  });
});
