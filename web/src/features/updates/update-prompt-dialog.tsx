import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogTitle } from "@/shared/ui";
import { updaterStore } from "./updater-store";

export function UpdatePromptDialog() {
  const open = updaterStore((state) => state.promptOpen);
  const version = updaterStore((state) => state.info?.version);
  const { dismissPrompt, install } = updaterStore.getState();
  return (
    <Dialog open={open && Boolean(version)} onOpenChange={(next) => (next ? undefined : dismissPrompt())}>
      <DialogContent data-testid="settings-update-prompt" className="max-w-md">
        <DialogTitle>{`Version ${version ?? ""} disponible`}</DialogTitle>
        <DialogDescription>Velkaro Tolvek peut être mis à jour. Vous avez choisi d’être prévenu au démarrage.</DialogDescription>
        <DialogFooter>
          <Button variant="outline" onClick={dismissPrompt}>
            Plus tard
          </Button>
          <Button
            onClick={() => {
              dismissPrompt();
              void install();
            }}
          >
            Installer maintenant
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
