// The backend's clock for tests: `/__dev/clock/advance` moves it forward, so
// that expiries (tokens, challenges, mailbox entries) can be reached without
// waiting. `/__dev/reset` puts it back.
import type { BackendContext } from "../context.ts";
import { HttpError, bodyFields, json, type Route } from "../http.ts";
import { areaState } from "./area-state.ts";

const offsetOf = areaState(() => ({ ms: 0 }));
const wrapped = new WeakSet<BackendContext>();

export const clockRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/__dev/clock/advance",
    handler: (request, context) => {
      const ms = bodyFields(request.body).ms;
      if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) throw new HttpError(400, "Champ ms invalide (nombre ≥ 0)");
      if (!wrapped.has(context)) {
        const real = context.now;
        context.now = () => real() + offsetOf(context).ms;
        wrapped.add(context);
      }
      offsetOf(context).ms += ms;
      return json(200, { now: context.now() });
    },
  },
];
