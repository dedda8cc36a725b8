import { useEffect } from "react";
import { isDesktopApp } from "@/shared/session";
import { LogicalSize, getCurrentWindow } from "@/shared/shell";
import { AMBIENT_WIDGET_SIZE } from "./widget-window";

/** The widget never takes the keyboard from the application in use, from its first load on. */
function useUnfocusableWidgetWindow() {
  useEffect(() => {
    if (!isDesktopApp()) return;
    const current = getCurrentWindow();
    current.setFocusable(false).catch((error: unknown) => console.warn("[tolvek] setFocusable ambient-widget au montage KO", error));
    current.setSize(new LogicalSize(AMBIENT_WIDGET_SIZE.width, AMBIENT_WIDGET_SIZE.height)).catch(() => undefined);
  }, []);
}

/** The ambient consultation's own window; its controls come with the consultation. */
export function AmbientWidgetPage() {
  useUnfocusableWidgetWindow();
  return (
    <div data-testid="ambient-widget-page" className="flex h-full w-full p-1">
      <div className="flex w-full flex-col gap-2 rounded-2xl border border-border bg-card/95 p-4 shadow-lg">
        <p className="text-sm font-semibold">Consultation ambiante</p>
        <p className="text-xs text-muted-foreground">En attente d’une consultation.</p>
      </div>
    </div>
  );
}
