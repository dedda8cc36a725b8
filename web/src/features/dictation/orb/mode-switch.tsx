import type { DictationMode } from "@/shared/model";
import { Icon, Switch, mergeClasses } from "@/shared/ui";

/** The two modes of a classic dictation, which the switch chooses between (a consultation is started apart). */
export type ClassicDictationMode = Exclude<DictationMode, "consultation">;

export interface ModeSwitchProps {
  mode: ClassicDictationMode;
  onSwitch: () => void;
  locked?: boolean;
  shortcutHint?: string;
  compact?: boolean;
  className?: string;
}

export const MODE_WORDS: Record<ClassicDictationMode, { label: string; icon: string }> = {
  dictation: { label: "Dictée vocale", icon: "fa-solid fa-microphone" },
  assistant: { label: "Assistant IA", icon: "fa-solid fa-wand-magic-sparkles" },
};

const otherMode = (mode: ClassicDictationMode): ClassicDictationMode => (mode === "assistant" ? "dictation" : "assistant");

function switchTooltip(locked: boolean, hint: string | undefined): string {
  if (locked) return "Mode verrouillé pendant la dictée en cours";
  return hint ? `Basculer le mode (${hint})` : "Basculer le mode";
}

/** The choice between a word-for-word dictation and the assistant. */
export function ModeSwitch({ mode, onSwitch, locked = false, shortcutHint, compact = false, className }: ModeSwitchProps) {
  const label = (which: ClassicDictationMode) => {
    const active = which === mode;
    return (
      <button
        type="button"
        data-testid={`dictation-mode-label-${which}`}
        aria-pressed={active}
        disabled={locked}
        onClick={() => {
          if (!active) onSwitch();
        }}
        className={mergeClasses(
          "inline-flex items-center gap-1.5 rounded-md px-1.5 py-1 text-sm transition-colors disabled:cursor-not-allowed disabled:opacity-60",
          compact && "flex-col gap-0.5 text-xs",
          active ? "font-semibold text-foreground" : "text-muted-foreground hover:text-foreground",
        )}
      >
        <Icon icon={MODE_WORDS[which].icon} />
        <span>{MODE_WORDS[which].label}</span>
      </button>
    );
  };

  return (
    <div
      role="group"
      aria-label="Mode de dictée"
      className={mergeClasses(
        compact ? "grid grid-cols-[1fr_auto_1fr] items-center justify-items-center gap-1" : "inline-flex items-center gap-2",
        className,
      )}
    >
      {label("dictation")}
      <Switch
        data-testid="dictation-mode-switch"
        checked={mode === "assistant"}
        disabled={locked}
        onCheckedChange={() => onSwitch()}
        aria-label={`Basculer vers le mode ${MODE_WORDS[otherMode(mode)].label}`}
        title={switchTooltip(locked, shortcutHint)}
      />
      {label("assistant")}
    </div>
  );
}
