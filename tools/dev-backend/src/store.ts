// Everything the local backend remembers, in memory. Route files read and write
// it through these methods only, so that `reset` really forgets everything.
import { randomUUID } from "node:crypto";
import { hashRefreshToken, newRefreshToken } from "./tokens.ts";

export type WorkspaceType = "personal" | "team";

export interface Workspace {
  id: string;
  name: string;
  type: WorkspaceType;
}

export interface User {
  id: string;
  professionalId: string;
  email: string;
  firstName: string;
  lastName: string;
  avatarUrl: string | null;
  workspaceIds: string[];
}

export interface NewUser {
  email: string;
  firstName?: string;
  lastName?: string;
  avatarUrl?: string | null;
  /** Defaults to one personal workspace. */
  workspaces?: Array<{ id?: string; name: string; type: WorkspaceType }>;
}

/** One signed-in device: its refresh token rotates, its binding follows connects and rescopes. */
export interface AuthSession {
  id: string;
  userId: string;
  workspaceId: string | null;
  scope: string;
  refreshHash: string;
  refreshExpiresAt: number;
}

export type FaultAction =
  { kind: "status"; status: number; body?: unknown } | { kind: "hang" } | { kind: "drop" } | { kind: "delay"; ms: number };

export interface Fault {
  id: string;
  method: string | null;
  path: string;
  /** Matching calls served as usual before the fault starts. */
  passing: number;
  remaining: number;
  action: FaultAction;
}

export interface RequestRecord {
  method: string;
  path: string;
  status: number | null;
}

export class DuplicateUserError extends Error {}

export const REFRESH_TOKEN_TTL_MS = 30 * 24 * 3600 * 1000;

export class Store {
  private users = new Map<string, User>();
  private workspaces = new Map<string, Workspace>();
  private sessions = new Map<string, AuthSession>();
  private sessionByRefreshHash = new Map<string, string>();
  private anonymousSessions = new Set<string>();
  private faults: Fault[] = [];
  private requests: RequestRecord[] = [];
  private resetListeners: Array<() => void> = [];

  /** Areas that keep their own state (the recognition WebSocket) forget it with the store. */
  onReset(listener: () => void): void {
    this.resetListeners.push(listener);
  }

  reset(): void {
    for (const listener of this.resetListeners) listener();
    this.users.clear();
    this.workspaces.clear();
    this.sessions.clear();
    this.sessionByRefreshHash.clear();
    this.anonymousSessions.clear();
    this.faults = [];
    this.requests = [];
  }

  // --- users and workspaces

  createUser(input: NewUser): User {
    const email = input.email.trim().toLowerCase();
    if ([...this.users.values()].some((user) => user.email === email)) {
      throw new DuplicateUserError(email);
    }
    const wanted = input.workspaces ?? [{ name: "Espace personnel", type: "personal" as const }];
    const workspaceIds = wanted.map((spec) => {
      const id = spec.id ?? `ws_${randomUUID()}`;
      if (!this.workspaces.has(id)) this.workspaces.set(id, { id, name: spec.name, type: spec.type });
      return id;
    });
    const user: User = {
      id: `usr_${randomUUID()}`,
      professionalId: `pro_${randomUUID()}`,
      email,
      firstName: input.firstName ?? "",
      lastName: input.lastName ?? "",
      avatarUrl: input.avatarUrl ?? null,
      workspaceIds,
    };
    this.users.set(user.id, user);
    return user;
  }

  listUsers(): User[] {
    return [...this.users.values()];
  }

  userById(id: string): User | undefined {
    return this.users.get(id);
  }

  userByEmail(email: string): User | undefined {
    const wanted = email.trim().toLowerCase();
    return [...this.users.values()].find((user) => user.email === wanted);
  }

  workspace(id: string): Workspace | undefined {
    return this.workspaces.get(id);
  }

  workspacesOf(user: User): Workspace[] {
    return user.workspaceIds.flatMap((id) => this.workspaces.get(id) ?? []);
  }

  // --- signed-in sessions and refresh-token rotation

  openSession(
    userId: string,
    binding: { workspaceId: string | null; scope: string },
    now: number,
  ): { session: AuthSession; refreshToken: string } {
    const refreshToken = newRefreshToken();
    const session: AuthSession = {
      id: `ses_${randomUUID()}`,
      userId,
      workspaceId: binding.workspaceId,
      scope: binding.scope,
      refreshHash: hashRefreshToken(refreshToken),
      refreshExpiresAt: now + REFRESH_TOKEN_TTL_MS,
    };
    this.sessions.set(session.id, session);
    this.sessionByRefreshHash.set(session.refreshHash, session.id);
    return { session, refreshToken };
  }

  session(id: string): AuthSession | undefined {
    return this.sessions.get(id);
  }

  /** Exchanges a refresh token for a new one; the old one stops working at once. */
  rotateRefreshToken(refreshToken: string, now: number): { session: AuthSession; refreshToken: string } | null {
    const hash = hashRefreshToken(refreshToken);
    const sessionId = this.sessionByRefreshHash.get(hash);
    if (!sessionId) return null;
    this.sessionByRefreshHash.delete(hash);
    const session = this.sessions.get(sessionId);
    if (!session || session.refreshExpiresAt <= now || !this.users.has(session.userId)) {
      this.sessions.delete(sessionId);
      return null;
    }
    const next = newRefreshToken();
    session.refreshHash = hashRefreshToken(next);
    session.refreshExpiresAt = now + REFRESH_TOKEN_TTL_MS;
    this.sessionByRefreshHash.set(session.refreshHash, session.id);
    return { session, refreshToken: next };
  }

  // --- anonymous sessions

  createAnonymousSession(): string {
    const id = randomUUID();
    this.anonymousSessions.add(id);
    return id;
  }

  isAnonymousSession(id: string): boolean {
    return this.anonymousSessions.has(id);
  }

  // --- fault injection

  addFault(fault: Omit<Fault, "id">): Fault {
    const stored = { ...fault, id: `flt_${randomUUID()}` };
    this.faults.push(stored);
    return stored;
  }

  listFaults(): Fault[] {
    return this.faults.map((fault) => ({ ...fault }));
  }

  clearFaults(): void {
    this.faults = [];
  }

  /** Consumes one use of the first fault armed for this call, if any. */
  takeFault(method: string, path: string): FaultAction | null {
    const fault = this.faults.find(
      (candidate) => candidate.remaining > 0 && (candidate.method === null || candidate.method === method) && candidate.path === path,
    );
    if (!fault) return null;
    if (fault.passing > 0) {
      fault.passing -= 1;
      return null;
    }
    fault.remaining -= 1;
    if (fault.remaining === 0) this.faults = this.faults.filter((other) => other !== fault);
    return fault.action;
  }

  // --- request log (method and path only: never a header, query or body)

  recordRequest(method: string, path: string): RequestRecord {
    const record: RequestRecord = { method, path, status: null };
    this.requests.push(record);
    return record;
  }

  listRequests(): RequestRecord[] {
    return this.requests.map((record) => ({ ...record }));
  }

  clearRequests(): void {
    this.requests = [];
  }
}
