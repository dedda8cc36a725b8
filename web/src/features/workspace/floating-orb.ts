// The home page has one orb and two places for it: the hero's slot while the
// home screen shows, the live stage's slot while a dictation runs. The orb's
// holder is centred on the current slot; a change of slot is animated.
import { useCallback, useEffect, useLayoutEffect, useRef, type RefObject } from "react";

export const ORB_MOVE_MS = 500;

export interface FloatingOrbRefs {
  stage: RefObject<HTMLElement | null>;
  holder: RefObject<HTMLElement | null>;
  home: RefObject<HTMLElement | null>;
  live: RefObject<HTMLElement | null>;
}

/** Answers the re-centring function (for the hero's collapse steps). `recentreKey` changes re-centre too. */
export function useFloatingOrb(refs: FloatingOrbRefs, live: boolean, recentreKey: string): () => void {
  const placed = useRef<"home" | "live" | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const recentre = useCallback(() => {
    const { stage, holder } = refs;
    const slot = (live ? refs.live : refs.home).current;
    if (!stage.current || !holder.current || !slot) return;
    const stageBox = stage.current.getBoundingClientRect();
    const slotBox = slot.getBoundingClientRect();
    const x = slotBox.left - stageBox.left + slotBox.width / 2;
    const y = slotBox.top - stageBox.top + slotBox.height / 2;
    holder.current.style.left = `${x}px`;
    holder.current.style.top = `${y}px`;
  }, [refs, live]);

  useLayoutEffect(() => {
    const target = live ? "live" : "home";
    const holder = refs.holder.current;
    if (holder && placed.current !== null && placed.current !== target) {
      holder.classList.add("orb-float");
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        holder.classList.remove("orb-float");
        timer.current = null;
      }, ORB_MOVE_MS);
    }
    placed.current = target;
    recentre();
  }, [live, recentre, recentreKey, refs.holder]);

  useEffect(() => {
    window.addEventListener("resize", recentre);
    return () => window.removeEventListener("resize", recentre);
  }, [recentre]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  return recentre;
}
