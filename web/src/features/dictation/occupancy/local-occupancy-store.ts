// Occupancy decided in this page's memory, for anonymous users and for a
// backend that lacks the endpoint.
import { decideClaim, type OccupancySlot, type ClaimResult, type Occupant, type OccupancyStore } from "@/shared/model";

export class LocalOccupancyStore implements OccupancyStore {
  private readonly holders = new Map<OccupancySlot, Occupant>();

  async get(slot: OccupancySlot): Promise<Occupant | null> {
    const holder = this.holders.get(slot);
    return holder ? { ...holder } : null;
  }

  async claim(slot: OccupancySlot, occupant: Occupant, options: { steal?: boolean } = {}): Promise<ClaimResult> {
    const decision = decideClaim(this.holders.get(slot) ?? null, occupant, options.steal === true);
    if (decision === "acquired") this.holders.set(slot, { ...occupant });
    return decision === "acquired" ? decision : { ...decision };
  }

  async release(slot: OccupancySlot, workstationId: string): Promise<void> {
    if (this.holders.get(slot)?.workstationId === workstationId) this.holders.delete(slot);
  }
}
