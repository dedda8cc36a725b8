import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { deferred } from "@/shared/session/__tests__/fake-fetch";
import { deleteAllDatabases } from "@/shared/session/__tests__/indexeddb-documents";
import { loadSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

/**
 * Holds the next opening of the database `name` until `release` resolves:
 * the request's answer reaches the store only then.
 */
function holdNextOpen(name: string, release: Promise<void>): Promise<void> {
  const realOpen = indexedDB.open.bind(indexedDB);
  return new Promise((reached) => {
    const spy = vi.spyOn(indexedDB, "open").mockImplementation((opened: string, version?: number) => {
      if (opened !== name) return realOpen(opened, version);
      spy.mockRestore();
      reached();
      const real = realOpen(opened, version);
      const held = { result: undefined as unknown, error: null as unknown } as Record<string, unknown>;
      real.onupgradeneeded = (event) => {
        held.result = real.result;
        (held.onupgradeneeded as ((e: Event) => void) | undefined)?.(event);
      };
      real.onsuccess = (event) =>
        void release.then(() => {
          held.result = real.result;
          (held.onsuccess as ((e: Event) => void) | undefined)?.(event);
        });
      real.onerror = (event) => {
        held.error = real.error;
        (held.onerror as ((e: Event) => void) | undefined)?.(event);
      };
      return held as unknown as IDBOpenDBRequest;
    });
  });
}

const record = (id: string) => ({
  id,
  documentType: "tolvek",
  title: id,
  textContent: id,
  htmlContent: `<p>${id}</p>`,
  createdAt: "2024-01-01T00:00:00.000Z",
  updatedAt: "2024-01-01T00:00:00.000Z",
  status: "ready" as const,
});
const snapshotIds = (scope: string) =>
  (JSON.parse(localStorage.getItem(`tolvek.documents.v1:${scope}`) ?? "[]") as Array<{ id: string }>).map((r) => r.id).sort();

beforeEach(async () => {
  localStorage.clear();
  await deleteAllDatabases();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("a local write while the account changes", () => {
  it("writes the snapshot of the scope it started in, with that scope's records", async () => {
    const session = await loadSession();
    session.authStore.getState().setTokens(userToken("u1"), "r-u1");
    const { localDocumentStore, putStoredDocuments } = await import("../index");
    await localDocumentStore.put(record("ancien-u1"));
    await putStoredDocuments("velkaro-tolvek-docs:u:u2", [record("de-u2")]);
    localStorage.setItem("tolvek.documents.v1:u:u2", JSON.stringify([record("de-u2")]));

    const release = deferred<void>();
    const reached = holdNextOpen("velkaro-tolvek-docs:u:u1", release.promise);
    const writing = localDocumentStore.put(record("nouveau-u1"));
    await reached;
    // Another account signs in and its documents are loaded while the write waits.
    session.authStore.getState().setTokens(userToken("u2"), "r-u2");
    expect((await localDocumentStore.list()).map((r) => r.id)).toEqual(["de-u2"]);
    release.resolve();
    await writing;
    expect(snapshotIds("u:u1")).toEqual(["ancien-u1", "nouveau-u1"]);
    expect(snapshotIds("u:u2")).toEqual(["de-u2"]);
  });
});
