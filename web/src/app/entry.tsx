import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { rootErrorHandlers } from "@/shared/ui";
import { selectView, type EntryView } from "./view-selection";

interface ViewModule {
  startView(): ReactNode;
}

// Each window's view is a chunk of its own, fetched as soon as this small
// entry has run: the floating windows never load the main window's code, and
// the main window's chunk holds the layout frame, its pages coming with their
// routes.
const VIEWS: Record<EntryView, () => Promise<ViewModule>> = {
  main: () => import("./views/main-view"),
  overlay: () => import("./views/overlay-view"),
  "ambient-widget": () => import("./views/ambient-widget-view"),
};

/** Starts this window's page: one of the three views, each starting the session layer before its first render. */
export function startEntry(): EntryView {
  const view = selectView(window.location.search);
  if (view !== "main") {
    // The floating windows are transparent: only their card should show.
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";
  }
  const container = document.getElementById("root");
  if (container) {
    const root = createRoot(container, rootErrorHandlers);
    VIEWS[view]().then(
      (module) => root.render(<StrictMode>{module.startView()}</StrictMode>),
      // The error's text is not logged: it may carry what the page was showing.
      () => console.error("[tolvek] chargement de la page KO", { view }),
    );
  }
  return view;
}
