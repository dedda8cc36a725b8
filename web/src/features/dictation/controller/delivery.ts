// Where a finished text goes inside the application: the live in-app session
// (written through the orchestrator), or the open document page, whole or as
// edits for the physician to accept.
import { rememberHistoryLink } from "@/features/history";
import { toast as showToast, type ToastOptions } from "@/shared/ui";
import { AssistantService } from "../ai/assistant-service";
import { aiFailureToast, classifyAiFailure } from "../ai/failures";
import { isAssistantOutputRejected } from "../ai/guard";
import { locateEdit, type EditInput } from "@/shared/lib";
import { recordModeForMode, type Activity, type LiveTextPhase, type DictationMode } from "@/shared/model";
import { getRecordingOrchestrator, type RecordingOrchestrator } from "../session/orchestrator";
import { documentActivityStore } from "../stores/document-activity-store";
import { getActiveDocumentTarget, type ActiveDocumentTarget } from "./document-target";
import { collapseSummary } from "./post-process";

export type DeliveryStrategy = "append" | "fill" | "diffs";

export function deliveryStrategy({ mode, documentEmpty }: { mode: DictationMode; documentEmpty: boolean }): DeliveryStrategy {
  if (mode === "dictation") return "append";
  return documentEmpty ? "fill" : "diffs";
}

// No-break spaces count as blank: an editor leaves them in an emptied page.
const isBlank = (text: string) => text.replace(/\u00a0/g, " ").trim() === "";

export const AMBIENT_LABEL = "Consultation ambiante";
export const RESTRUCTURE_LABEL = "Mise en forme IA";

export interface DeliveryDeps {
  orchestrator: Pick<RecordingOrchestrator, "applyLiveText" | "stop" | "getActivity" | "getLiveInAppClassic" | "getLiveInAppAmbient">;
  assistant: Pick<AssistantService, "proposeEdits" | "editDocument" | "restructure">;
  toast?: (options: ToastOptions) => unknown;
}

export function createDelivery(deps: DeliveryDeps) {
  const toast = deps.toast ?? showToast;
  const { orchestrator, assistant } = deps;

  function proposeLocated(target: ActiveDocumentTarget, edits: EditInput[], label: string): boolean {
    const text = target.getPlainText();
    const found = edits.filter((edit) => locateEdit(text, edit) !== null);
    const missing = edits.length - found.length;
    if (missing > 0) {
      console.warn("[tolvek] édits non localisés dans le document", { missing, total: edits.length });
      toast({
        variant: "destructive",
        title: "Modification non appliquée : passage introuvable",
        description:
          found.length === 0
            ? "Le passage à modifier n’a pas été retrouvé dans le document : rien n’a été changé. Reformulez en citant le passage."
            : `${missing} modification${missing > 1 ? "s" : ""} sur ${edits.length} concerne un passage introuvable et n’est pas proposée.`,
      });
    }
    if (found.length === 0) return false;
    target.proposeDiffs(found, label);
    return true;
  }

  async function proposeDocumentEdits(instruction: string, documentText: string): Promise<EditInput[]> {
    let targetedFailed = false;
    try {
      const { edits, origin } = await assistant.proposeEdits({ window: documentText }, instruction);
      if (edits.length > 0) return edits;
      if (origin === "guard-rejected") {
        console.warn("[tolvek] modification refusée par le garde-fou de sortie, aucun repli");
        toast({
          variant: "destructive",
          title: "Modification refusée",
          description:
            "La proposition a été bloquée par le contrôle de sécurité : le document est resté inchangé. Reformulez votre consigne.",
        });
        return [];
      }
    } catch (error) {
      const kind = classifyAiFailure(error);
      if (kind === "auth" || kind === "auth-unavailable") {
        console.warn("[tolvek] modification ciblée en échec, aucun repli");
        toast({ variant: "destructive", ...aiFailureToast(kind) });
        return [];
      }
      targetedFailed = true;
    }
    console.warn("[tolvek] repli en réécriture complète");
    try {
      const rewritten = (await assistant.editDocument(documentText, instruction)).trim();
      if (rewritten === "" || rewritten === documentText.trim()) return [];
      toast({
        title: "Proposition recalculée sur tout le document",
        description: targetedFailed
          ? "La modification ciblée a échoué : relisez bien toute la proposition avant de valider."
          : "Aucune modification ciblée n’a pu être déterminée : relisez bien toute la proposition avant de valider.",
      });
      return [{ anchorBefore: "", oldText: documentText, newText: rewritten }];
    } catch (error) {
      console.warn("[tolvek] repli en réécriture complète en échec", error);
      toast({ variant: "destructive", ...aiFailureToast(classifyAiFailure(error)) });
      return [];
    }
  }

  function rememberLink(target: ActiveDocumentTarget, recordId: string | null, summary: string): void {
    if (recordId) void rememberHistoryLink(recordId, { documentId: target.documentId, documentTitle: "", summary });
  }

  async function deliverToOpenDocument({
    startedOutOfApp,
    mode,
    rawText,
    delta,
    document,
    recordId,
  }: {
    startedOutOfApp: boolean;
    mode: DictationMode;
    rawText: string;
    delta: string | null;
    document: string;
    recordId: string | null;
  }): Promise<boolean> {
    const target = getActiveDocumentTarget();
    if (startedOutOfApp || !target) return false;
    target.setLivePartial(null);
    const strategy = deliveryStrategy({ mode, documentEmpty: isBlank(target.getPlainText()) });
    if (strategy === "diffs") {
      try {
        const edits = await proposeDocumentEdits(rawText, target.getPlainText());
        if (edits.length > 0) proposeLocated(target, edits, rawText);
      } catch {
        // The raw text stays in the history; the page is left as it was.
      }
      target.completeLiveActivity(rawText, recordId);
      rememberLink(target, recordId, rawText);
      return true;
    }
    const text = (delta || document || rawText).trim();
    if (text !== "") {
      if (strategy === "fill") target.fill(text);
      else target.append(text);
    }
    target.completeLiveActivity(text || rawText, recordId);
    rememberLink(target, recordId, text || rawText);
    return true;
  }

  async function retryStructuring(rawText: string, recordId: string | null): Promise<boolean> {
    const noDocument = () => {
      toast({ variant: "destructive", title: "Aucun document ouvert", description: "Ouvrez un document pour relancer la mise en forme" });
      return false;
    };
    if (!getActiveDocumentTarget()) return noDocument();
    let restructured: string;
    try {
      restructured = (await assistant.restructure(rawText, recordId)).trim();
    } catch (error) {
      if (!isAssistantOutputRejected(error)) {
        console.warn("[tolvek:session] relance de la mise en forme échouée", error);
        toast({
          variant: "destructive",
          title: "Mise en forme IA toujours indisponible",
          description: "Texte brut conservé. Réessayez dans un instant.",
          action: { label: "Relancer", onClick: () => void retryStructuring(rawText, recordId) },
        });
        return false;
      }
      restructured = "";
    }
    if (restructured === "") {
      toast({
        variant: "destructive",
        title: "Mise en forme IA impossible",
        description: "L’IA n’a rien produit d’exploitable : texte brut conservé.",
      });
      return false;
    }
    const target = getActiveDocumentTarget();
    if (!target) return noDocument();
    if (restructured === rawText.trim()) return true;
    return proposeLocated(target, [{ anchorBefore: "", oldText: rawText.trim(), newText: restructured }], RESTRUCTURE_LABEL);
  }

  /**
   * The rail of the open page, unless that page shows another document: a
   * session's rail item is its own document's, never another patient's.
   */
  function railFor(session: Activity) {
    const target = getActiveDocumentTarget();
    if (target && target.documentId !== session.documentId) return null;
    return documentActivityStore.getState();
  }

  async function finishLive(
    session: Activity,
    text: string,
    phase: LiveTextPhase,
    recordId: string | null,
    failureSummary: string,
  ): Promise<void> {
    const trimmed = text.trim();
    if (trimmed === "") {
      await orchestrator.stop(session.id);
      railFor(session)?.failLiveActivity(failureSummary);
      return;
    }
    await orchestrator.applyLiveText(session.id, trimmed, phase);
    await orchestrator.stop(session.id);
    railFor(session)?.completeLiveActivity(collapseSummary(trimmed), recordId);
    if (recordId && session.documentId) {
      void rememberHistoryLink(recordId, {
        documentId: session.documentId,
        documentTitle: "",
        activityId: session.id,
        kind: recordModeForMode(session.mode),
        summary: trimmed,
        createdAt: session.startedAt,
      });
    }
  }

  function applyLivePartial(text: string): void {
    const session = orchestrator.getLiveInAppClassic();
    if (!session || session.mode === "assistant") return;
    void orchestrator.applyLiveText(session.id, text, "partial").catch(() => undefined);
  }

  async function commitLiveDictation(text: string, recordId: string | null): Promise<boolean> {
    const session = orchestrator.getLiveInAppClassic();
    if (!session || session.mode === "assistant") return false;
    await finishLive(session, text, "committed", recordId, "Dictée sans transcription");
    return true;
  }

  /**
   * The live in-app session a generated text belongs to: the one named, else
   * the live consultation when asked for, else the live assistant dictation.
   * A text never goes to another kind of session than its own.
   */
  function liveSessionFor({ activityId, consultation }: { activityId?: string; consultation?: boolean }): Activity | null {
    if (activityId) {
      const named = orchestrator.getActivity(activityId);
      return named && named.status !== "stopped" && named.surface === "in-app" ? named : null;
    }
    if (consultation) {
      const ambient = orchestrator.getLiveInAppAmbient();
      return ambient?.mode === "consultation" ? ambient : null;
    }
    const classic = orchestrator.getLiveInAppClassic();
    return classic?.mode === "assistant" ? classic : null;
  }

  async function deliverToLiveRewrite(
    text: string,
    recordId: string | null,
    { instruction, activityId, consultation: forConsultation }: { instruction?: string; activityId?: string; consultation?: boolean } = {},
  ): Promise<boolean> {
    const session = liveSessionFor({ activityId, consultation: forConsultation });
    if (!session) return false;
    const consultation = session.mode === "consultation";
    // Only the session's own page may take the text; with another document
    // open, the text goes to the session's document through the orchestrator.
    const open = getActiveDocumentTarget();
    const target = open && open.documentId === session.documentId ? open : null;
    const documentText = target?.getPlainText() ?? "";
    if (target && !isBlank(documentText) && !isBlank(text)) {
      await orchestrator.stop(session.id);
      documentActivityStore.getState().completeLiveActivity(collapseSummary(text) || text, recordId);
      rememberLink(target, recordId, text);
      if (!consultation && instruction && !isBlank(instruction)) {
        const edits = await proposeDocumentEdits(instruction, documentText);
        if (edits.length > 0) proposeLocated(target, edits, instruction);
      } else if (text.trim() !== documentText.trim()) {
        // An observation adds to what the physician already wrote; it never proposes to delete it.
        if (consultation) target.insertObservation(text.trim());
        else proposeLocated(target, [{ anchorBefore: "", oldText: documentText, newText: text.trim() }], text);
      }
      return true;
    }
    await finishLive(session, text, "generated", recordId, consultation ? "Consultation sans observation" : "Assistant sans transcription");
    return true;
  }

  // An observation waiting for a document: the one it belongs to, or (null) the next one to open.
  let pendingObservation: { observationText: string; recordId: string | null; documentId: string | null } | null = null;
  let pendingObservationOpener: (() => void) | null = null;

  function deliverObservationToOpenDocument(text: string, recordId: string | null): boolean {
    const target = getActiveDocumentTarget();
    if (!target) return false;
    target.setLivePartial(null);
    if (target.getPlainText().trim() !== text.trim()) target.insertObservation(text);
    const summary = collapseSummary(text) || "Observation";
    target.completeLiveActivity(summary, recordId);
    rememberLink(target, recordId, summary);
    return true;
  }

  /** Ends a consultation's in-app session, while it is live, and marks its rail item failed. */
  async function abandonLiveAmbient(summary: string, activityId: string): Promise<void> {
    const session = liveSessionFor({ activityId });
    if (!session) return;
    await orchestrator.stop(session.id);
    railFor(session)?.failLiveActivity(summary);
  }

  return {
    proposeDocumentEdits,
    abandonLiveAmbient,
    deliverToOpenDocument,
    retryStructuring,
    applyLivePartial,
    commitLiveDictation,
    deliverToLiveRewrite,
    deliverObservationToOpenDocument,
    /** Into the open document (the given one only, when named), else held until that document opens. */
    deliverOrStashObservation(text: string, recordId: string | null, documentId: string | null = null): boolean {
      const open = getActiveDocumentTarget();
      if ((documentId === null || open?.documentId === documentId) && deliverObservationToOpenDocument(text, recordId)) return true;
      pendingObservation = { observationText: text, recordId, documentId };
      return false;
    },
    flushPendingObservation(): boolean {
      const pending = pendingObservation;
      const open = getActiveDocumentTarget();
      if (!pending || !open || (pending.documentId !== null && pending.documentId !== open.documentId)) return false;
      pendingObservation = null;
      return deliverObservationToOpenDocument(pending.observationText, pending.recordId);
    },
    forgetPendingObservation(): void {
      pendingObservation = null;
    },
    /** The document the held observation belongs to; null when any document may take it. */
    pendingObservationDocument(): string | null {
      return pendingObservation?.documentId ?? null;
    },
    setPendingObservationOpener(opener: (() => void) | null): void {
      pendingObservationOpener = opener;
    },
    openDocumentForPendingObservation(): void {
      pendingObservationOpener?.();
    },
  };
}

export type Delivery = ReturnType<typeof createDelivery>;

let pageDelivery: Delivery | null = null;

/**
 * The window's one delivery: the classic dictation and the consultation share
 * it, so an observation held while no document is open is the same one the
 * next document page takes.
 */
export function getPageDelivery(): Delivery {
  pageDelivery ??= createDelivery({ orchestrator: getRecordingOrchestrator(), assistant: new AssistantService() });
  return pageDelivery;
}
