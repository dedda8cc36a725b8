// Who holds an occupancy slot, in the client form and in the wire form the
// backend speaks, and the rule that decides a claim.
import type { ActivitySurface, DictationMode, OccupancySlot } from "./modes";

export interface Occupant {
  workstationId: string;
  workstationKind: string;
  mode: DictationMode;
  surface: ActivitySurface;
  activityId: string;
}

export interface WireOccupant {
  workstation_id: string;
  workstation_kind: string;
  mode: DictationMode;
  surface: ActivitySurface;
  activity_id: string;
  steal?: true;
}

export type ClaimResult = "acquired" | Occupant;

export interface OccupancyStore {
  get(slot: OccupancySlot): Promise<Occupant | null>;
  claim(slot: OccupancySlot, occupant: Occupant, options?: { steal?: boolean }): Promise<ClaimResult>;
  release(slot: OccupancySlot, workstationId: string): Promise<void>;
}

export const OCCUPANCY_CONFLICT_MESSAGE = "Une dictée est déjà en cours sur un autre poste : ça va couper l’autre poste.";

export function toWireOccupant(occupant: Occupant, steal = false): WireOccupant {
  return {
    workstation_id: occupant.workstationId,
    workstation_kind: occupant.workstationKind,
    mode: occupant.mode,
    surface: occupant.surface,
    activity_id: occupant.activityId,
    ...(steal ? { steal: true as const } : {}),
  };
}

const text = (value: unknown) => (typeof value === "string" ? value : "");

/** The client form of a wire occupant; null when it names no workstation. */
export function fromWireOccupant(value: unknown): Occupant | null {
  if (typeof value !== "object" || value === null) return null;
  const wire = value as Record<string, unknown>;
  const workstationId = text(wire.workstation_id);
  if (workstationId === "") return null;
  return {
    workstationId,
    workstationKind: text(wire.workstation_kind),
    mode: (text(wire.mode) || "dictation") as DictationMode,
    surface: wire.surface === "out-of-app" ? "out-of-app" : "in-app",
    activityId: text(wire.activity_id),
  };
}

/** A free slot, one held by the same workstation, or a steal acquires; otherwise the holder answers. */
export function decideClaim(holder: Occupant | null, claimant: Occupant, steal: boolean): ClaimResult {
  if (!holder || holder.workstationId === claimant.workstationId || steal) return "acquired";
  return holder;
}
