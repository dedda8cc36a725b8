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
  | { kind: "status"; status: number; body?: unknown }
  | { kind: "hang" }
  | { kind: "drop" }
  | { kind: "delay"; ms: number }
  | { kind: "hold" };

export interface Fault {
  id: string;
  method: string | null;
  path: string;
  /** Matching calls served as usual before the fault starts. */
  passing: number;
  remaining: number;
  /** Calls the fault acted on so far. */
  served: number;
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
  /** The calls a "hold" fault keeps waiting, by fault, until it is removed. */
  private held = new Map<string, Array<() => void>>();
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
    this.clearFaults();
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

  addFault(fault: Omit<Fault, "id" | "served">): Fault {
    const stored = { ...fault, served: 0, id: `flt_${randomUUID()}` };
    this.faults.push(stored);
    return stored;
  }

  listFaults(): Fault[] {
    return this.faults.map((fault) => ({ ...fault }));
  }

  /** Forgets one fault and lets the calls it holds go on; answers whether it was armed. */
  removeFault(id: string): boolean {
    const armed = this.faults.some((fault) => fault.id === id);
    this.faults = this.faults.filter((fault) => fault.id !== id);
    this.release(id);
    return armed;
  }

  clearFaults(): void {
    this.faults = [];
    for (const id of [...this.held.keys()]) this.release(id);
  }

  /**
   * Consumes one use of the first fault armed for this call, if any. A fault
   * used up stays listed (with nothing remaining) so that a test can read
   * what it served; a hold stays armed until it is removed.
   */
  takeFault(method: string, path: string): { id: string; action: FaultAction } | null {
    const fault = this.faults.find(
      (candidate) => candidate.remaining > 0 && (candidate.method === null || candidate.method === method) && candidate.path === path,
    );
    if (!fault) return null;
    if (fault.passing > 0) {
      fault.passing -= 1;
      return null;
    }
    fault.remaining -= 1;
    fault.served += 1;
    return { id: fault.id, action: fault.action };
  }

  /** Resolves when the hold fault `id` is removed (at once if it is gone already). */
  heldUntilReleased(id: string): Promise<void> {
    if (!this.faults.some((fault) => fault.id === id)) return Promise.resolve();
    return new Promise((resolve) => {
      const waiting = this.held.get(id) ?? [];
      waiting.push(resolve);
      this.held.set(id, waiting);
    });
  }

  private release(id: string): void {
    const waiting = this.held.get(id) ?? [];
    this.held.delete(id);
    for (const resolve of waiting) resolve();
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
