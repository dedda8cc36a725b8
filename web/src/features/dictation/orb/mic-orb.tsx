import type { CSSProperties } from "react";
import { Icon, mergeClasses } from "@/shared/ui";
import { useOrbPress, type OrbPressCallbacks } from "./orb-press";
import type { OrbState } from "./use-orb-state";
import "./mic-orb.css";

export type MicOrbSize = "sm" | "md" | "lg";
export type OrbTone = "default" | "assistant";

export interface MicOrbProps extends OrbPressCallbacks {
  state: OrbState;
  level?: number;
  size?: MicOrbSize;
  tone?: OrbTone;
  onClick?: () => void;
  disabled?: boolean;
  ariaLabel?: string;
  className?: string;
}

export const DEFAULT_ORB_LABEL = "Démarrer ou arrêter la dictée";

/** Box and button diameters in pixels. */
const SIZES: Record<MicOrbSize, { box: number; button: number }> = {
  sm: { box: 64, button: 40 },
  md: { box: 116, button: 64 },
  lg: { box: 132, button: 72 },
};

const clamp01 = (value: number) => (Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0);

/** The orb's amplitude: the voice level while recording, full otherwise. */
export const orbAmplitude = (state: OrbState, level: number) => (state === "recording" ? clamp01(level) : 1);

function OrbInside({ state, size }: { state: OrbState; size: MicOrbSize }) {
  if (state === "recording") {
    return (
      <span className="mic-orb-bars" aria-hidden="true">
        {[0, 1, 2, 3, 4].map((i) => (
          <span key={i} className="mic-orb-bar" style={{ "--bar-index": i } as CSSProperties} />
        ))}
      </span>
    );
  }
  if (state === "transcribing") {
    return (
      <span className="mic-orb-dots" aria-hidden="true">
        {[0, 1, 2].map((i) => (
          <span key={i} className="mic-orb-dot" style={{ "--dot-index": i } as CSSProperties} />
        ))}
      </span>
    );
  }
  if (state === "structuring") {
    return (
      <span className="mic-orb-sparkles" aria-hidden="true">
        <span className="mic-orb-sparkle mic-orb-sparkle-large" />
        <span className="mic-orb-sparkle mic-orb-sparkle-small" />
        <span className="mic-orb-sparkle mic-orb-sparkle-small" />
      </span>
    );
  }
  return <Icon icon="fa-solid fa-microphone" className={size === "sm" ? "text-base" : "text-2xl"} />;
}

/** The round dictation button, its look following the dictation. */
export function MicOrb({
  state,
  level = 1,
  size = "md",
  tone = "default",
  onClick,
  disabled = false,
  ariaLabel = DEFAULT_ORB_LABEL,
  className,
  ...press
}: MicOrbProps) {
  const handlers = useOrbPress(onClick, press);
  const { box, button } = SIZES[size];
  const style = { "--orb-amp": orbAmplitude(state, level), width: box, height: box } as CSSProperties;
  return (
    <div className={mergeClasses("mic-orb", className)} data-state={state} data-size={size} data-tone={tone} style={style}>
      {state === "recording" ? (
        <>
          <span className="mic-orb-ring" aria-hidden="true" />
          <span className="mic-orb-ring mic-orb-ring-late" aria-hidden="true" />
        </>
      ) : null}
      {state === "transcribing" || state === "structuring" ? <span className="mic-orb-spinner" aria-hidden="true" /> : null}
      <button
        type="button"
        data-testid="dictation-orb-button"
        className="mic-orb-button"
        style={{ width: button, height: button }}
        aria-label={ariaLabel}
        disabled={disabled}
        {...handlers}
      >
        <OrbInside state={state} size={size} />
      </button>
    </div>
  );
}
