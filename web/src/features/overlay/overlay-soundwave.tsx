import { mergeClasses } from "@/shared/ui";
import { SOUNDWAVE_BARS, soundwaveBarLevels } from "./card-model";

export function OverlaySoundwave({ level, active }: { level: number; active: boolean }) {
  const bars = soundwaveBarLevels(active ? level : 0, SOUNDWAVE_BARS);
  return (
    <div data-testid="overlay-soundwave" aria-hidden="true" className="flex h-[22px] items-center gap-[2px]">
      {bars.map((value, index) => (
        <span
          key={index}
          data-bar-height={Math.round(3 + value * 19)}
          className={mergeClasses(
            "w-[2px] rounded-full transition-[height] duration-100",
            active ? "bg-recording" : "bg-muted-foreground/30",
          )}
          style={{ height: `${3 + value * 19}px` }}
        />
      ))}
    </div>
  );
}
