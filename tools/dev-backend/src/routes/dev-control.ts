// The test-control API: tests reset the backend, create accounts, mint token
// pairs with a chosen lifetime and arm faults. Served only to local callers
// whose origin, when they send one, is an allowed one (see server.ts).
import { HttpError, bodyFields, json, optionalText, type Route } from "../http.ts";
import { issueAccessToken } from "../identity.ts";
import { DuplicateUserError, type FaultAction, type User, type WorkspaceType } from "../store.ts";
import type { Store } from "../store.ts";
import { APPLICATION_SCOPE, workspaceJson } from "./auth.ts";

/** The account a test control names by `userId` or `email`. */
export function namedUser(fields: Record<string, unknown>, store: Store): User {
  const userId = optionalText(fields, "userId");
  const email = optionalText(fields, "email");
  const user = userId ? store.userById(userId) : email ? store.userByEmail(email) : undefined;
  if (!user) throw new HttpError(404, "Compte introuvable");
  return user;
}

function userJson(store: Store, user: User) {
  return {
    id: user.id,
    professionalId: user.professionalId,
    email: user.email,
    firstName: user.firstName,
    lastName: user.lastName,
    avatarUrl: user.avatarUrl,
    workspaces: workspaceJson(store, user),
  };
}

function parseWorkspaces(value: unknown) {
  if (value === undefined) return undefined;
  if (!Array.isArray(value)) throw new HttpError(400, "Champ workspaces invalide");
  return value.map((entry) => {
    const fields = bodyFields(entry);
    const name = optionalText(fields, "name") ?? "Espace";
    const type = fields.type ?? "team";
    if (type !== "personal" && type !== "team") throw new HttpError(400, "Type d’espace invalide");
    const id = optionalText(fields, "id");
    return { ...(id ? { id } : {}), name, type: type as WorkspaceType };
  });
}

function parseFaultAction(fields: Record<string, unknown>): FaultAction {
  switch (fields.action ?? "status") {
    case "hang":
      return { kind: "hang" };
    case "drop":
      return { kind: "drop" };
    case "hold":
      return { kind: "hold" };
    case "delay": {
      const ms = fields.ms;
      if (typeof ms !== "number" || !Number.isInteger(ms) || ms < 1 || ms > 60_000) {
        throw new HttpError(400, "Champ ms invalide (1 à 60000)");
      }
      return { kind: "delay", ms };
    }
    case "status": {
      const status = fields.status;
      if (typeof status !== "number" || !Number.isInteger(status) || status < 200 || status > 599) {
        throw new HttpError(400, "Champ status invalide (200 à 599)");
      }
      return fields.body === undefined ? { kind: "status", status } : { kind: "status", status, body: fields.body };
    }
    default:
      throw new HttpError(400, "Champ action invalide (status, hang, drop, delay ou hold)");
  }
}

export const devControlRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/__dev/reset",
    handler: (_request, { store }) => {
      store.reset();
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: "/__dev/users",
    handler: (_request, { store }) =>
      json(
        200,
        store.listUsers().map((user) => userJson(store, user)),
      ),
  },
  {
    method: "POST",
    pattern: "/__dev/users",
    handler: (request, { store }) => {
      const fields = bodyFields(request.body);
      const email = optionalText(fields, "email");
      if (!email || !email.includes("@")) throw new HttpError(400, "Champ email invalide");
      try {
        const user = store.createUser({
          email,
          firstName: optionalText(fields, "firstName"),
          lastName: optionalText(fields, "lastName"),
          avatarUrl: optionalText(fields, "avatarUrl") ?? null,
          workspaces: parseWorkspaces(fields.workspaces),
        });
        return json(201, userJson(store, user));
      } catch (error) {
        if (error instanceof DuplicateUserError) throw new HttpError(409, "Compte déjà existant");
        throw error;
      }
    },
  },
  {
    // Mints a token pair as a completed login would; `expiresInSeconds` may be
    // negative to hand out an already expired access token.
    method: "POST",
    pattern: "/__dev/tokens",
    handler: (request, context) => {
      const fields = bodyFields(request.body);
      const user = namedUser(fields, context.store);
      const expiresIn = fields.expiresInSeconds ?? context.accessTokenTtlSeconds;
      if (typeof expiresIn !== "number" || !Number.isFinite(expiresIn)) {
        throw new HttpError(400, "Champ expiresInSeconds invalide");
      }
      const workspaceId = optionalText(fields, "workspaceId") ?? null;
      if (workspaceId !== null && !user.workspaceIds.includes(workspaceId)) {
        throw new HttpError(400, "Espace de travail étranger au compte");
      }
      const scope = optionalText(fields, "scope") ?? APPLICATION_SCOPE;
      const { session, refreshToken } = context.store.openSession(user.id, { workspaceId, scope }, context.now());
      return json(201, {
        access_token: issueAccessToken(context, user, session, Math.trunc(expiresIn)),
        refresh_token: refreshToken,
      });
    },
  },
  {
    // Sets the lifetime of the access tokens issued from now on (refresh,
    // connect, rescope, minted pairs); answers the lifetime it replaces.
    method: "PUT",
    pattern: "/__dev/access-token-ttl",
    handler: (request, context) => {
      const seconds = bodyFields(request.body).seconds;
      if (typeof seconds !== "number" || !Number.isFinite(seconds) || seconds < 1) {
        throw new HttpError(400, "Champ seconds invalide");
      }
      const previous = context.accessTokenTtlSeconds;
      context.accessTokenTtlSeconds = Math.trunc(seconds);
      return json(200, { seconds: previous });
    },
  },
  {
    method: "GET",
    pattern: "/__dev/faults",
    handler: (_request, { store }) => json(200, store.listFaults() as never),
  },
  {
    // Arms a fault: after `after` calls served as usual (none by default),
    // the next `count` calls of `path` (of `method`, or of any method) answer
    // `status`, hang until the client gives up, are dropped, are served as
    // usual `ms` milliseconds late, or are held until the fault is removed.
    // The list tells how many calls each fault `served`.
    method: "POST",
    pattern: "/__dev/faults",
    handler: (request, { store }) => {
      const fields = bodyFields(request.body);
      const path = optionalText(fields, "path");
      if (!path || !path.startsWith("/") || path.startsWith("/__dev/")) {
        throw new HttpError(400, "Champ path invalide");
      }
      const count = fields.count ?? 1;
      if (typeof count !== "number" || !Number.isInteger(count) || count < 1) {
        throw new HttpError(400, "Champ count invalide");
      }
      const passing = fields.after ?? 0;
      if (typeof passing !== "number" || !Number.isInteger(passing) || passing < 0) {
        throw new HttpError(400, "Champ after invalide");
      }
      const method = optionalText(fields, "method")?.toUpperCase() ?? null;
      const fault = store.addFault({ method, path, passing, remaining: count, action: parseFaultAction(fields) });
      return json(201, { id: fault.id });
    },
  },
  {
    // Removing faults lets the calls they hold go on.
    method: "DELETE",
    pattern: "/__dev/faults",
    handler: (_request, { store }) => {
      store.clearFaults();
      return json(204);
    },
  },
  {
    method: "DELETE",
    pattern: "/__dev/faults/:id",
    handler: (request, { store }) => {
      if (!store.removeFault(request.params.id ?? "")) throw new HttpError(404, "Panne inconnue");
      return json(204);
    },
  },
  {
    method: "GET",
    pattern: "/__dev/requests",
    handler: (_request, { store }) => json(200, store.listRequests() as never),
  },
  {
    method: "DELETE",
    pattern: "/__dev/requests",
    handler: (_request, { store }) => {
      store.clearRequests();
      return json(204);
    },
  },
];
