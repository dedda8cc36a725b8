import type { ReactNode } from "react";
import { OverlayPage } from "@/features/overlay";
import { initSession } from "@/shared/session";
import { ViewErrorBoundary } from "@/shared/ui";

/** The overlay window: a secondary window, which never moves data. */
export function startView(): ReactNode {
  void initSession({ secondaryWindow: true });
  return (
    <ViewErrorBoundary component="OverlayPage">
      <OverlayPage />
    </ViewErrorBoundary>
  );
}
