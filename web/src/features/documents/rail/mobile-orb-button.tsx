import { DEFAULT_ORB_LABEL, useOrbPress, type OrbPressCallbacks, type OrbState, type OrbTone } from "@/features/dictation";
import { Icon, mergeClasses } from "@/shared/ui";

export interface MobileOrbButtonProps extends OrbPressCallbacks {
  state: OrbState;
  tone?: OrbTone;
  size?: "home" | "session";
  onClick?: () => void;
  disabled?: boolean;
  ariaLabel?: string;
  className?: string;
}

const DIAMETER_PX = { home: 96, session: 80 } as const;

function Mark({ state }: { state: OrbState }) {
  if (state === "recording") return <Icon icon="fa-solid fa-stop" />;
  if (state === "transcribing" || state === "structuring") return <Icon icon="fa-solid fa-spinner" spin />;
  return <Icon icon="fa-solid fa-microphone" />;
}

/** The phone's dictation button: big, flat, and without the desktop orb's rings. */
export function MobileOrbButton({
  state,
  tone = "default",
  size = "session",
  onClick,
  disabled = false,
  ariaLabel = DEFAULT_ORB_LABEL,
  className,
  ...press
}: MobileOrbButtonProps) {
  const handlers = useOrbPress(onClick, press);
  const busy = state === "transcribing" || state === "structuring";
  const diameter = DIAMETER_PX[size];
  return (
    <button
      type="button"
      data-testid="dictation-orb-button"
      data-state={state}
      data-tone={tone}
      aria-label={ariaLabel}
      disabled={disabled || busy}
      style={{ width: diameter, height: diameter }}
      className={mergeClasses(
        "inline-flex shrink-0 items-center justify-center rounded-full text-3xl text-white shadow-lg transition-colors disabled:cursor-not-allowed disabled:opacity-60",
        state === "recording" ? "bg-recording" : tone === "assistant" ? "bg-[#0f2540]" : "bg-primary",
        "touch-none",
        className,
      )}
      {...handlers}
    >
      <Mark state={state} />
    </button>
  );
}
