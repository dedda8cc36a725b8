import { Icon, mergeClasses } from "@/shared/ui";
import { OverlaySoundwave } from "./overlay-soundwave";
import type { OverlayMode, OverlayState } from "./types";

export interface PillNotice {
  message: string;
  detail: string | null;
}

export interface OverlayStatusPillProps {
  state: OverlayState;
  level: number;
  error: string | null;
  deepText: PillNotice | null;
  modeNotice: OverlayMode | null;
}

const MODE_NOTICE_TEXT: Record<OverlayMode, string> = { dictation: "Mode dictée vocale", assistant: "Mode assistant IA" };

function StatusMark({ state, error }: Pick<OverlayStatusPillProps, "state" | "error">) {
  if (error) return <Icon icon="fa-solid fa-triangle-exclamation" className="text-destructive" />;
  if (state.status === "processing") return <Icon icon="fa-solid fa-spinner" spin className="text-muted-foreground" />;
  const recording = state.status === "recording";
  return (
    <span
      data-testid="overlay-status-dot"
      data-status={state.status}
      className={mergeClasses("h-2.5 w-2.5 shrink-0 rounded-full", recording ? "animate-pulse bg-recording" : "bg-muted-foreground/50")}
    />
  );
}

function ModeMark({ state, deepText }: Pick<OverlayStatusPillProps, "state" | "deepText">) {
  if (deepText) return <Icon icon="fa-solid fa-wand-magic-sparkles" className="text-primary" />;
  if (state.mode === "assistant") return <Icon icon="fa-solid fa-wand-magic-sparkles" className="text-muted-foreground" />;
  return <Icon icon="fa-solid fa-pen" className="text-muted-foreground" />;
}

function PillText({ state, level, error, deepText, modeNotice }: OverlayStatusPillProps) {
  if (error) return <span className="truncate text-sm text-destructive">{error}</span>;
  if (deepText && deepText.detail) {
    return (
      <span className="flex min-w-0 flex-col">
        <span className="truncate text-sm font-medium">{deepText.message}</span>
        <span className="line-clamp-2 text-xs text-muted-foreground">{deepText.detail}</span>
      </span>
    );
  }
  if (deepText) return <span className="truncate text-sm italic">{deepText.message || "(champ vide)"}</span>;
  if (modeNotice) return <span className="truncate text-sm font-medium">{MODE_NOTICE_TEXT[modeNotice] ?? MODE_NOTICE_TEXT.dictation}</span>;
  if (state.status === "processing") return <span className="text-sm text-muted-foreground">Transcription…</span>;
  return <OverlaySoundwave level={level} active={state.status === "recording"} />;
}

/** The compact card: status mark, mode mark, then one line of text or the sound wave. */
export function OverlayStatusPill(props: OverlayStatusPillProps) {
  return (
    <div
      data-testid="overlay-status-pill"
      className="flex h-16 w-[260px] items-center gap-3 rounded-2xl border border-border bg-card/90 px-4 shadow-lg backdrop-blur"
    >
      <StatusMark state={props.state} error={props.error} />
      {!props.error && <ModeMark state={props.state} deepText={props.deepText} />}
      <div className="flex min-w-0 flex-1 items-center">
        <PillText {...props} />
      </div>
    </div>
  );
}
