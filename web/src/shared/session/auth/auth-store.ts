import { create } from "zustand";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { setCredentialSource } from "../http/api-fetch";
import { readItem, removeItem, writeItem } from "../storage/web-storage";
import { createAnonymousSession } from "./anonymous-session";
import { fetchProfile } from "./profile";
import { beginSessionGeneration, currentSessionGeneration, holdsSharedSignIn, isCurrentSessionGeneration } from "./session-generation";
import { readTokenClaims, textClaim, tokenExpiryMs } from "./token-claims";
import { tokenVault, type StoredTokens } from "./token-vault";

export const AUTH_STORAGE_KEY = "tolvek-auth";
export const ANON_ID_KEY = "anon_id";
export const WORKSPACE_ID_KEY = "tolvek-workspace-id";

export interface AuthUser {
  /** Claim `uid`; a user without one has no storage scope. */
  id?: string;
  /** Claim `sub`. */
  email?: string;
  professionalId?: string;
  workspaceId?: string;
  scope?: string;
  firstName?: string;
  lastName?: string;
  avatar?: string;
}

export interface AuthState {
  accessToken: string | null;
  refreshToken: string | null;
  user: AuthUser | null;
  isAuthenticated: boolean;
  authReady: boolean;
  anonId: string | null;

  setTokens(access: string, refresh: string): void;
  initializeFromTokens(access: string, refresh: string): void;
  logout(): void;
  markAuthReady(): void;
  isTokenExpired(): boolean;
  ensureAnonymousSession(): Promise<string | null>;
  refreshAnonymousSession(): Promise<string | null>;
  fetchCurrentUser(): Promise<void>;
}

type PersistedAuth = Pick<AuthState, "user" | "isAuthenticated">;

export function decodeUserFromToken(token: string | null | undefined): AuthUser | null {
  const claims = readTokenClaims(token);
  if (!claims) return null;
  const user: AuthUser = {};
  const fields: Array<[keyof AuthUser, string]> = [
    ["id", "uid"],
    ["email", "sub"],
    ["professionalId", "pid"],
    ["workspaceId", "wid"],
    ["scope", "scope"],
  ];
  for (const [field, claim] of fields) {
    const value = textClaim(claims, claim);
    if (value !== undefined) user[field] = value;
  }
  return user;
}

const PROFILE_FIELDS = ["email", "firstName", "lastName", "avatar"] as const;

/**
 * The user of a token: its own claims, completed by what the profile gave the
 * same account before. A user of another id contributes nothing.
 */
function userOfToken(token: string, known: AuthUser | null | undefined): AuthUser | null {
  const user = decodeUserFromToken(token);
  if (!user || !known?.id || known.id !== user.id) return user;
  for (const field of PROFILE_FIELDS) {
    if (known[field] !== undefined) user[field] = known[field];
  }
  return user;
}

// Tokens found in a "tolvek-auth" record of an earlier version. Until they are
// safely in the vault (written and read back) that record is left untouched,
// so a failed move loses nothing; the next start tries again.
let legacyTokens: StoredTokens | null = null;
// Set by any token write of this page, which makes what the vault held obsolete.
let tokensWrittenSinceStart = false;
// The start found the record and protected storage naming two accounts.
let accountsDisagreedAtStart = false;
// The "tolvek-auth" record exists and says nobody is signed in. Tokens still in
// the vault then belong to a sign-out whose clear did not go through: they
// must never sign the next person in as the previous account.
let recordSaysSignedOut = false;

// This window's view of the sign-in as it last read or wrote the record; null
// forces the next write. Every window writes the record at each change of its
// store: a window rewrites it only when its own view changed, so that one
// loaded before a sign-in elsewhere never puts "signed out" back (which the
// next start would take at its word).
let viewAsKnown: string | null = null;

const viewOf = (state: Partial<PersistedAuth>) =>
  JSON.stringify({ user: state.user ?? null, isAuthenticated: state.isAuthenticated === true });

function viewOfRecordText(text: string): string | null {
  try {
    return viewOf((JSON.parse(text) as { state?: Partial<PersistedAuth> }).state ?? {});
  } catch {
    return null;
  }
}

// The record is written once the token writes asked before it have ended:
// another window that reads the two (the widget following the main window's
// account) then never finds the record naming an account whose tokens are
// not stored yet. A window whose sign-in is no longer the shared one writes
// neither.
const authRecordStorage: StateStorage = {
  getItem: (name) => readItem(name),
  setItem: (name, value) => {
    if (legacyTokens || !holdsSharedSignIn()) return;
    const view = viewOfRecordText(value);
    if (view !== null && view === viewAsKnown) return;
    viewAsKnown = view;
    void tokenVault.afterPending(() => writeItem(name, value));
  },
  removeItem: (name) => removeItem(name),
};

function persistTokens(tokens: StoredTokens | null): void {
  tokensWrittenSinceStart = true;
  legacyTokens = null;
  if (!holdsSharedSignIn()) return;
  const write = tokens ? tokenVault.store(tokens) : tokenVault.clear();
  write.catch(() => console.warn("[tolvek] stockage protégé des jetons indisponible"));
}

function textOrNull(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

export const authStore = create<AuthState>()(
  persist(
    (set, get) => {
      const setTokens = (access: string, refresh: string) => {
        const before = get();
        const user = userOfToken(access, before.isAuthenticated ? before.user : null);
        const sameAccount = before.isAuthenticated && user?.id !== undefined && user.id === before.user?.id;
        if (!sameAccount) beginSessionGeneration({ shared: true });
        persistTokens({ accessToken: access, refreshToken: refresh });
        set({ accessToken: access, refreshToken: refresh, user, isAuthenticated: user !== null, authReady: true });
      };
      return {
        accessToken: null,
        refreshToken: null,
        user: null,
        isAuthenticated: false,
        authReady: true,
        anonId: readItem(ANON_ID_KEY),

        setTokens,
        initializeFromTokens: setTokens,
        logout: () => {
          const { isAuthenticated, accessToken, refreshToken } = get();
          const shared = holdsSharedSignIn();
          if (isAuthenticated || accessToken || refreshToken) beginSessionGeneration({ shared });
          if (shared) removeItem(WORKSPACE_ID_KEY);
          persistTokens(null);
          set({ accessToken: null, refreshToken: null, user: null, isAuthenticated: false, authReady: true });
        },
        markAuthReady: () => set({ authReady: true }),
        isTokenExpired: () => {
          const { accessToken } = get();
          const expiry = tokenExpiryMs(accessToken);
          return !accessToken || expiry === null || expiry < Date.now();
        },
        ensureAnonymousSession: async () => {
          const inStore = get().anonId;
          if (inStore) return inStore;
          const stored = readItem(ANON_ID_KEY);
          if (stored) {
            set({ anonId: stored });
            return stored;
          }
          return createAndStoreAnonymousSession();
        },
        // The rejected id stays until a new one exists: clearing it first would
        // pass the page through the unassigned scope for nothing.
        refreshAnonymousSession: () => createAndStoreAnonymousSession(),
        fetchCurrentUser: async () => {
          if (!get().isAuthenticated) return;
          const generation = currentSessionGeneration();
          const id = get().user?.id;
          try {
            const profile = await fetchProfile();
            const user = get().user;
            // An answer for a sign-in that ended, or about another account, is dropped.
            if (!user || !isCurrentSessionGeneration(generation) || user.id !== id) return;
            if (profile.id !== undefined && profile.id !== id) return;
            set({
              user: {
                ...user,
                email: profile.email || user.email,
                firstName: profile.firstName ?? user.firstName,
                lastName: profile.lastName ?? user.lastName,
                avatar: profile.avatar ?? user.avatar,
              },
            });
          } catch (error) {
            console.warn("fetchCurrentUser: échec", error);
          }
        },
      };
    },
    {
      name: AUTH_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => authRecordStorage),
      partialize: (state): PersistedAuth => ({ user: state.user, isAuthenticated: state.isAuthenticated }),
      merge: (persisted, current) => {
        const found = typeof persisted === "object" && persisted !== null;
        const record = (found ? persisted : {}) as Record<string, unknown>;
        recordSaysSignedOut = found && record.isAuthenticated !== true;
        const accessToken = textOrNull(record.accessToken);
        const refreshToken = textOrNull(record.refreshToken);
        if (accessToken || refreshToken) {
          legacyTokens = { accessToken: accessToken ?? "", refreshToken: refreshToken ?? "" };
        }
        const user = typeof record.user === "object" && record.user !== null ? (record.user as AuthUser) : null;
        viewAsKnown = viewOf({ user, isAuthenticated: record.isAuthenticated === true });
        return {
          ...current,
          user,
          isAuthenticated: record.isAuthenticated === true,
          ...(accessToken || refreshToken ? { accessToken, refreshToken } : {}),
        };
      },
    },
  ),
);

async function moveLegacyTokens(tokens: StoredTokens): Promise<void> {
  try {
    await tokenVault.store(tokens);
    const readBack = await tokenVault.load();
    if (legacyTokens !== tokens) return; // a newer write of this page took over
    if (readBack?.accessToken !== tokens.accessToken || readBack.refreshToken !== tokens.refreshToken) {
      throw new Error("relecture différente");
    }
    legacyTokens = null;
    viewAsKnown = null;
    authStore.setState({}); // rewrites the record, without the tokens
  } catch {
    console.warn("[tolvek] déplacement des jetons vers le stockage protégé impossible, nouvel essai au prochain démarrage");
  }
}

async function loadTokens(): Promise<void> {
  if (legacyTokens) {
    await moveLegacyTokens(legacyTokens);
    return;
  }
  let stored: StoredTokens | null = null;
  try {
    stored = await tokenVault.load();
  } catch {
    console.warn("[tolvek] lecture du stockage protégé des jetons impossible");
  }
  if (!stored || tokensWrittenSinceStart) return;
  if (recordSaysSignedOut) {
    try {
      await tokenVault.clear();
    } catch {
      console.warn("[tolvek] effacement des jetons d’une session fermée impossible");
    }
    return;
  }
  const state = authStore.getState();
  const user = userOfToken(stored.accessToken, state.user);
  const recordedId = state.isAuthenticated ? state.user?.id : undefined;
  if (recordedId !== undefined && recordedId !== user?.id) {
    // The record names one account and the tokens are another's: neither can
    // be trusted to say who sits here, so nobody is signed in.
    accountsDisagreedAtStart = true;
    authStore.getState().logout();
    return;
  }
  authStore.setState({
    accessToken: stored.accessToken,
    refreshToken: stored.refreshToken,
    user,
    isAuthenticated: state.isAuthenticated || user !== null,
  });
}

/** The start found the record and protected storage naming two accounts and signed out: the user must sign in again. */
export function accountsDisagreedAtLoad(): boolean {
  return accountsDisagreedAtStart;
}

/** When the state says signed in but the token cannot be used, the start-up check must run first. */
function invalidateAuthReadiness(): void {
  const state = authStore.getState();
  if (state.isAuthenticated && (!state.accessToken || state.isTokenExpired())) {
    authStore.setState({ authReady: false });
  }
}

const tokensLoaded: Promise<void> = loadTokens().then(invalidateAuthReadiness);

/** Resolves once the tokens were read from protected storage; no request should go out before. */
export function whenTokensLoaded(): Promise<void> {
  return tokensLoaded;
}

export async function createAndStoreAnonymousSession(): Promise<string | null> {
  try {
    const anonId = await createAnonymousSession();
    writeItem(ANON_ID_KEY, anonId);
    authStore.setState({ anonId });
    return anonId;
  } catch (error) {
    console.warn("createAndStoreAnonymousSession: échec de création", error);
    return null;
  }
}

// Every backend call reads and renews its credentials here.
setCredentialSource({
  read: () => authStore.getState(),
  whenLoaded: whenTokensLoaded,
  readStored: () => tokenVault.load(),
  storedSettled: () => tokenVault.settled(),
  generation: currentSessionGeneration,
});
