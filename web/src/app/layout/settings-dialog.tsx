import { Suspense } from "react";
import { Dialog, DialogContent, DialogTitle } from "@/shared/ui";
import { getSettingsSurface } from "@/features/settings";
import { SettingsPanel } from "../lazy-pages";
import type { HubMode } from "./layout-feeds";

export function SettingsDialog({
  open,
  onOpenChange,
  onStartAuth,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onStartAuth: (mode: HubMode) => void;
}) {
  const surface = getSettingsSurface();
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent
        showClose={false}
        aria-describedby={undefined}
        className="h-[min(85vh,44rem)] w-[calc(100%-2rem)] max-w-[56rem] gap-0 overflow-hidden p-0"
      >
        <DialogTitle className="sr-only">Paramètres</DialogTitle>
        <Suspense fallback={null}>
          <SettingsPanel
            surface={surface === "mobile" ? "web" : surface}
            onClose={() => onOpenChange(false)}
            onOpenAuth={(mode) => onStartAuth(mode)}
          />
        </Suspense>
      </DialogContent>
    </Dialog>
  );
}
