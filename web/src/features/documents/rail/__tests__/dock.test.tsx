import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  dictationSessionStore,
  dictationStatusStore,
  documentActivityStore,
  setActiveDocumentTarget,
  useOrbState,
  type ActiveDocumentTarget,
  type DictationController,
} from "@/features/dictation";
import { inAppController, memoryDocuments, testOrchestrator } from "@/features/dictation/__tests__/session-fixture";
import { DocumentDictationDock, type DocumentDictationDockProps } from "../document-dictation-dock";

type DockOptions = Partial<DocumentDictationDockProps>;

const baseProps = (props: DockOptions): DocumentDictationDockProps => ({
  mode: "dictation",
  onSwitchMode: vi.fn(),
  onToggleDictation: vi.fn(),
  orbState: "idle",
  orbLevel: 0,
  classicDisabled: false,
  dictationLocked: false,
  ambientStatus: "idle",
  ambientElapsedSec: 0,
  listeningSystemAudio: false,
  layout: "wide",
  ...props,
});

/** The dock as the document page mounts it: the orb's look from the dictation stores. */
function PageDock({ controller, ...props }: DockOptions & { controller: DictationController }) {
  const { orbState, level } = useOrbState();
  return (
    <DocumentDictationDock {...baseProps(props)} orbState={orbState} orbLevel={level} onToggleDictation={() => void controller.toggle()} />
  );
}

const orb = () => screen.getByTestId("dictation-orb-button");

beforeEach(() => {
  dictationStatusStore.getState().reset();
  dictationSessionStore.getState().endSession();
  documentActivityStore.getState().resetForDocument();
});

afterEach(() => setActiveDocumentTarget(null));

describe("the dock's orb and the controller", () => {
  it.each(["wide", "mobile"] as const)("starts an in-app dictation into the open document and stops it (%s)", async (layout) => {
    const documents = memoryDocuments({ d: { textContent: "Motif :" } });
    const orchestrator = testOrchestrator({ documents });
    const { controller, streams } = inAppController(orchestrator);
    setActiveDocumentTarget({ documentId: "d", getPlainText: () => "Motif :" } as Partial<ActiveDocumentTarget> as ActiveDocumentTarget);
    render(<PageDock controller={controller} layout={layout} />);
    expect(orb()).toHaveAccessibleName("Démarrer la dictée");

    await userEvent.click(orb());
    await vi.waitFor(() => expect(dictationStatusStore.getState().status).toBe("recording"));
    expect(orb()).toHaveAccessibleName("Arrêter la dictée");
    expect(orb().closest("[data-state]")).toHaveAttribute("data-state", "recording");
    expect(streams.recording).toBe(true);
    const session = orchestrator.getLiveInAppClassic();
    expect(session).toMatchObject({ documentId: "d", mode: "dictation", seedText: "Motif :" });

    streams.transcript = "toux sèche depuis trois jours";
    await userEvent.click(orb());
    await vi.waitFor(() => expect(dictationStatusStore.getState().status).toBe("idle"));
    expect(orb()).toHaveAccessibleName("Démarrer la dictée");
    expect(streams.recording).toBe(false);
    expect(orchestrator.getLiveInAppClassic()).toBeNull();
    // The open page shows the session's text and saves it; the session writes nothing over it.
    expect(orchestrator.listByDocument("d")[0]).toMatchObject({ committedText: "toux sèche depuis trois jours", status: "stopped" });
    expect(documents.records.get("d")!.textContent).toBe("Motif :");
  });
});

describe("the dock around a consultation", () => {
  it.each(["wide", "mobile"] as const)("%s: offers a consultation only when the page can start one", async (layout) => {
    const onStartConsultation = vi.fn();
    const { unmount } = render(<DocumentDictationDock {...baseProps({ layout })} />);
    expect(screen.queryByTestId("consultation-launch")).toBeNull();
    unmount();
    render(<DocumentDictationDock {...baseProps({ layout, onStartConsultation })} />);
    await userEvent.click(screen.getByRole("button", { name: "Lancer une consultation ambiante" }));
    expect(onStartConsultation).toHaveBeenCalledTimes(1);
  });

  it.each(["wide", "mobile"] as const)("%s: while listening, locks the dictation and offers to cancel or finish", async (layout) => {
    const onFinishConsultation = vi.fn();
    const onCancelConsultation = vi.fn();
    render(
      <DocumentDictationDock
        {...baseProps({
          layout,
          ambientStatus: "listening",
          ambientElapsedSec: 75,
          onFinishConsultation,
          onCancelConsultation,
          onStartConsultation: vi.fn(),
        })}
      />,
    );
    expect(screen.getByText("01:15")).toBeInTheDocument();
    expect(screen.getByText("En écoute")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Terminer" }));
    await userEvent.click(screen.getByRole("button", { name: "Annuler" }));
    expect(onFinishConsultation).toHaveBeenCalledTimes(1);
    expect(onCancelConsultation).toHaveBeenCalledTimes(1);
    if (layout === "mobile") {
      expect(screen.getByTestId("document-editor-dock")).toHaveAccessibleName("Écoute ambiante");
      expect(screen.queryByTestId("dictation-orb-button")).toBeNull();
    } else {
      expect(orb()).toBeDisabled();
      expect(screen.getByTestId("dictation-mode-switch")).toBeDisabled();
    }
  });

  it.each(["wide", "mobile"] as const)("%s: while generating, shows a disabled « Génération… »", (layout) => {
    render(<DocumentDictationDock {...baseProps({ layout, ambientStatus: "generating", onStartConsultation: vi.fn() })} />);
    expect(screen.getByRole("button", { name: "Génération…" })).toBeDisabled();
    expect(screen.queryByTestId("consultation-launch")).toBeNull();
    expect(orb()).toBeDisabled();
    expect(screen.getByTestId("dictation-mode-switch")).toBeDisabled();
  });

  it("marks the phone's dock and its orb's state and tone; the orb waits while the dictation is transcribed", () => {
    const { rerender } = render(<DocumentDictationDock {...baseProps({ layout: "mobile", mode: "assistant", orbState: "recording" })} />);
    expect(screen.getByTestId("document-editor-dock")).toHaveAccessibleName("Outils du document");
    expect(orb()).toHaveAttribute("data-state", "recording");
    expect(orb()).toHaveAttribute("data-tone", "assistant");
    expect(orb()).toHaveAccessibleName("Arrêter la dictée");
    expect(orb()).toBeEnabled();
    rerender(<DocumentDictationDock {...baseProps({ layout: "mobile", orbState: "transcribing" })} />);
    expect(orb()).toBeDisabled();
    expect(orb()).toHaveAttribute("data-tone", "default");
  });
});
