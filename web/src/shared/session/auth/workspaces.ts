import { apiFetch } from "../http/api-fetch";
import { readItem, writeItem } from "../storage/web-storage";
import { WORKSPACE_ID_KEY, authStore, whenTokensLoaded } from "./auth-store";
import { currentSessionGeneration, isCurrentSessionGeneration } from "./session-generation";
import { readTokenClaims, textClaim } from "./token-claims";

export const WORKSPACE_REQUEST_TIMEOUT_MS = 8_000;
export const WORKSPACE_SELECTION_TIMEOUT_MS = 9_000;

export interface Workspace {
  id: string;
  workspace_type?: unknown;
  workspaceType?: unknown;
  type?: unknown;
  [field: string]: unknown;
}

export function normalizeWorkspaceList(value: unknown): Workspace[] {
  let list: unknown = [];
  if (Array.isArray(value)) list = value;
  else if (typeof value === "object" && value !== null) {
    const fields = value as Record<string, unknown>;
    if (Array.isArray(fields.workspaces)) list = fields.workspaces;
    else if (Array.isArray(fields.data)) list = fields.data;
  }
  return (list as unknown[]).filter(
    (entry): entry is Workspace =>
      typeof entry === "object" &&
      entry !== null &&
      typeof (entry as Record<string, unknown>).id === "string" &&
      (entry as Record<string, unknown>).id !== "",
  );
}

export function isPersonalWorkspace(workspace: Workspace): boolean {
  const kind = [workspace.workspace_type, workspace.workspaceType, workspace.type].find(
    (value): value is string => typeof value === "string" && value !== "",
  );
  return kind?.toLowerCase() === "personal";
}

function withTimeout(): AbortSignal {
  return AbortSignal.timeout(WORKSPACE_REQUEST_TIMEOUT_MS);
}

export async function listWorkspacesForProfessional(professionalId: string): Promise<Workspace[]> {
  try {
    const answer = await apiFetch(`/api/v1/workspaces?professional_id=${encodeURIComponent(professionalId)}`, {
      signal: withTimeout(),
    });
    return normalizeWorkspaceList(answer);
  } catch {
    return [];
  }
}

export async function listWorkspacesFromProfile(): Promise<Workspace[]> {
  try {
    const answer = await apiFetch<{ workspaces?: unknown } | null>("/auth/me", { signal: withTimeout() });
    return normalizeWorkspaceList(answer?.workspaces);
  } catch {
    return [];
  }
}

export async function connectWorkspace(id: string): Promise<string | null> {
  const answer = await apiFetch<{ access_token?: unknown; accessToken?: unknown } | null>(
    `/api/v1/workspaces/${encodeURIComponent(id)}/connect`,
    { method: "POST", signal: withTimeout() },
  );
  const token = answer?.access_token ?? answer?.accessToken;
  return typeof token === "string" && token !== "" ? token : null;
}

/** The workspace to connect: the last one used, the token's own, the personal one, the first. */
export function chooseWorkspace(list: Workspace[], storedId: string | null, tokenWorkspaceId: string | undefined): Workspace | undefined {
  const byId = (id: string | null | undefined) => (id ? list.find((workspace) => workspace.id === id) : undefined);
  return byId(storedId) ?? byId(tokenWorkspaceId) ?? list.find(isPersonalWorkspace) ?? list[0];
}

async function runWorkspaceSelection(cancelled: () => boolean): Promise<void> {
  // At start-up the session's token is still on its way from protected storage.
  await whenTokensLoaded();
  const generation = currentSessionGeneration();
  const { accessToken, user } = authStore.getState();
  if (!accessToken) return;
  const claims = readTokenClaims(accessToken);
  const professionalId = textClaim(claims, "pid") ?? user?.professionalId;
  if (!professionalId) return;

  let list = await listWorkspacesForProfessional(professionalId);
  if (list.length === 0) list = await listWorkspacesFromProfile();
  const chosen = chooseWorkspace(list, readItem(WORKSPACE_ID_KEY), textClaim(claims, "wid"));
  if (!chosen) return;

  try {
    const token = await connectWorkspace(chosen.id);
    // The connection belongs to the sign-in that asked for it, and to no later one.
    if (!token || cancelled() || !isCurrentSessionGeneration(generation)) return;
    authStore.getState().setTokens(token, authStore.getState().refreshToken ?? "");
    writeItem(WORKSPACE_ID_KEY, chosen.id);
  } catch {
    // the session keeps its current token
  }
}

let selectionInFlight: { generation: number; done: Promise<void> } | null = null;

/**
 * Binds the session to a workspace; never fails visibly and never takes more
 * than 9 s. A selection of a sign-in that ended is not shared with the next.
 */
export function selectWorkspace(): Promise<void> {
  if (selectionInFlight && isCurrentSessionGeneration(selectionInFlight.generation)) return selectionInFlight.done;
  let cancelled = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<void>((resolve) => {
    timer = setTimeout(() => {
      cancelled = true;
      resolve();
    }, WORKSPACE_SELECTION_TIMEOUT_MS);
  });
  const selection = runWorkspaceSelection(() => cancelled).catch(() => undefined);
  const flight = {
    generation: currentSessionGeneration(),
    done: Promise.race([selection, limit]).finally(() => {
      clearTimeout(timer);
      if (selectionInFlight === flight) selectionInFlight = null;
    }),
  };
  selectionInFlight = flight;
  return flight.done;
}
