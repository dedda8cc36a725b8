import { useEffect, useRef, type ReactNode } from "react";
import { matchesMediaQuery } from "@/shared/lib";

const ENTER_CLASS = "animate-view-enter";

/** Replays a short entrance each time the route changes, unless the user asked for less motion. */
export function ViewTransition({ routeKey, children }: { routeKey: string; children: ReactNode }) {
  const ref = useRef<HTMLDivElement>(null);
  const first = useRef(true);

  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const element = ref.current;
    if (!element || matchesMediaQuery("(prefers-reduced-motion: reduce)")) return;
    element.classList.remove(ENTER_CLASS);
    void element.offsetWidth; // restart the animation
    element.classList.add(ENTER_CLASS);
  }, [routeKey]);

  return (
    <div
      ref={ref}
      data-testid="view-enter"
      className="h-full min-h-0"
      onAnimationEnd={(event) => {
        if (event.target === event.currentTarget) event.currentTarget.classList.remove(ENTER_CLASS);
      }}
    >
      {children}
    </div>
  );
}
