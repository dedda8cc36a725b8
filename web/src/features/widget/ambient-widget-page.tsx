/** The ambient consultation's own window; its controls come with the consultation. */
export function AmbientWidgetPage() {
  return (
    <div data-testid="ambient-widget-page" className="flex h-full w-full p-1">
      <div className="flex w-full flex-col gap-2 rounded-2xl border border-border bg-card/95 p-4 shadow-lg">
        <p className="text-sm font-semibold">Consultation ambiante</p>
        <p className="text-xs text-muted-foreground">En attente d’une consultation.</p>
      </div>
    </div>
  );
}
