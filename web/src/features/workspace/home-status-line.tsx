// Under the hero: the SpeechMike's state when one is plugged in, and how to dictate with the keyboard.
import { useStore } from "zustand";
import { speechMikeStore } from "@/features/speechmike";
import { mergeClasses } from "@/shared/ui";
import { speechMikeChip } from "./texts";

export function HomeStatusLine({ pushToTalkShortcut }: { pushToTalkShortcut: string }) {
  const status = useStore(speechMikeStore, (state) => state.status);
  const model = useStore(speechMikeStore, (state) => state.model);
  const message = useStore(speechMikeStore, (state) => state.message);
  const chip = speechMikeChip(status, model, message);
  return (
    <div className="flex flex-wrap items-center justify-center gap-2 py-2 text-xs text-muted-foreground">
      {chip ? (
        <span
          data-testid="home-speechmike-chip"
          title={chip.tooltip ?? undefined}
          className={mergeClasses(
            "rounded-full border px-2 py-0.5",
            chip.warning
              ? "border-amber-500/40 bg-amber-500/10 text-amber-700 dark:text-amber-300"
              : "border-border bg-muted text-foreground",
          )}
        >
          {chip.text}
        </span>
      ) : null}
      <span>Maintenir {pushToTalkShortcut} pour dicter</span>
    </div>
  );
}
