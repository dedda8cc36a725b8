import { useEffect, useState, type ReactNode } from "react";
import { matchesMediaQuery } from "@/shared/lib";
import { mergeClasses } from "@/shared/ui";
import "./document-split.css";

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

/**
 * The document column beside the rail. The spring attribute holds the entry's
 * first frame; removing it on the next frame lets the transition run.
 */
export function DocumentSplit({ children, className }: { children: ReactNode; className?: string }) {
  const [spring, setSpring] = useState(() => !matchesMediaQuery(REDUCED_MOTION));
  useEffect(() => {
    if (!spring) return;
    if (typeof requestAnimationFrame !== "function") {
      setSpring(false);
      return;
    }
    const frame = requestAnimationFrame(() => setSpring(false));
    return () => cancelAnimationFrame(frame);
  }, [spring]);
  return (
    <div
      data-testid="document-split"
      data-spring={spring ? "" : undefined}
      className={mergeClasses("document-split flex min-h-0 flex-1", className)}
    >
      {children}
    </div>
  );
}
