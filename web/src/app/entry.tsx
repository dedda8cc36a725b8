import type { ReactNode } from "react";
import { takeTokensFromAddress } from "./callback-address";
import { pageStylesApplied } from "./page-styles";
import { selectView, type EntryView } from "./view-selection";

interface ViewModule {
  startView(): ReactNode;
}

// Each window's view is a chunk of its own, fetched once this small entry has
// run: the floating windows never load the main window's code, and the main
// window's chunk holds the layout frame, its pages coming with their routes.
// React itself comes with the view (`render-view.tsx`), so that the first
// chunk is little more than this file.
const VIEWS: Record<EntryView, () => Promise<ViewModule>> = {
  main: () => import("./views/main-view"),
  overlay: () => import("./views/overlay-view"),
  "ambient-widget": () => import("./views/ambient-widget-view"),
};

// Longest the main window's chunk waits for the frame of index.html to paint:
// a hidden window paints none.
const BOOT_FRAME_WAIT_MS = 400;

// WebKit paints a page's first frame only once no font or style sheet of it
// is still arriving, and their arrival waits behind whatever script is
// running: started at once, React and the main window's chunk (the largest
// scripts of the start-up) would hold the frame that index.html draws until
// they have run, and the page's style sheet until it has arrived and been
// read. They are fetched once that frame has painted.
function bootFramePainted(): Promise<void> {
  if (!document.documentElement.classList.contains("tolvek-boot-frame") || typeof PerformanceObserver !== "function") {
    return Promise.resolve();
  }
  return new Promise((resolve) => {
    let observer: PerformanceObserver | null = null;
    const done = () => {
      observer?.disconnect();
      window.clearTimeout(timer);
      resolve();
    };
    const timer = window.setTimeout(done, BOOT_FRAME_WAIT_MS);
    try {
      observer = new PerformanceObserver((entries) => {
        if (entries.getEntriesByName("first-contentful-paint").length > 0) done();
      });
      observer.observe({ type: "paint", buffered: true });
    } catch {
      done();
    }
  });
}

/** Starts this window's page: one of the three views, each starting the session layer before its first render. */
export function startEntry(): EntryView {
  takeTokensFromAddress();
  const view = selectView(window.location.search);
  if (view !== "main") {
    // The floating windows are transparent: only their card should show.
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";
  }
  const container = document.getElementById("root");
  if (container) {
    const ready = view === "main" ? bootFramePainted() : Promise.resolve();
    ready
      .then(() => Promise.all([import("./render-view"), VIEWS[view](), pageStylesApplied()]))
      .then(
        ([{ renderView }, module]) => renderView(container, module.startView()),
        // The error's text is not logged: it may carry what the page was showing.
        () => console.error("[tolvek] chargement de la page KO", { view }),
      );
  }
  return view;
}
