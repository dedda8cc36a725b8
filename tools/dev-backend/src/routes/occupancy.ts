// Occupancy slots of an account: at most one dictation per slot ("classic",
// "ambient") across the account's workstations. A claim succeeds on a free
// slot, on the caller's own workstation, or when it takes the slot over.
import { HttpError, bodyFields, json, type JsonValue, type Route } from "../http.ts";
import { requireUser } from "../identity.ts";
import { areaState } from "./area-state.ts";

const SLOTS = new Set(["classic", "ambient"]);
const MODES = new Set(["dictation", "assistant", "consultation"]);
const SURFACES = new Set(["in-app", "out-of-app"]);

export interface WireOccupant {
  workstation_id: string;
  workstation_kind: string;
  mode: string;
  surface: string;
  activity_id: string;
}

/** Slot holders by account, then by slot. */
const holdersOf = areaState(() => new Map<string, Map<string, WireOccupant>>());

function slotOf(value: string | undefined): string {
  if (!value || !SLOTS.has(value)) throw new HttpError(404, "Créneau inconnu", "UNKNOWN_SLOT");
  return value;
}

function requiredText(fields: Record<string, unknown>, key: string, allowed?: Set<string>): string {
  const value = fields[key];
  if (typeof value !== "string" || value.trim() === "" || (allowed && !allowed.has(value))) {
    throw new HttpError(400, `Champ ${key} invalide`);
  }
  return value;
}

function parseOccupant(body: unknown): { occupant: WireOccupant; steal: boolean } {
  const fields = bodyFields(body);
  const occupant = {
    workstation_id: requiredText(fields, "workstation_id"),
    workstation_kind: requiredText(fields, "workstation_kind"),
    mode: requiredText(fields, "mode", MODES),
    surface: requiredText(fields, "surface", SURFACES),
    activity_id: requiredText(fields, "activity_id"),
  };
  return { occupant, steal: fields.steal === true };
}

export const occupancyRoutes: Route[] = [
  {
    method: "GET",
    pattern: "/api/v1/voice-recognition/occupancy/:slot",
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const holder = holdersOf(context).get(user.id)?.get(slotOf(request.params.slot));
      return holder ? json(200, { ...holder }) : json(204);
    },
  },
  {
    method: "PUT",
    pattern: "/api/v1/voice-recognition/occupancy/:slot",
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const slot = slotOf(request.params.slot);
      const { occupant, steal } = parseOccupant(request.body);
      const accounts = holdersOf(context);
      const slots = accounts.get(user.id) ?? new Map<string, WireOccupant>();
      accounts.set(user.id, slots);
      const holder = slots.get(slot);
      if (holder && holder.workstation_id !== occupant.workstation_id && !steal) {
        return json(409, {
          detail: "Créneau occupé par un autre poste",
          code: "OCCUPANCY_CONFLICT",
          occupant: { ...holder } as JsonValue,
        });
      }
      slots.set(slot, occupant);
      return json(200, { ...occupant });
    },
  },
  {
    method: "DELETE",
    pattern: "/api/v1/voice-recognition/occupancy/:slot",
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const slot = slotOf(request.params.slot);
      const workstationId = request.query.get("workstation_id");
      const slots = holdersOf(context).get(user.id);
      // Only the holder's own workstation frees the slot: a late release from a
      // workstation whose slot was taken over must not free the new holder's.
      if (workstationId && slots?.get(slot)?.workstation_id === workstationId) slots.delete(slot);
      return json(204);
    },
  },
];
