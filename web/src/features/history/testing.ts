// For tests: this feature's index.ts and what only tests use of it.
export * from "./index";
export { watchHistoryEntry } from "./entry-cache";
export { flushPendingHistoryLinks } from "./links";
export { useHistoryDeletion } from "./use-history-deletion";
