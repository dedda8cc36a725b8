// The shape of the backend call that the services use; `apiFetch` in the page,
// a scripted answer in tests.
export type ApiCall = <T = unknown>(path: string, options?: { method?: string; body?: unknown; signal?: AbortSignal }) => Promise<T>;
