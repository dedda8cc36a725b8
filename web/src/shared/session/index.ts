// The session layer: where the backend is, the HTTP client, who is signed in,
// and the per-account partition of local data.

export {
  appConfig,
  appConfigSchema,
  getApiBaseUrl,
  getHubUrl,
  getWebAppOrigin,
  getApiWebSocketBaseUrl,
  apiWebSocketUrl,
  type AppConfig,
} from "./config/app-config";

export {
  ApiError,
  AUTH_REFRESH_UNAVAILABLE,
  SESSION_EXPIRED_MESSAGE,
  ANONYMOUS_SESSION_EXPIRED_MESSAGE,
  isApiError,
  isInvalidTokenMessage,
} from "./http/api-error";
export {
  apiFetch,
  refreshAccessToken,
  rescopeAccessToken,
  parseJsonResponse,
  REFRESH_TIMEOUT_MS,
  RESCOPE_TIMEOUT_MS,
  type ApiFetchOptions,
  type RefreshResult,
} from "./http/api-fetch";
export { errorTextForUser, formatApiErrorMessage } from "./http/format-api-error-message";

export {
  authStore,
  createAndStoreAnonymousSession,
  decodeUserFromToken,
  whenTokensLoaded,
  accountsDisagreedAtLoad,
  AUTH_STORAGE_KEY,
  ANON_ID_KEY,
  WORKSPACE_ID_KEY,
  type AuthState,
  type AuthUser,
} from "./auth/auth-store";
export { createAnonymousSession } from "./auth/anonymous-session";
export { fetchProfile, type Profile } from "./auth/profile";
export {
  selectWorkspace,
  connectWorkspace,
  listWorkspacesForProfessional,
  listWorkspacesFromProfile,
  normalizeWorkspaceList,
  isPersonalWorkspace,
  WORKSPACE_REQUEST_TIMEOUT_MS,
  WORKSPACE_SELECTION_TIMEOUT_MS,
  type Workspace,
} from "./auth/workspaces";
export { readTokenClaims, isTokenExpiringSoon, type TokenClaims } from "./auth/token-claims";
export { currentSessionGeneration, isCurrentSessionGeneration, type SessionGeneration } from "./auth/session-generation";

export { isDesktopApp, isMobileBrowser, getDeviceKind, platformCapabilities, type DeviceKind } from "./device/surface";
export { getDeviceInstanceId, DEVICE_INSTANCE_ID_KEY } from "./device/device-instance-id";
export { rememberAuthReturnTo, consumeAuthReturnTo, AUTH_RETURN_TO_KEY, AUTH_RETURN_PATH_PATTERN } from "./device/auth-return-to";

export {
  storageScopeOf,
  currentStorageScope,
  anonScopeOf,
  currentAnonScope,
  isUserScope,
  isAnonScope,
  scopedKey,
  quarantinedScopedKey,
  documentsDbName,
  quarantinedDocumentsDb,
  getScopedItem,
  setScopedItem,
  removeScopedItem,
  onStorageScopeChange,
  readScopeRegistry,
  registerUserScope,
  unregisterUserScope,
  findUserScopesInLocalStorage,
  USER_SCOPE_PREFIX,
  ANON_SCOPE_PREFIX,
  UNASSIGNED_ANON_SCOPE,
  LEGACY_PREFIX,
  SCOPE_REGISTRY_KEY,
  DOCUMENTS_DB_PREFIX,
  type StorageScope,
} from "./storage/storage-scope";
export { indexedDbExists, listDocumentsDbUserScopes } from "./storage/indexed-db";
export {
  DOCUMENTS_CACHE_KEY,
  LOCAL_LIBRARY_KEY,
  HISTORY_LINK_KEYS,
  AMBIENT_WIDGET_DELIVER_PENDING_KEY,
  DOCUMENTS_UNSENT_KEY,
  LEGACY_UNSCOPED_KEYS,
  QUARANTINED_SCOPED_KEYS,
  STORAGE_SCOPE_MIGRATED_KEY,
  STASH_ATTACHED_KEY,
  SESSION_KEYS_CLEARED_ON_SWITCH,
  LOCAL_KEYS_CLEARED_ON_SWITCH,
  mergeNewestById,
  mergeQuarantineValue,
} from "./storage/scoped-keys";
export {
  registerDocumentsStorage,
  registerLibraryStorage,
  registerSessionParticipant,
  type DocumentsStorage,
  type LibraryStorage,
  type SessionParticipant,
  type VersionedRecord,
} from "./storage/session-participants";
export { runSessionTask } from "./storage/session-tasks";
export { clearSessionMemory, quarantineScope, restoreScope, purgeStaleScopes, type QuarantineReason } from "./storage/account-moves";
export { initSession, bootstrapAuth, watchStorageScope } from "./storage/init-session";
export { countLegacyDrafts, readLegacyDrafts, selectLegacyDraftsToRecover, adoptLegacyDrafts } from "./storage/legacy-data";
export { signOut, keptDraftsMessage } from "./storage/sign-out";
export { LegacyDraftsRecovery } from "./legacy-drafts-recovery";
