import { Icon } from "@/shared/ui";
import type { LayoutDictationView } from "./layout-feeds";

/** Shown while a transcript is computed and nothing of it is on screen yet. */
export function shouldShowAwaitingLoader(view: LayoutDictationView): boolean {
  return view.status === "processing" && view.present.trim() === "" && view.transcript.trim() === "";
}

export function awaitingLoaderLabel(stage: LayoutDictationView["stage"]): string {
  return stage === "structuring" ? "Restructuration…" : "Transcription…";
}

export function AwaitingTranscriptLoader({ label }: { label: string }) {
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="awaiting-transcript-loader"
      className="absolute inset-0 z-20 flex flex-col items-center justify-center gap-3 bg-card/80 backdrop-blur-sm"
    >
      <Icon icon="spinner" spin className="text-3xl text-primary" />
      <p className="text-sm font-medium">{label}</p>
    </div>
  );
}
