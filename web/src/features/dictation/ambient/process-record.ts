// Turning a kept recording into a consultation observation in a new document.
// The window's consultation runs it, so it waits while a consultation listens
// or generates, a cancel drops it, and it says it is done only once the
// observation is in that document.
import { useCallback, useRef, useState } from "react";
import { useNavigate } from "react-router";
import {
  historyApi,
  historyErrorMessage,
  historyKeptAudioDeps,
  linkRecordToDocument,
  rememberHistoryLink,
  type HistoryEntry,
} from "@/features/history";
import { resolveTemplate, useTemplates, useTextShortcuts } from "@/features/library";
import { ambientTranscriptFromKeptAudio } from "@/features/recognition";
import { toast } from "@/shared/ui";
import { transcriptionErrorMessage } from "../ai/failures";
import { EmptyObservationError } from "../ai/guard";
import { AmbientObservationService } from "../ai/observation-service";
import { getRecordingOrchestrator, type ObservableOrchestrator } from "../session/orchestrator";
import { ambientStore } from "../stores/ambient-store";
import { documentActivityStore } from "../stores/document-activity-store";
import { occupancyStealStore } from "../stores/occupancy-steal-store";
import { startRefusalMessage } from "../stores/labels";
import { toastObservationNotSaved } from "./ambient-delivery";
import type { AmbientController } from "./ambient-controller";
import { consultationOwner } from "./consultation-owner";
import { regenerateFromKeptAudio, type KeptAudioSource } from "./pipeline";

export const PROCESS_TEXTS = {
  consultationRunning: "Une consultation est en cours : terminez-la avant de traiter cet enregistrement.",
  failed: "Impossible de traiter l’enregistrement. Réessayez dans un instant.",
  documentStayedEmpty: "Le nouveau document est resté vide.",
  createFailed: "Création du document impossible.",
} as const;

const processDeps = { observation: new AmbientObservationService(), history: historyApi };

export function useProcessRecordAsConsultation(
  orchestrator: ObservableOrchestrator = getRecordingOrchestrator(),
  consultation: Pick<AmbientController, "generateFor"> = consultationOwner(),
) {
  const navigate = useNavigate();
  const { templates } = useTemplates();
  const { shortcuts } = useTextShortcuts();
  const library = useRef({ templates, shortcuts });
  library.current = { templates, shortcuts };
  const running = useRef(false);
  const [processing, setProcessing] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const refuse = useCallback((message: string) => {
    setError(message);
    toast({ variant: "destructive", title: "Traitement indisponible", description: message });
  }, []);

  const process = useCallback(
    async (entry: HistoryEntry, { stealOccupancy = false }: { stealOccupancy?: boolean } = {}): Promise<void> => {
      const { status } = ambientStore.getState();
      if (status === "listening" || status === "generating") {
        refuse(PROCESS_TEXTS.consultationRunning);
        return;
      }
      if (running.current) return;
      running.current = true;
      setProcessing(true);
      setError(null);
      try {
        let result;
        try {
          result = await orchestrator.startInApp("consultation", { seedText: "", stealOccupancy });
        } catch (failure) {
          toast({
            variant: "destructive",
            title: "Traitement impossible",
            description: historyErrorMessage(failure, PROCESS_TEXTS.createFailed),
          });
          return;
        }
        if (result.status === "occupancy-conflict" && result.occupant) {
          occupancyStealStore.getState().requestSteal(result.occupant, () => void process(entry, { stealOccupancy: true }));
          return;
        }
        if (result.status !== "started" || !result.activityId || !result.documentId) {
          refuse(startRefusalMessage(result));
          return;
        }
        const activityId = result.activityId;
        const documentId = result.documentId;
        const durationSec = entry.durationSeconds ?? 0;
        documentActivityStore.getState().startLiveActivity("ambient_transcription", activityId);
        navigate(`/documents/${encodeURIComponent(documentId)}`, { state: { activityId, railTab: "consultation" } });

        const template = resolveTemplate(null, library.current.templates);
        let source = "audio" as KeptAudioSource;
        // The window's consultation runs it: "Annuler" drops it, and the
        // observation goes into the new document only.
        const { outcome, message } = await consultation.generateFor(
          { documentId, activityId, recordId: entry.id },
          durationSec,
          async (onTranscript) => {
            const kept = await regenerateFromKeptAudio(processDeps, {
              recordId: entry.id,
              fallbackTranscript: entry.rawTranscript.trim() || entry.finalText,
              transcribeKeptAudio: () => ambientTranscriptFromKeptAudio(entry, historyKeptAudioDeps),
              model: { name: template.name, content: template.content, aiInstructions: template.aiInstructions ?? "" },
              textShortcuts: library.current.shortcuts.map((shortcut) => ({ trigger: shortcut.name, expansion: shortcut.content })),
              language: entry.language,
              durationSec,
              onPersistError: toastObservationNotSaved,
              onTranscript,
            });
            source = kept.source;
            return kept;
          },
          (failure) => {
            const reason =
              failure instanceof EmptyObservationError
                ? failure.message
                : historyErrorMessage(failure, transcriptionErrorMessage(failure, PROCESS_TEXTS.failed));
            return `${reason} ${PROCESS_TEXTS.documentStayedEmpty}`;
          },
        );
        if (outcome === "failed") {
          setError(message ?? PROCESS_TEXTS.failed);
          toast({ variant: "destructive", title: "Traitement impossible", description: message });
          return;
        }
        if (outcome === "busy") {
          await orchestrator.stop(activityId).catch(() => undefined);
          documentActivityStore.getState().failLiveActivity("Traitement interrompu");
          refuse(PROCESS_TEXTS.consultationRunning);
          return;
        }
        if (outcome !== "document") return;
        try {
          await linkRecordToDocument(entry.id, documentId);
          void rememberHistoryLink(entry.id, {
            documentId,
            documentTitle: "",
            activityId,
            kind: "ambient_transcription",
            summary: "",
            createdAt: entry.createdAt,
          });
        } catch {
          toast({
            variant: "destructive",
            title: "Lien non mis à jour",
            description: "L’observation est dans le nouveau document, mais le lien avec l’enregistrement n’a pas pu être déplacé.",
          });
        }
        if (source === "transcript-fallback") {
          toast({
            title: "Audio supprimé : texte existant utilisé",
            description:
              "L’audio de cet enregistrement n’est plus conservé. L’observation a été générée à partir de la transcription déjà enregistrée.",
          });
        }
      } finally {
        running.current = false;
        setProcessing(false);
      }
    },
    [consultation, navigate, orchestrator, refuse],
  );

  return { process, processing, error };
}
