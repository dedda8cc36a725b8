import { Button, Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/shared/ui";
import { useLocalLibraryPromotion } from "./hooks";
import { promotionPromptTexts } from "./promotion";

/** Offers this computer's templates and shortcuts to the account; any way of closing other than confirming declines. */
export function LocalLibraryPromoteDialog() {
  const { prompt, confirm, decline } = useLocalLibraryPromotion();
  if (!prompt) return null;
  const texts = promotionPromptTexts(prompt.templateCount, prompt.shortcutCount);
  return (
    <Dialog open onOpenChange={(open) => !open && void decline()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{texts.title}</DialogTitle>
          <DialogDescription>{texts.description}</DialogDescription>
        </DialogHeader>
        <DialogFooter>
          <Button variant="outline" onClick={() => void decline()}>
            Pas maintenant
          </Button>
          <Button onClick={() => void confirm()}>Ajouter à ce compte</Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
