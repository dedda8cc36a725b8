import { useEffect, useState } from "react";
import { InstructionComposer, type AmbientConsultationView } from "@/features/dictation";
import { ListeningClock, ListeningLevel, ModelChip, ModelSelect, Shortcut, useElapsedSeconds } from "@/features/documents";
import { Button, Icon } from "@/shared/ui";
import { HomeHistorySection } from "./home-history-section";
import { HISTORY_SECTION_TEXTS } from "./texts";

export interface HomeConsultationPanelProps {
  ambient: AmbientConsultationView;
  /** Starts a dictation (the instruction composer's microphone). */
  onDictate: () => void;
  dictating: boolean;
}

export const CONSULTATION_INTRO =
  "Écoutez la conversation médecin–patient : un document est créé, l’observation s’y insère à la fin de l’écoute.";

/** The home page's consultation tab: one view for each state of the consultation. */
export function HomeConsultationPanel({ ambient, onDictate, dictating }: HomeConsultationPanelProps) {
  switch (ambient.status) {
    case "listening":
      return <ListeningView ambient={ambient} />;
    case "generating":
      return <GeneratingView ambient={ambient} />;
    case "error":
      return <ErrorView ambient={ambient} />;
    case "success":
      return <SuccessView ambient={ambient} onDictate={onDictate} dictating={dictating} />;
    default:
      return <IdleView ambient={ambient} />;
  }
}

export function AmbientStartButton({ onStart, size = 96 }: { onStart: () => unknown; size?: number }) {
  return (
    <button
      type="button"
      data-testid="ambient-orb-start"
      aria-label="Démarrer l’écoute ambiante"
      onClick={() => void onStart()}
      style={{ width: size, height: size }}
      className="flex items-center justify-center rounded-full bg-primary text-3xl text-primary-foreground shadow-lg transition hover:opacity-90"
    >
      <Icon icon="fa-solid fa-stethoscope" />
    </button>
  );
}

function IdleView({ ambient }: { ambient: AmbientConsultationView }) {
  const texts = HISTORY_SECTION_TEXTS.consultation;
  return (
    <div className="flex flex-col gap-6 p-6">
      <div className="flex flex-col items-center gap-3 text-center">
        <p className="max-w-xl text-sm text-muted-foreground">{CONSULTATION_INTRO} Vous pouvez continuer à dicter ailleurs en parallèle.</p>
        <AmbientStartButton onStart={ambient.start} />
        <p className="text-sm font-medium">Prêt à écouter</p>
        <p className="text-xs text-muted-foreground">
          Raccourci <Shortcut value={ambient.toggleAmbientShortcut} /> pour démarrer automatiquement
        </p>
        <div className="w-full max-w-xs">
          <ModelSelect
            options={ambient.modelOptions}
            value={ambient.selectedModelId ?? ""}
            onChange={(value) => ambient.setSelectedModelId(value === "" ? null : value)}
            label="Modèle :"
            withAuto
            defaultSuffix=" · Défaut"
            testId="ambient-model-select"
          />
        </div>
      </div>
      <HomeHistorySection mode="ambient_transcription" title={texts.title} emptyMessage={texts.empty} />
    </div>
  );
}

function ListeningView({ ambient }: { ambient: AmbientConsultationView }) {
  const seconds = useElapsedSeconds(ambient.listeningStartedAt);
  return (
    <div data-testid="ambient-listening" className="flex flex-col items-center gap-3 p-6 text-center">
      <div className="flex w-full max-w-xl items-center gap-3">
        <Button
          size="sm"
          variant="ghost"
          data-testid="ambient-cancel"
          title="Abandonner sans générer"
          onClick={() => void ambient.cancel()}
        >
          Annuler
        </Button>
        <ListeningLevel dual={ambient.listeningSystemAudio} />
      </div>
      <p className="font-medium">En écoute</p>
      <ListeningClock seconds={seconds} testId="ambient-timer" />
      <p className="max-w-md text-sm text-muted-foreground">
        La conversation est enregistrée. Vous pouvez continuer à dicter ailleurs pendant l’écoute.
      </p>
      <ModelChip name={ambient.modelName} />
      <Button data-testid="ambient-finish" onClick={() => void ambient.finish()}>
        Terminer
      </Button>
      <p className="text-xs text-muted-foreground">
        ou <Shortcut value={ambient.toggleAmbientShortcut} />
      </p>
    </div>
  );
}

function GeneratingView({ ambient }: { ambient: AmbientConsultationView }) {
  return (
    <div data-testid="ambient-generating" className="flex flex-col items-center gap-3 p-6 text-center">
      <Icon icon="spinner" spin className="text-2xl text-primary" />
      <p className="font-medium">Génération en cours…</p>
      <p className="text-sm text-muted-foreground">Rédaction de l’observation structurée à partir de la conversation.</p>
      <ModelChip name={ambient.modelName} />
      <Button size="sm" variant="ghost" data-testid="ambient-gen-cancel" onClick={() => void ambient.cancel()}>
        Annuler
      </Button>
    </div>
  );
}

function ErrorView({ ambient }: { ambient: AmbientConsultationView }) {
  return (
    <div data-testid="ambient-error" role="alert" className="relative mx-auto flex max-w-xl flex-col items-center gap-3 p-6 text-center">
      <Button size="icon" variant="ghost" aria-label="Fermer" className="absolute right-2 top-2" onClick={() => void ambient.cancel()}>
        <Icon icon="fa-solid fa-xmark" />
      </Button>
      <Icon icon="triangle-exclamation" className="text-2xl text-destructive" />
      <p className="font-medium">{ambient.errorMessage || "Impossible de générer l’observation."}</p>
      <p className="text-sm text-muted-foreground">
        {ambient.canRetryFromCache
          ? "L’audio est encore en cache. Relancer reprend la transcription sans réenregistrer."
          : "Vous pouvez réessayer ou abandonner."}
      </p>
      <div className="flex gap-2">
        <Button data-testid="ambient-retry" onClick={() => void ambient.retry()}>
          {ambient.canRetryFromCache ? "Relancer la transcription" : "Réessayer"}
        </Button>
        <Button variant="outline" data-testid="ambient-abandon" onClick={() => void ambient.cancel()}>
          Abandonner
        </Button>
      </div>
    </div>
  );
}

function SuccessView({ ambient, onDictate, dictating }: { ambient: AmbientConsultationView; onDictate: () => void; dictating: boolean }) {
  const [model, setModel] = useState(ambient.selectedModelId ?? ambient.modelOptions.templates[0]?.id ?? "");
  useEffect(() => {
    if (ambient.selectedModelId) setModel(ambient.selectedModelId);
  }, [ambient.selectedModelId]);
  return (
    <div data-testid="ambient-success" className="mx-auto flex w-full max-w-3xl flex-col gap-4 p-6">
      <div className="flex flex-wrap items-center gap-2 rounded-xl border border-border p-2">
        <span className="text-sm font-medium">Générer à nouveau</span>
        <div className="min-w-40 flex-1">
          <ModelSelect
            options={ambient.modelOptions}
            value={model}
            onChange={setModel}
            label="Modèle"
            hiddenLabel
            withAuto={false}
            defaultSuffix=" (Défaut)"
            testId="ambient-regen-model"
          />
        </div>
        <Button size="sm" data-testid="ambient-regenerate" onClick={() => void ambient.regenerate(model || undefined)}>
          Générer
        </Button>
        <ModelChip name={ambient.modelName} />
      </div>
      <section className="flex flex-col gap-2">
        <h2 className="text-base font-semibold">Observation</h2>
        <p data-testid="ambient-observation" className="whitespace-pre-wrap rounded-xl border border-border p-4 text-sm">
          {ambient.observationText || "—"}
        </p>
      </section>
      <InstructionComposer
        onSend={ambient.sendInstruction}
        sending={ambient.instructionSending}
        feedback={ambient.instructionFeedback}
        onDictate={onDictate}
        dictating={dictating}
      />
      {ambient.rawTranscript.trim() !== "" ? (
        <details className="rounded-xl border border-border p-3 text-sm">
          <summary className="cursor-pointer font-medium">Transcription brute</summary>
          <p className="mt-2 whitespace-pre-wrap text-muted-foreground">{ambient.rawTranscript}</p>
        </details>
      ) : null}
      <div className="flex justify-end gap-2">
        <Button variant="outline" data-testid="ambient-copy" onClick={() => void ambient.copyObservation()}>
          Copier
        </Button>
        <Button data-testid="ambient-new" onClick={() => void ambient.newConsultation()}>
          Nouvelle consultation
        </Button>
      </div>
    </div>
  );
}
