import { TemplateDialog, TextShortcutDialog, useTemplates, useTextShortcuts } from "@/features/library";
import { toast } from "@/shared/ui";
import { onboardingStore } from "./onboarding-store";

function failed(error: unknown): never {
  const message = error instanceof Error && error.message ? error.message : "Enregistrement impossible";
  toast({ title: "Erreur", description: message, variant: "destructive" });
  // Keeps the creation dialog open with what was typed.
  throw error;
}

function TemplateCreation() {
  const { create } = useTemplates();
  const { setOverlay, markCreatedTemplate } = onboardingStore.getState();
  return (
    <TemplateDialog
      open
      onOpenChange={(open) => (open ? undefined : setOverlay(null))}
      onSubmit={async (input) => {
        try {
          await create(input);
        } catch (error) {
          failed(error);
        }
        toast({ title: "Créé", description: "Modèle créé" });
        markCreatedTemplate();
      }}
    />
  );
}

function ShortcutCreation() {
  const { shortcuts, create } = useTextShortcuts();
  const { setOverlay, markCreatedShortcut } = onboardingStore.getState();
  return (
    <TextShortcutDialog
      open
      existing={shortcuts}
      onOpenChange={(open) => (open ? undefined : setOverlay(null))}
      onSubmit={async (input) => {
        try {
          await create(input);
        } catch (error) {
          failed(error);
        }
        toast({ title: "Créé", description: "Raccourci créé" });
        markCreatedShortcut();
      }}
    />
  );
}

/** The template or text-shortcut creation opened from the guide's setup step. */
export function OnboardingCreateOverlay() {
  const overlay = onboardingStore((s) => s.overlay);
  if (overlay === "template") return <TemplateCreation />;
  if (overlay === "shortcut") return <ShortcutCreation />;
  return null;
}
