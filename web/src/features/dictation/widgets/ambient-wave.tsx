import { useEffect, useMemo, useRef } from "react";
import { BRAND_COLORS } from "@/shared/ui";
import { ambientStore } from "../stores/ambient-store";
import { nextBarHeight, RESTING_HEIGHT, waveBars } from "./wave-bars";

export interface AmbientWaveProps {
  level: number;
  systemLevel?: number;
  dual?: boolean;
  live?: boolean;
  barCount?: number;
}

const three = (value: number) => (Number.isFinite(value) ? value : 0).toFixed(3);

/**
 * The level bars of the consultation. Heights change on every animation frame
 * and are written to the bars directly: rendering the component sixty times a
 * second would cost far more than the bars themselves.
 */
export function AmbientWave({ level, systemLevel = 0, dual = false, live = true, barCount = 64 }: AmbientWaveProps) {
  const bars = useMemo(() => waveBars(barCount, dual), [barCount, dual]);
  const root = useRef<HTMLDivElement>(null);
  const barElements = useRef<Array<HTMLSpanElement | null>>([]);
  const levels = useRef({ mic: level, system: systemLevel });

  const showLevels = () => {
    root.current?.setAttribute("data-mic-level", three(levels.current.mic));
    root.current?.setAttribute("data-sys-level", three(levels.current.system));
  };

  useEffect(() => {
    levels.current = { mic: level, system: systemLevel };
    showLevels();
  }, [level, systemLevel]);

  useEffect(() => {
    if (!live) return;
    return ambientStore.subscribe((state, previous) => {
      if (state.audioLevelMic === previous.audioLevelMic && state.audioLevelSys === previous.audioLevelSys) return;
      levels.current = { mic: state.audioLevelMic, system: state.audioLevelSys };
      showLevels();
    });
  }, [live]);

  useEffect(() => {
    const heights = bars.map(() => RESTING_HEIGHT);
    const paint = () =>
      barElements.current.forEach((element, i) => {
        if (element) element.style.transform = `scaleY(${heights[i]!.toFixed(3)})`;
      });
    paint();
    if (!live || typeof requestAnimationFrame !== "function") return;
    let frame = 0;
    const step = () => {
      bars.forEach((bar, i) => {
        const tone = bar.tone === "system" ? levels.current.system : levels.current.mic;
        heights[i] = nextBarHeight(heights[i]!, tone, bar.gain);
      });
      paint();
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [bars, live]);

  return (
    <div
      ref={root}
      data-testid="ambient-wave"
      data-dual={String(dual)}
      data-mic-level={three(level)}
      data-sys-level={three(systemLevel)}
      className="flex h-12 items-center gap-[2px]"
      aria-hidden="true"
    >
      {bars.map((bar, i) => (
        <span
          key={i}
          ref={(element) => {
            barElements.current[i] = element;
          }}
          data-tone={bar.tone}
          className="h-full w-[3px] origin-center rounded-full"
          style={{
            backgroundColor: bar.tone === "system" ? BRAND_COLORS.gold : BRAND_COLORS.primaryBlue,
            transform: `scaleY(${RESTING_HEIGHT.toFixed(3)})`,
          }}
        />
      ))}
    </div>
  );
}
