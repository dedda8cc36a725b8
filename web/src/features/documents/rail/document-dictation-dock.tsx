import {
  MicOrb,
  ModeSwitch,
  type AmbientConsultationView,
  type ClassicDictationMode,
  type OrbPressCallbacks,
  type OrbState,
} from "@/features/dictation";
import { isMobileBrowser } from "@/shared/session";
import { Button, Icon, mergeClasses } from "@/shared/ui";
import { ListeningClock, ListeningLevel } from "./consultation-pieces";
import { MobileOrbButton } from "./mobile-orb-button";

export interface DocumentDictationDockProps {
  mode: ClassicDictationMode;
  onSwitchMode: () => void;
  onToggleDictation: () => void;
  orbPress?: OrbPressCallbacks;
  orbState: OrbState;
  orbLevel: number;
  classicDisabled: boolean;
  dictationLocked: boolean;
  ambientStatus: AmbientConsultationView["status"];
  ambientElapsedSec: number;
  listeningSystemAudio: boolean;
  /** Without it the dock offers no consultation. */
  onStartConsultation?: () => void;
  onFinishConsultation?: () => void;
  onCancelConsultation?: () => void;
  /** The phone's dock or the wide window's; the page's surface when not given. */
  layout?: "mobile" | "wide";
  className?: string;
}

function ConsultationLaunch({ generating, onStart }: { generating: boolean; onStart?: () => void }) {
  if (generating) {
    return (
      <Button variant="outline" size="sm" disabled>
        <Icon icon="fa-solid fa-stethoscope" spin />
        Génération…
      </Button>
    );
  }
  if (!onStart) return null;
  return (
    <Button variant="outline" size="sm" data-testid="consultation-launch" aria-label="Lancer une consultation ambiante" onClick={onStart}>
      <Icon icon="fa-solid fa-stethoscope" />
      Consultation
    </Button>
  );
}

function ConsultationEnd({ onCancel, onFinish }: { onCancel?: () => void; onFinish?: () => void }) {
  return (
    <>
      <Button variant="ghost" size="sm" onClick={onCancel}>
        Annuler
      </Button>
      <Button size="sm" onClick={onFinish}>
        Terminer
      </Button>
    </>
  );
}

/** The dictation tools under the document: on a phone the page's last row, on a wide window a bar. */
export function DocumentDictationDock(props: DocumentDictationDockProps) {
  const { mode, orbState, ambientStatus, layout = isMobileBrowser() ? "mobile" : "wide" } = props;
  const listening = ambientStatus === "listening";
  const generating = ambientStatus === "generating";
  const consulting = listening || generating;
  const modeLocked = props.dictationLocked || consulting;
  const orbDisabled = props.classicDisabled || consulting;
  const orb = {
    state: orbState,
    tone: mode === "assistant" ? ("assistant" as const) : ("default" as const),
    onClick: props.onToggleDictation,
    ...props.orbPress,
    disabled: orbDisabled,
    ariaLabel: orbState !== "idle" ? "Arrêter la dictée" : "Démarrer la dictée",
  };
  const modeSwitch = <ModeSwitch mode={mode} onSwitch={props.onSwitchMode} locked={modeLocked} compact={layout === "mobile"} />;

  if (layout === "mobile" && listening) {
    return (
      <section
        data-testid="document-editor-dock"
        aria-label="Écoute ambiante"
        className={mergeClasses("flex flex-col gap-2 border-t border-border bg-card p-3", props.className)}
      >
        <ListeningLevel dual={props.listeningSystemAudio} />
        <div className="flex items-center gap-2">
          <span className="text-sm font-medium text-recording">En écoute</span>
          <ListeningClock seconds={props.ambientElapsedSec} />
        </div>
        <p className="text-xs text-muted-foreground">
          La conversation s’enregistrera dans ce document. Terminez pour générer l’observation.
        </p>
        <div className="flex justify-end gap-2">
          <ConsultationEnd onCancel={props.onCancelConsultation} onFinish={props.onFinishConsultation} />
        </div>
      </section>
    );
  }

  if (layout === "mobile") {
    return (
      <section
        data-testid="document-editor-dock"
        aria-label="Outils du document"
        className={mergeClasses("flex items-center justify-between gap-3 border-t border-border bg-card p-3", props.className)}
      >
        <div className="flex items-center gap-3">
          {modeSwitch}
          <MobileOrbButton size="session" {...orb} />
        </div>
        <ConsultationLaunch generating={generating} onStart={props.onStartConsultation} />
      </section>
    );
  }

  return (
    <section
      aria-label="Outils du document"
      className={mergeClasses(
        "flex flex-wrap items-center justify-between gap-3 border-t border-border bg-card px-3 py-2",
        props.className,
      )}
    >
      <div className={mergeClasses("flex shrink-0 items-center gap-3 transition-opacity", listening && "opacity-50")}>
        {modeSwitch}
        <MicOrb size="sm" level={props.orbLevel} {...orb} />
      </div>
      {listening ? (
        <div className="ml-auto flex min-w-0 items-center justify-end gap-2">
          <span
            className="inline-flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-recording text-white"
            aria-hidden="true"
          >
            <Icon icon="fa-solid fa-stethoscope" />
          </span>
          <span className="text-sm font-medium whitespace-nowrap text-recording">En écoute</span>
          <ListeningClock seconds={props.ambientElapsedSec} />
          <ListeningLevel dual={props.listeningSystemAudio} className="w-40" />
          <ConsultationEnd onCancel={props.onCancelConsultation} onFinish={props.onFinishConsultation} />
        </div>
      ) : (
        <ConsultationLaunch generating={generating} onStart={props.onStartConsultation} />
      )}
    </section>
  );
}
