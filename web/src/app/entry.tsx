import { StrictMode, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { initSession } from "@/shared/session";
import "@/features/documents";
import "@/features/history";
import "./wiring/session-documents";
import { AmbientWidgetPage } from "@/features/widget";
import { OverlayPage } from "@/features/overlay";
import { ViewErrorBoundary, rootErrorHandlers } from "@/shared/ui";
import { App } from "./app";
import { selectView, type EntryView } from "./view-selection";

function rootFor(view: EntryView): ReactNode {
  switch (view) {
    case "overlay":
      return (
        <ViewErrorBoundary component="OverlayPage">
          <OverlayPage />
        </ViewErrorBoundary>
      );
    case "ambient-widget":
      return (
        <ViewErrorBoundary component="AmbientWidgetPage">
          <AmbientWidgetPage />
        </ViewErrorBoundary>
      );
    default:
      return (
        <BrowserRouter>
          <App />
        </BrowserRouter>
      );
  }
}

/** Starts this window's page: one of the three views, with the session layer started first. */
export function startEntry(): EntryView {
  const view = selectView(window.location.search);
  const secondaryWindow = view !== "main";
  void initSession({ secondaryWindow });
  if (secondaryWindow) {
    // The floating windows are transparent: only their card should show.
    document.documentElement.style.background = "transparent";
    document.body.style.background = "transparent";
  }
  const container = document.getElementById("root");
  if (container) createRoot(container, rootErrorHandlers).render(<StrictMode>{rootFor(view)}</StrictMode>);
  return view;
}
