import type { Ref } from "react";
import { MODE_WORDS, type OrbState } from "@/features/dictation";
import { Icon, mergeClasses } from "@/shared/ui";
import { stageStatus, type HomeDictationMode } from "./texts";

export interface LiveDictationStageProps {
  mode: HomeDictationMode;
  orbState: OrbState;
  partialTranscript: string;
  orbSlotRef: Ref<HTMLDivElement>;
  className?: string;
}

/** The dictation as it runs, wherever it was started: its partial text and its state. */
export function LiveDictationStage({ mode, orbState, partialTranscript, orbSlotRef, className }: LiveDictationStageProps) {
  const words = MODE_WORDS[mode];
  const status = stageStatus(orbState, mode);
  return (
    <div data-testid="live-dictation-stage" className={mergeClasses("flex h-full flex-col gap-4 p-6", className)}>
      <header className="flex items-center gap-3">
        <span className="flex h-9 w-9 items-center justify-center rounded-full bg-muted text-primary">
          <Icon icon={words.icon} />
        </span>
        <div className="min-w-0 flex-1">
          <p className="font-semibold">Nouvelle dictée</p>
          <p className="text-xs text-muted-foreground">À l’instant · {words.label}</p>
        </div>
        <span className="home-status-dot" data-state={orbState} aria-hidden="true" />
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto rounded-xl border border-border p-4">
        {partialTranscript.trim() !== "" ? (
          <p data-testid="dictation-transcript-partial" className="whitespace-pre-wrap">
            {partialTranscript}
          </p>
        ) : (
          <p className="text-muted-foreground">
            {mode === "assistant" ? "Le texte structuré apparaîtra ici." : "Le texte dicté apparaîtra ici."}
          </p>
        )}
      </div>
      <footer className="flex flex-col items-center gap-1">
        <div ref={orbSlotRef} data-testid="live-orb-slot" className="home-orb-slot" />
        <p data-testid="dictation-status-label" className="text-sm font-medium">
          {status.label}
        </p>
        {status.hint ? <p className="text-xs text-muted-foreground">{status.hint}</p> : null}
      </footer>
    </div>
  );
}
