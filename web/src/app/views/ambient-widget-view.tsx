import type { ReactNode } from "react";
import { AmbientWidgetPage } from "@/features/widget";
import { initSession } from "@/shared/session";
import { ViewErrorBoundary } from "@/shared/ui";
import "../wiring/ambient-consultation";

/** The consultation widget's window: a secondary window, which never moves data. */
export function startView(): ReactNode {
  void initSession({ secondaryWindow: true });
  return (
    <ViewErrorBoundary component="AmbientWidgetPage">
      <AmbientWidgetPage />
    </ViewErrorBoundary>
  );
}
