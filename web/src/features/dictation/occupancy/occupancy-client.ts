// Occupancy on the backend. A page that finds the endpoint missing decides
// locally for the rest of its life; a call that fails for a while (network,
// server error, no answer in time) is decided locally that once, and the next
// one asks the backend again, so a release still reaches it: a dictation must
// still start when the backend cannot arbitrate.
import { apiFetch, authStore, isApiError } from "@/shared/session";
import type { ApiCall } from "../model/api-call";
import { fromWireOccupant, toWireOccupant, type OccupancySlot, type ClaimResult, type Occupant, type OccupancyStore } from "@/shared/model";
import { isNetworkFailure } from "../ai/failures";
import { isTimeout, withTimeout } from "@/shared/lib";
import { LocalOccupancyStore } from "./local-occupancy-store";

export interface OccupancyClientOptions {
  api?: ApiCall;
  hasAccessToken?: () => boolean;
}

const occupancyPath = (slot: OccupancySlot) => `/api/v1/voice-recognition/occupancy/${encodeURIComponent(slot)}`;

/** One occupancy call; a backend silent for longer is failing for now. */
export const OCCUPANCY_REQUEST_TIMEOUT_MS = 8_000;

const MISSING_STATUSES = new Set([404, 405, 501]);

/** The backend has no occupancy endpoint. */
const meansEndpointMissing = (error: unknown) => isApiError(error) && MISSING_STATUSES.has(error.status);

/** A request that never reached the server, went unanswered, or met a failing server. */
function meansBackendFailing(error: unknown): boolean {
  if (isApiError(error)) return error.status >= 500;
  return isNetworkFailure(error) || isTimeout(error);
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
  private endpointMissing = false;
  private readonly api: ApiCall;
  private readonly hasAccessToken: () => boolean;

  constructor(options: OccupancyClientOptions = {}) {
    this.api = options.api ?? apiFetch;
    this.hasAccessToken = options.hasAccessToken ?? (() => Boolean(authStore.getState().accessToken));
  }

  get(slot: OccupancySlot): Promise<Occupant | null> {
    return this.run(
      async (signal) => fromWireOccupant(await this.api(occupancyPath(slot), { signal })),
      () => this.local.get(slot),
    );
  }

  claim(slot: OccupancySlot, occupant: Occupant, options: { steal?: boolean } = {}): Promise<ClaimResult> {
    const steal = options.steal === true;
    return this.run<ClaimResult>(
      async (signal) => {
        try {
          await this.api(occupancyPath(slot), { method: "PUT", body: toWireOccupant(occupant, steal), signal });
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
      async (signal) => {
        await this.api(`${occupancyPath(slot)}?workstation_id=${encodeURIComponent(workstationId)}`, { method: "DELETE", signal });
        // A claim decided here while the backend failed is let go too.
        await this.local.release(slot, workstationId);
      },
      () => this.local.release(slot, workstationId),
    );
  }

  private async run<T>(remote: (signal: AbortSignal) => Promise<T>, local: () => Promise<T>): Promise<T> {
    if (this.endpointMissing || !this.hasAccessToken()) return local();
    try {
      return await withTimeout(OCCUPANCY_REQUEST_TIMEOUT_MS, remote);
    } catch (error) {
      if (meansEndpointMissing(error)) this.endpointMissing = true;
      else if (!meansBackendFailing(error)) throw error;
      return local();
    }
  }
}
