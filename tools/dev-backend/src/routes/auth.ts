// Sign-in state: anonymous sessions, refresh-token rotation, token rescoping
// and the caller's profile.
import { HttpError, bodyFields, json, type Route } from "../http.ts";
import { issueAccessToken, requireUser } from "../identity.ts";
import type { Store, User } from "../store.ts";

/** The only scope this application asks an access token to be exchanged for. */
export const APPLICATION_SCOPE = "tolvek";

const INVALID_REFRESH_TOKEN = new HttpError(401, "Jeton de rafraîchissement invalide ou expiré", "INVALID_REFRESH_TOKEN");

export function workspaceJson(store: Store, user: User) {
  return store.workspacesOf(user).map((workspace) => ({
    id: workspace.id,
    name: workspace.name,
    workspace_type: workspace.type,
  }));
}

export const authRoutes: Route[] = [
  {
    method: "POST",
    pattern: "/auth/sessions/anonymous",
    handler: (_request, { store }) => json(201, { anon_id: store.createAnonymousSession() }),
  },
  {
    method: "POST",
    pattern: "/auth/refresh-token",
    handler: (request, context) => {
      const refreshToken = bodyFields(request.body).refresh_token;
      if (typeof refreshToken !== "string" || refreshToken === "") throw INVALID_REFRESH_TOKEN;
      const rotated = context.store.rotateRefreshToken(refreshToken, context.now());
      if (!rotated) throw INVALID_REFRESH_TOKEN;
      const user = context.store.userById(rotated.session.userId)!;
      return json(200, {
        access_token: issueAccessToken(context, user, rotated.session),
        refresh_token: rotated.refreshToken,
        token_type: "bearer",
        expires_in: context.accessTokenTtlSeconds,
      });
    },
  },
  {
    method: "POST",
    pattern: "/auth/scope",
    handler: (request, context) => {
      const caller = requireUser(request, context);
      const scope = bodyFields(request.body).scope;
      if (scope !== APPLICATION_SCOPE) {
        throw new HttpError(400, "Portée demandée non prise en charge", "UNSUPPORTED_SCOPE");
      }
      caller.session.scope = scope;
      return json(200, { token: issueAccessToken(context, caller.user, caller.session) });
    },
  },
  {
    method: "GET",
    pattern: "/auth/me",
    handler: (request, context) => {
      const { user } = requireUser(request, context);
      return json(200, {
        user: { id: user.id, email: user.email },
        professional: {
          id: user.professionalId,
          first_name: user.firstName,
          last_name: user.lastName,
          profile_picture_url: user.avatarUrl,
        },
        workspaces: workspaceJson(context.store, user),
      });
    },
  },
];
