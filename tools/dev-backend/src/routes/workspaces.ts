// The workspaces of an account, and the exchange of an access token for one
// bound to a workspace.
import { HttpError, json, type Route } from "../http.ts";
import { issueAccessToken, requireUser } from "../identity.ts";
import { workspaceJson } from "./auth.ts";

const FORBIDDEN = new HttpError(403, "Accès refusé à cet espace de travail", "FORBIDDEN");

export const workspaceRoutes: Route[] = [
  {
    method: "GET",
    pattern: "/api/v1/workspaces",
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      const professionalId = request.query.get("professional_id");
      // One professional never lists another's workspaces.
      if (professionalId !== null && professionalId !== user.professionalId) throw FORBIDDEN;
      return json(200, workspaceJson(context.store, user));
    },
  },
  {
    method: "POST",
    pattern: "/api/v1/workspaces/:id/connect",
    handler: (request, context) => {
      const caller = requireUser(request, context);
      const workspaceId = request.params.id!;
      if (!context.store.workspace(workspaceId)) {
        throw new HttpError(404, "Espace de travail introuvable", "WORKSPACE_NOT_FOUND");
      }
      if (!caller.user.workspaceIds.includes(workspaceId)) throw FORBIDDEN;
      caller.session.workspaceId = workspaceId;
      return json(200, {
        access_token: issueAccessToken(context, caller.user, caller.session),
        workspace_id: workspaceId,
      });
    },
  },
];
