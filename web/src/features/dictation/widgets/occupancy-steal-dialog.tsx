import { ConfirmDialog } from "@/shared/ui";
import { OCCUPANCY_CONFLICT_MESSAGE } from "@/shared/model";
import { occupancyStealStore } from "../stores/occupancy-steal-store";

/** Asks before taking the dictation slot over from another workstation; mounted once by the main layout. */
export function OccupancyStealDialog() {
  const occupant = occupancyStealStore((state) => state.occupant);
  return (
    <div data-testid="occupancy-steal-dialog">
      <ConfirmDialog
        open={occupant !== null}
        onOpenChange={(open) => {
          if (!open && occupancyStealStore.getState().occupant) occupancyStealStore.getState().cancel();
        }}
        title="Dictée déjà en cours"
        description={OCCUPANCY_CONFLICT_MESSAGE}
        confirmLabel="Continuer"
        cancelLabel="Annuler"
        destructive
        onConfirm={() => occupancyStealStore.getState().confirm()}
      />
    </div>
  );
}
