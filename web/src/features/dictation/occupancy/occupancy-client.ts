// Occupancy on the backend. A page that finds the endpoint missing or failing
// decides locally for the rest of its life: a dictation must still start when
// the backend cannot arbitrate.
import { apiFetch, authStore, isApiError } from "@/shared/session";
import type { ApiCall } from "../model/api-call";
import {
  fromWireOccupant,
  toWireOccupant,
  type OccupancySlot,
  type ClaimResult,
  type Occupant,
  type OccupancyStore,
} from "@/shared/model";
import { isNetworkFailure } from "../ai/failures";
import { LocalOccupancyStore } from "./local-occupancy-store";

export interface OccupancyClientOptions {
  api?: ApiCall;
  hasAccessToken?: () => boolean;
}

const occupancyPath = (slot: OccupancySlot) => `/api/v1/voice-recognition/occupancy/${encodeURIComponent(slot)}`;

const UNAVAILABLE_STATUSES = new Set([404, 405, 501]);

/** A request that never reached the server, or a server that lacks the endpoint or is failing. */
function meansBackendUnavailable(error: unknown): boolean {
  if (isApiError(error)) return UNAVAILABLE_STATUSES.has(error.status) || error.status >= 500;
  return isNetworkFailure(error);
}

function holderOf409(error: unknown, claimed: Occupant): Occupant | null {
  if (!isApiError(error) || error.status !== 409) return null;
  try {
    const body = JSON.parse(error.message) as { occupant?: unknown } | null;
    return fromWireOccupant(body?.occupant) ?? { ...claimed };
  } catch {
    return { ...claimed };
  }
}

export class OccupancyClient implements OccupancyStore {
  private readonly local = new LocalOccupancyStore();
  private backendUnavailable = false;
  private readonly api: ApiCall;
  private readonly hasAccessToken: () => boolean;

  constructor(options: OccupancyClientOptions = {}) {
    this.api = options.api ?? apiFetch;
    this.hasAccessToken = options.hasAccessToken ?? (() => Boolean(authStore.getState().accessToken));
  }

  get(slot: OccupancySlot): Promise<Occupant | null> {
    return this.run(
      async () => fromWireOccupant(await this.api(occupancyPath(slot))),
      () => this.local.get(slot),
    );
  }

  claim(slot: OccupancySlot, occupant: Occupant, options: { steal?: boolean } = {}): Promise<ClaimResult> {
    const steal = options.steal === true;
    return this.run<ClaimResult>(
      async () => {
        try {
          await this.api(occupancyPath(slot), { method: "PUT", body: toWireOccupant(occupant, steal) });
          return "acquired";
        } catch (error) {
          const holder = holderOf409(error, occupant);
          if (holder) return holder;
          throw error;
        }
      },
      () => this.local.claim(slot, occupant, { steal }),
    );
  }

  release(slot: OccupancySlot, workstationId: string): Promise<void> {
    return this.run(
      async () => {
        await this.api(`${occupancyPath(slot)}?workstation_id=${encodeURIComponent(workstationId)}`, { method: "DELETE" });
      },
      () => this.local.release(slot, workstationId),
    );
  }

  private async run<T>(remote: () => Promise<T>, local: () => Promise<T>): Promise<T> {
    if (this.backendUnavailable || !this.hasAccessToken()) return local();
    try {
      return await remote();
    } catch (error) {
      if (!meansBackendUnavailable(error)) throw error;
      this.backendUnavailable = true;
      return local();
    }
  }
}
