// The hero of the home screen gives up its room to the history list before
// the list itself scrolls: the first 160 pixels of wheel travel fold the
// render preview (90) and then the ready label (70).
import { useCallback, useEffect, useRef, type RefObject } from "react";

export const PREVIEW_COLLAPSE_PX = 90;
export const LABEL_COLLAPSE_PX = 70;
export const HERO_COLLAPSE_PX = PREVIEW_COLLAPSE_PX + LABEL_COLLAPSE_PX;
const PREVIEW_MAX_PX = 140;
const PREVIEW_PADDING_PX = 6;
const LABEL_MAX_PX = 48;
const LINE_PX = 16;

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** A wheel event's vertical travel in pixels (delta mode 1 is lines, 2 is pages). */
export function wheelTravel(deltaY: number, deltaMode: number, pageHeight: number): number {
  if (deltaMode === 1) return deltaY * LINE_PX;
  if (deltaMode === 2) return deltaY * pageHeight;
  return deltaY;
}

/**
 * One wheel step: the new progress, and whether the hero took the travel
 * (then the list must not scroll). `atTop` is whether the list is scrolled
 * to its top.
 */
export function collapseStep(
  progress: number,
  travel: number,
  atTop: boolean,
  reducedMotion: boolean,
): { progress: number; consumed: boolean } {
  if (travel > 0 && progress < HERO_COLLAPSE_PX) {
    return { progress: reducedMotion ? HERO_COLLAPSE_PX : Math.min(HERO_COLLAPSE_PX, progress + travel), consumed: true };
  }
  if (travel < 0 && progress > 0 && atTop) {
    return { progress: reducedMotion ? 0 : Math.max(0, progress + travel), consumed: true };
  }
  return { progress, consumed: false };
}

export interface HeroCollapseStyle {
  previewMaxHeight: number;
  previewOpacity: number;
  previewPadding: number;
  labelMaxHeight: number;
  labelOpacity: number;
  gap: number;
}

export function heroCollapseStyle(progress: number): HeroCollapseStyle {
  const a = clamp01(progress / PREVIEW_COLLAPSE_PX);
  const b = clamp01((progress - PREVIEW_COLLAPSE_PX) / LABEL_COLLAPSE_PX);
  const c = clamp01(progress / HERO_COLLAPSE_PX);
  return {
    previewMaxHeight: (1 - a) * PREVIEW_MAX_PX,
    previewOpacity: 1 - a,
    previewPadding: (1 - a) * PREVIEW_PADDING_PX,
    labelMaxHeight: (1 - b) * LABEL_MAX_PX,
    labelOpacity: 1 - b,
    gap: 8 - 4 * c,
  };
}

function applyStyle(hero: HTMLElement, progress: number) {
  const style = heroCollapseStyle(progress);
  hero.style.setProperty("--hero-preview-max", `${style.previewMaxHeight}px`);
  hero.style.setProperty("--hero-preview-opacity", String(style.previewOpacity));
  hero.style.setProperty("--hero-preview-pad", `${style.previewPadding}px`);
  hero.style.setProperty("--hero-label-max", `${style.labelMaxHeight}px`);
  hero.style.setProperty("--hero-label-opacity", String(style.labelOpacity));
  hero.style.setProperty("--hero-gap", `${style.gap}px`);
}

/**
 * Folds the hero as the wheel turns over the scroller. The progress starts
 * again from 0 each time the home screen becomes active; `onStep` runs after
 * each change (the orb follows its slot).
 */
export function useHeroCollapse(
  scrollerRef: RefObject<HTMLElement | null>,
  heroRef: RefObject<HTMLElement | null>,
  active: boolean,
  onStep: () => void,
): void {
  const progress = useRef(0);
  const step = useRef(onStep);
  useEffect(() => {
    step.current = onStep;
  });

  const set = useCallback(
    (value: number) => {
      progress.current = value;
      if (heroRef.current) applyStyle(heroRef.current, value);
      step.current();
    },
    [heroRef],
  );

  useEffect(() => {
    if (!active) return;
    set(0);
    const scroller = scrollerRef.current;
    if (!scroller) return;
    const reduced = () => typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    const onWheel = (event: WheelEvent) => {
      const travel = wheelTravel(event.deltaY, event.deltaMode, scroller.clientHeight);
      const next = collapseStep(progress.current, travel, scroller.scrollTop <= 0, reduced());
      if (!next.consumed) return;
      event.preventDefault();
      set(next.progress);
    };
    scroller.addEventListener("wheel", onWheel, { passive: false });
    return () => scroller.removeEventListener("wheel", onWheel);
  }, [active, scrollerRef, set]);
}
