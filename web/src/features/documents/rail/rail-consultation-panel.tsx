import { useState } from "react";
import type { AmbientConsultationView } from "@/features/dictation";
import { Button, Icon } from "@/shared/ui";
import { ListeningClock, ListeningLevel, ModelChip, ModelSelect, Shortcut, useElapsedSeconds } from "./consultation-pieces";

export interface RailConsultationPanelProps {
  ambient: AmbientConsultationView;
  /** The page's start: it opens the consultation session of this document first. */
  onStart: () => void;
  disabled?: boolean;
  /** Why no consultation can start here, shown in place of the invitation. */
  blockedReason?: string | null;
}

function IdleView({ ambient, onStart, disabled, blockedReason }: RailConsultationPanelProps) {
  disabled = disabled || Boolean(blockedReason);
  return (
    <div className="flex flex-col items-center gap-3 text-center">
      <p data-testid="ambient-idle-hint" className="text-sm text-muted-foreground">
        {blockedReason || "Document ouvert. Cliquez pour démarrer l’écoute."}
      </p>
      <button
        type="button"
        data-testid="ambient-orb-start"
        aria-label={disabled ? "Écoute indisponible" : "Démarrer l’écoute ambiante"}
        disabled={disabled}
        onClick={onStart}
        className="inline-flex h-14 w-14 items-center justify-center rounded-full bg-primary text-xl text-primary-foreground shadow-md transition-colors hover:bg-primary/90 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <Icon icon="fa-solid fa-stethoscope" />
      </button>
      <p className="text-sm font-medium">Prêt à écouter</p>
      {ambient.toggleAmbientShortcut ? (
        <p className="text-xs text-muted-foreground">
          Raccourci <Shortcut value={ambient.toggleAmbientShortcut} />
        </p>
      ) : null}
      <ModelSelect
        options={ambient.modelOptions}
        value={ambient.selectedModelId ?? ""}
        onChange={(value) => ambient.setSelectedModelId(value === "" ? null : value)}
        label="Modèle"
        withAuto
        defaultSuffix=" · Défaut"
        testId="ambient-model-select"
        disabled={disabled}
      />
    </div>
  );
}

function ListeningView({ ambient }: { ambient: AmbientConsultationView }) {
  const seconds = useElapsedSeconds(ambient.listeningStartedAt);
  return (
    <div data-testid="ambient-listening" className="flex flex-col gap-3">
      <div className="flex items-center justify-between">
        <span className="inline-flex items-center gap-1.5 text-sm font-medium text-recording">
          <span className="h-2 w-2 animate-pulse rounded-full bg-recording" aria-hidden="true" />
          En écoute
        </span>
        <Button
          size="sm"
          variant="ghost"
          data-testid="ambient-cancel"
          title="Abandonner sans générer"
          onClick={() => void ambient.cancel()}
        >
          Annuler
        </Button>
      </div>
      <ListeningLevel dual={ambient.listeningSystemAudio} />
      <div className="flex items-center justify-between gap-2">
        <ListeningClock seconds={seconds} testId="ambient-timer" />
        <ModelChip name={ambient.modelName} />
      </div>
      <Button className="w-full" data-testid="ambient-finish" onClick={() => void ambient.finish()}>
        Terminer
      </Button>
      {ambient.toggleAmbientShortcut ? (
        <p className="text-center text-xs text-muted-foreground">
          ou <Shortcut value={ambient.toggleAmbientShortcut} />
        </p>
      ) : null}
    </div>
  );
}

function GeneratingView({ ambient }: { ambient: AmbientConsultationView }) {
  return (
    <div data-testid="ambient-generating" aria-busy="true" className="flex flex-col items-center gap-2 text-center">
      <Icon icon="fa-solid fa-circle-notch" spin className="text-2xl text-primary" />
      <p className="text-sm font-medium">Génération en cours…</p>
      <p className="text-xs text-muted-foreground">Rédaction de l’observation. Elle s’insérera dans le document.</p>
      <ModelChip name={ambient.modelName} />
      <Button size="sm" variant="outline" data-testid="ambient-gen-cancel" onClick={() => void ambient.cancel()}>
        Annuler
      </Button>
    </div>
  );
}

function ErrorView({ ambient }: { ambient: AmbientConsultationView }) {
  const cached = ambient.canRetryFromCache;
  return (
    <div
      data-testid="ambient-error"
      role="alert"
      className="relative flex flex-col gap-2 rounded-lg border border-destructive/40 bg-destructive/5 p-3"
    >
      <button
        type="button"
        aria-label="Fermer"
        onClick={() => void ambient.cancel()}
        className="absolute top-1.5 right-1.5 rounded p-1 text-muted-foreground hover:bg-muted"
      >
        <Icon icon="fa-solid fa-xmark" />
      </button>
      <p className="pr-6 text-sm font-medium text-destructive">{ambient.errorMessage || "Impossible de générer l’observation."}</p>
      <p className="text-xs text-muted-foreground">
        {cached
          ? "L’audio est encore en cache. Relancer reprend la transcription sans réenregistrer."
          : "Le document reste vide. Vous pouvez réessayer ou abandonner."}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button size="sm" data-testid="ambient-retry" onClick={() => void ambient.retry()}>
          {cached ? "Relancer la transcription" : "Réessayer"}
        </Button>
        <Button size="sm" variant="outline" data-testid="ambient-abandon" onClick={() => void ambient.cancel()}>
          Abandonner
        </Button>
      </div>
    </div>
  );
}

function SuccessView({ ambient }: { ambient: AmbientConsultationView }) {
  const { templates } = ambient.modelOptions;
  const [chosen, setChosen] = useState(
    () => ambient.selectedModelId ?? templates.find((template) => template.isDefault)?.id ?? templates[0]?.id ?? "",
  );
  return (
    <div data-testid="ambient-success" className="flex flex-col gap-3">
      {ambient.deliveredTo && ambient.deliveredTo !== "document" ? (
        <p data-testid="ambient-not-inserted" className="text-sm text-muted-foreground">
          L’observation n’a pas été insérée dans le document : elle est conservée dans l’historique. Copiez-la ou générez-la à nouveau.
        </p>
      ) : null}
      <div className="flex flex-col gap-2 rounded-lg bg-muted/60 p-2">
        <span className="text-xs font-medium">Générer à nouveau</span>
        <div className="flex items-center gap-2">
          <ModelSelect
            options={ambient.modelOptions}
            value={chosen}
            onChange={setChosen}
            label="Modèle d’observation"
            hiddenLabel
            withAuto={false}
            defaultSuffix=" (Défaut)"
            testId="ambient-regen-model"
          />
          <Button size="sm" data-testid="ambient-regenerate" onClick={() => void ambient.regenerate(chosen || undefined)}>
            Générer
          </Button>
        </div>
      </div>
      <ModelChip name={ambient.modelName} />
      <div className="flex flex-wrap gap-2">
        <Button size="sm" variant="outline" data-testid="ambient-copy" onClick={() => void ambient.copyObservation()}>
          <Icon icon="fa-solid fa-copy" /> Copier
        </Button>
        <Button size="sm" variant="outline" data-testid="ambient-new" onClick={() => void ambient.newConsultation()}>
          <Icon icon="fa-solid fa-plus" /> Nouvelle consultation
        </Button>
      </div>
      {ambient.rawTranscript.trim() !== "" ? (
        <details data-testid="ambient-raw-transcript" className="rounded-lg border border-border p-2 text-sm">
          <summary className="cursor-pointer text-xs font-medium">Transcription brute</summary>
          <p className="mt-2 whitespace-pre-wrap text-muted-foreground">{ambient.rawTranscript}</p>
        </details>
      ) : null}
    </div>
  );
}

/** The ambient consultation of the open document, one view per status; the observation itself goes into the document. */
export function RailConsultationPanel(props: RailConsultationPanelProps) {
  switch (props.ambient.status) {
    case "listening":
      return <ListeningView ambient={props.ambient} />;
    case "generating":
      return <GeneratingView ambient={props.ambient} />;
    case "error":
      return <ErrorView ambient={props.ambient} />;
    case "success":
      return <SuccessView ambient={props.ambient} />;
    default:
      return <IdleView {...props} />;
  }
}
