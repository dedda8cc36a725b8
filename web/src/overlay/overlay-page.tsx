/** The floating status card; its states arrive from the main window. Until then it shows the resting card. */
export function OverlayPage() {
  return (
    <div data-testid="overlay-page" className="flex h-full w-full items-center justify-center p-1">
      <div className="flex h-14 w-full items-center gap-3 rounded-full border border-border bg-card/95 px-4 shadow-lg">
        <span className="h-2.5 w-2.5 rounded-full bg-muted-foreground/50" aria-hidden="true" />
        <span className="text-sm font-medium">Prêt à dicter</span>
      </div>
    </div>
  );
}
