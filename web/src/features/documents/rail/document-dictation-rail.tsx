import { useId } from "react";
import {
  MicOrb,
  ModeSwitch,
  type AmbientConsultationView,
  type ClassicDictationMode,
  type DocumentActivityItem,
  type OrbPressCallbacks,
  type OrbState,
  type RailTab,
} from "@/features/dictation";
import { mergeClasses } from "@/shared/ui";
import { ActivityRail } from "./activity-rail";
import { RailConsultationPanel } from "./rail-consultation-panel";
import { railEmptyText, railOrbLabel, railStatus } from "./rail-labels";

export interface DocumentDictationRailProps {
  tab: RailTab;
  onTabChange: (tab: RailTab) => void;
  mode: ClassicDictationMode;
  onSwitchMode: () => void;
  onToggleDictation: () => void;
  orbPress?: OrbPressCallbacks;
  onStartConsultation?: () => void;
  orbState: OrbState;
  orbLevel: number;
  dictationLocked: boolean;
  activities: readonly DocumentActivityItem[];
  partialTranscript: string;
  /** The document is not created yet: nothing can be dictated into it. */
  orbDisabled: boolean;
  /** The ambient consultation's controller; without it the rail has no consultation tab. */
  ambient?: AmbientConsultationView;
  /** Why no consultation can start from this document (one runs in another), or null. */
  consultationBlocked?: string | null;
  onReplay?: (item: DocumentActivityItem) => void;
  className?: string;
}

const TABS: Array<{ id: RailTab; title: string }> = [
  { id: "dictation", title: "Dictée" },
  { id: "consultation", title: "Consultation" },
];

function LiveBox({ mode, orbState, text }: { mode: ClassicDictationMode; orbState: OrbState; text: string }) {
  const instruction = mode === "assistant";
  return (
    <div
      data-testid={instruction ? "instruction-live" : "rail-partial"}
      aria-live="polite"
      className="w-full rounded-lg border border-border bg-muted/50 p-2 text-left"
    >
      <p className="text-[11px] font-semibold tracking-wide text-muted-foreground uppercase">
        {instruction ? (orbState === "transcribing" ? "Transcription" : "Consigne orale") : "Partiel"}
      </p>
      <p className="line-clamp-3 text-sm">{text}</p>
    </div>
  );
}

function DictationPanel(props: DocumentDictationRailProps) {
  const { mode, orbState, orbDisabled, activities, partialTranscript } = props;
  const situation = { orbState, mode, orbDisabled };
  const { label, hint } = railStatus(situation, activities);
  const busy = orbState === "transcribing" || orbState === "structuring";
  const showLive = (orbState === "recording" || orbState === "transcribing") && partialTranscript.trim() !== "";
  return (
    <div className="flex flex-col items-center gap-3 text-center">
      <ModeSwitch mode={mode} onSwitch={props.onSwitchMode} locked={props.dictationLocked} compact />
      <MicOrb
        size="sm"
        state={orbState}
        level={props.orbLevel}
        tone={mode === "assistant" ? "assistant" : "default"}
        onClick={props.onToggleDictation}
        {...props.orbPress}
        disabled={orbDisabled || busy}
        ariaLabel={railOrbLabel(situation)}
      />
      <div className="flex flex-col gap-0.5">
        <p data-testid="dictation-status-label" className="text-sm font-medium">
          {label}
        </p>
        <p className="text-xs text-muted-foreground">{hint}</p>
      </div>
      {showLive ? <LiveBox mode={mode} orbState={orbState} text={partialTranscript} /> : null}
    </div>
  );
}

/** The dictation tools beside an open document on a wide window. */
export function DocumentDictationRail(props: DocumentDictationRailProps) {
  const { ambient, className } = props;
  const baseId = useId();
  const tabs = ambient ? TABS : TABS.filter((tab) => tab.id === "dictation");
  // Until the consultation is offered, its tab is not there and the dictation shows.
  const tab: RailTab = ambient ? props.tab : "dictation";
  return (
    <aside
      data-testid="document-tool-rail"
      aria-label="Rail Dictée"
      className={mergeClasses("flex h-full min-h-0 w-72 shrink-0 flex-col gap-4 border-l border-border bg-card p-3", className)}
    >
      <div role="tablist" aria-label="Outils du document" className="grid auto-cols-fr grid-flow-col gap-1 rounded-lg bg-muted p-1">
        {tabs.map(({ id, title }) => (
          <button
            key={id}
            type="button"
            role="tab"
            id={`${baseId}-tab-${id}`}
            aria-controls={`${baseId}-panel-${id}`}
            aria-selected={tab === id}
            data-testid={`rail-tab-${id}`}
            onClick={() => {
              if (tab !== id) props.onTabChange(id);
            }}
            className={mergeClasses(
              "rounded-md px-2 py-1.5 text-sm font-medium transition-colors",
              tab === id ? "bg-card text-foreground shadow-sm" : "text-muted-foreground hover:text-foreground",
            )}
          >
            {title}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${baseId}-panel-${tab}`} aria-labelledby={`${baseId}-tab-${tab}`}>
        {tab === "consultation" && ambient ? (
          <RailConsultationPanel
            ambient={ambient}
            onStart={() => props.onStartConsultation?.()}
            disabled={props.orbDisabled || !props.onStartConsultation}
            blockedReason={props.consultationBlocked}
          />
        ) : (
          <DictationPanel {...props} />
        )}
      </div>
      <ActivityRail
        className="min-h-0 flex-1"
        activities={props.activities}
        emptyText={railEmptyText(tab, props.mode)}
        onReplay={props.onReplay}
      />
    </aside>
  );
}
