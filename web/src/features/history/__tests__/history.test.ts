import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadSession, type LoadedSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";
import { audioRetentionLabel, canRetryTranscription } from "../kept-audio";
import { resolveAudioUrl, toHistoryEntry } from "../entry";

type History = typeof import("../testing");

let fake: FakeFetch;
let session: LoadedSession;
let history: History;

async function load({ user }: { user: string | null } = { user: "u1" }) {
  session = await loadSession();
  if (user) session.authStore.getState().setTokens(userToken(user), `r-${user}`);
  history = await import("../testing");
  return history;
}

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("reading a server record", () => {
  it.each([
    ["status missing, raw transcript only", { raw_transcript: "Toux sèche" }, { status: "success", finalText: "" }],
    ["status missing, blank texts", { raw_transcript: "  ", final_text: "" }, { status: "failed" }],
    ["explicit failed wins over text", { status: "failed", final_text: "x" }, { status: "failed" }],
    ["unknown mode and device", { mode: "dictaphone", source_device: "tablette" }, { mode: "voice_dictation", sourceDevice: "unknown" }],
    ["duration in ms rounds to seconds", { duration_ms: 1500 }, { durationSeconds: 2 }],
    ["duration in seconds wins", { duration_seconds: "12", duration_ms: 1500 }, { durationSeconds: 12 }],
    ["negative duration", { duration_seconds: -3 }, { durationSeconds: null }],
    ["session id fallback", { session_id: " rs_1 " }, { recordingSessionId: "rs_1" }],
    ["blank expiry", { audio_expires_at: "  " }, { audioExpiresAt: null }],
    ["marked incomplete", { final_text: "Patient de 54 ans", incomplete: true }, { status: "success", incomplete: true }],
    ["incomplete missing or not a boolean", { incomplete: "true" }, { incomplete: false }],
  ])("%s", (_name, fields, expected) => {
    expect(toHistoryEntry({ id: "r1", ...fields })).toMatchObject(expected);
  });

  it("takes the document of the local link when the backend names none", () => {
    expect(toHistoryEntry({ id: "r1" }, () => "doc-local").documentId).toBe("doc-local");
    expect(toHistoryEntry({ id: "r1", document_id: " doc-srv " }, () => "doc-local").documentId).toBe("doc-srv");
    expect(toHistoryEntry({ id: "r1" }).documentId).toBeNull();
  });

  it.each([
    ["/audio/r1.wav", "http://localhost:8787/", "http://localhost:8787/audio/r1.wav"],
    ["audio/r1.wav", "http://localhost:8787", "http://localhost:8787/audio/r1.wav"],
    ["//audio/r1.wav", "http://api.exemple.fr/", "http://api.exemple.fr/audio/r1.wav"],
    ["https://cdn.exemple.fr/a.wav", "http://localhost:8787/", "https://cdn.exemple.fr/a.wav"],
    ["audio/r1.wav", "", "/audio/r1.wav"],
    ["   ", "http://localhost:8787", ""],
  ])("resolves the audio URL %j against %j", (url, base, expected) => {
    expect(resolveAudioUrl(url, base)).toBe(expected);
  });
});

describe("kept audio", () => {
  const created = Date.parse("2024-05-01T08:00:00.000Z");
  const entry = (patch: Record<string, unknown> = {}) =>
    toHistoryEntry({ id: "r", audio_url: "https://a/x.wav", created_at: "2024-05-01T08:00:00.000Z", ...patch });
  const minutes = (n: number) => n * 60_000;

  it.each([
    ["23 h 30 min old", entry(), created + minutes(23 * 60 + 30), "Audio supprimé dans 30 min", true],
    ["10 s before expiry", entry(), created + 86_400_000 - 10_000, "Audio supprimé dans 1 min", true],
    ["3 h 10 min left", entry(), created + 86_400_000 - minutes(190), "Audio supprimé dans 3 h", true],
    ["expired", entry(), created + 86_400_000, "Audio supprimé", false],
    ["own expiry", entry({ audio_expires_at: "2024-05-03T08:00:00.000Z" }), created + 86_400_000, "Audio supprimé dans 24 h", true],
    ["unreadable expiry", entry({ audio_expires_at: "bientôt" }), created, "Audio supprimé", false],
    ["no audio", entry({ audio_url: "" }), created, "Audio supprimé", false],
    ["audio, no date: kept without expiry", entry({ created_at: "" }), created, "Audio supprimé", true],
  ])("%s", (_name, record, now, label, retriable) => {
    expect(audioRetentionLabel(record, now)).toBe(label);
    expect(canRetryTranscription(record, now)).toBe(retriable);
  });
});

describe("historyApi", () => {
  it("shares one request per record for 60 s, and invalidation fetches anew", async () => {
    await load();
    vi.useFakeTimers({ toFake: ["Date"] });
    fake.on(
      "GET",
      "/api/v1/voice-recognition/history/r1",
      { status: 200, body: { id: "r1", final_text: "un" } },
      { status: 200, body: { id: "r1", final_text: "deux" } },
    );
    const [a, b] = await Promise.all([history.historyApi.get("r1"), history.historyApi.get("r1")]);
    expect([a.finalText, b.finalText]).toEqual(["un", "un"]);
    vi.setSystemTime(Date.now() + 59_000);
    expect((await history.historyApi.get("r1")).finalText).toBe("un");
    expect(fake.callsTo("GET", "/api/v1/voice-recognition/history/r1")).toHaveLength(1);

    const watcher = vi.fn();
    history.watchHistoryEntry("r1", watcher);
    history.invalidateHistoryEntry("r1");
    expect(watcher).toHaveBeenCalledTimes(1);
    expect((await history.historyApi.get("r1")).finalText).toBe("deux");
    vi.setSystemTime(Date.now() + 61_000);
    await history.historyApi.get("r1");
    expect(fake.callsTo("GET", "/api/v1/voice-recognition/history/r1")).toHaveLength(3);
  });

  it("does not keep a failed read, and refuses an answer without id", async () => {
    await load();
    fake.on("GET", "/api/v1/voice-recognition/history/r2", { status: 503 }, { status: 200, body: { final_text: "sans id" } });
    await expect(history.historyApi.get("r2")).rejects.toMatchObject({ status: 503 });
    await expect(history.historyApi.get("r2")).rejects.toThrow("Réponse d’enregistrement invalide");
  });

  it("sends the list filter only where set, and reads the page", async () => {
    await load();
    fake.on("GET", "/api/v1/voice-recognition/history", { status: 200, body: { records: [{ id: "a" }], total: 7 } });
    const page = await history.historyApi.list({ search: "  toux ", mode: "assistant", limit: 20, offset: 40 });
    expect(fake.calls[0]!.path).toBe("/api/v1/voice-recognition/history?search=toux&mode=assistant&limit=20&offset=40");
    expect(page).toMatchObject({ total: 7, limit: 20, offset: 40 });
    expect(page.records.map((r) => r.id)).toEqual(["a"]);
  });

  it("drops the cached record on writes and reads the retry answer", async () => {
    await load();
    fake.on(
      "GET",
      "/api/v1/voice-recognition/history/r1",
      { status: 200, body: { id: "r1", final_text: "avant" } },
      { status: 200, body: { id: "r1", final_text: "après" } },
    );
    fake.on("PATCH", "/api/v1/voice-recognition/history/r1", { status: 200, body: { id: "r1", final_text: "après" } });
    fake.on("POST", "/api/v1/voice-recognition/history/r1/retry", { status: 202, body: { id: "r1", transcription_session_id: "ts" } });
    fake.on("DELETE", "/api/v1/voice-recognition/history", { status: 200, body: { deleted: 2 } });
    await history.historyApi.get("r1");
    await history.historyApi.update("r1", { finalText: "après", mode: "assistant" });
    expect(fake.callsTo("PATCH", "/api/v1/voice-recognition/history/r1")[0]!.body).toEqual({ final_text: "après", mode: "assistant" });
    expect((await history.historyApi.get("r1")).finalText).toBe("après");
    expect(await history.historyApi.retry("r1")).toEqual({
      id: "r1",
      transcriptionSessionId: "ts",
      recordingSessionId: "",
      status: "transcribing",
    });
    expect(fake.callsTo("POST", "/api/v1/voice-recognition/history/r1/retry")[0]!.body).toEqual({});
    expect(await history.historyApi.deleteMany([])).toBe(0);
    expect(await history.historyApi.deleteMany(["r1", "r2"])).toBe(2);
  });
});

describe("history links", () => {
  const linkPath = (id: string) => `/api/v1/voice-recognition/history/${id}/document`;
  const link = (documentId: string) => ({
    documentId,
    documentTitle: "Lettre",
    summary: "  Patient   vu  ",
    kind: "voice_dictation" as const,
  });
  const pending = () => JSON.parse(localStorage.getItem("tolvek.document-activity-links.pending.v1:u:u1") ?? "[]");

  it.each([
    ["accepted", { status: 200, body: {} }, [], true],
    ["404 NOT_FOUND is final", { status: 404, text: '{"code":"NOT_FOUND"}' }, [], false],
    ["404 without its code stays", { status: 404, text: "introuvable" }, ["r1"], true],
    ["409 CONFLICT is final", { status: 409, text: '{"code":"CONFLICT"}' }, [], false],
    ["403 without FORBIDDEN stays", { status: 403, text: '{"code":"CONFLICT"}' }, ["r1"], true],
    ["422 is final", { status: 422, text: "{}" }, [], false],
    ["500 stays", { status: 500 }, ["r1"], true],
  ])("upload %s", async (_name, reply, stillPending, linkKept) => {
    await load();
    fake.on("PUT", linkPath("r1"), reply);
    await history.rememberHistoryLink("r1", link("d1"));
    expect(fake.callsTo("PUT", linkPath("r1"))[0]!.body).toEqual({ document_id: "d1", only_if_unlinked: true });
    expect(pending()).toEqual(stillPending);
    expect(history.historyLinkFor("r1") !== null).toBe(linkKept);
    if (linkKept) expect(history.historyLinkFor("r1")!.summary).toBe("Patient vu");
  });

  it("keeps links of an anonymous user local, and queues existing links once per scope", async () => {
    await load({ user: null });
    await history.rememberHistoryLink("r1", link("d1"));
    expect(fake.calls).toEqual([]);

    // Links written before the queue existed (no pending list, no migration mark).
    localStorage.setItem("tolvek.document-activity-links.v1:u:u1", JSON.stringify({ old1: link("d9"), old2: link("d9") }));
    fake.on("PUT", linkPath("old1"), { status: 200, body: {} });
    fake.on("PUT", linkPath("old2"), { status: 500 });
    session.authStore.getState().setTokens(userToken("u1"), "r-u1");
    await history.flushPendingHistoryLinks();
    expect(pending()).toEqual(["old2"]);
    expect(localStorage.getItem("tolvek.document-activity-links.migrated.v1:u:u1")).not.toBeNull();
    await history.flushPendingHistoryLinks();
    expect(fake.callsTo("PUT", linkPath("old1"))).toHaveLength(1);
    expect(fake.callsTo("PUT", linkPath("old2"))).toHaveLength(2);
  });

  it("stops a flush at once when the account changes, writing nothing into the new scope", async () => {
    await load();
    fake.on("PUT", linkPath("r1"), { status: 500 });
    await history.rememberHistoryLink("r1", link("d1"));
    await history.rememberHistoryLink("r2", link("d1"));
    fake.on("PUT", linkPath("r1"), () => {
      session.authStore.getState().setTokens(userToken("u2"), "r-u2");
      return new Response("{}", { status: 200 });
    });
    await history.flushPendingHistoryLinks();
    expect(fake.callsTo("PUT", linkPath("r2"))).toHaveLength(1);
    expect(pending()).toEqual(["r1", "r2"]);
    expect(localStorage.getItem("tolvek.document-activity-links.pending.v1:u:u2")).toBeNull();
  });

  it("forgets a deleted document's links and unlinks the records already sent", async () => {
    await load();
    fake.on("PUT", linkPath("sent"), { status: 200, body: {} });
    fake.on("PUT", linkPath("waiting"), { status: 500 });
    await history.rememberHistoryLink("sent", link("d1"));
    await history.rememberHistoryLink("waiting", link("d1"));
    await history.rememberHistoryLink("other", link("d2"));
    await history.forgetDocumentHistoryLinks("d1");
    expect([history.historyLinkFor("sent"), history.historyLinkFor("waiting")]).toEqual([null, null]);
    expect(history.historyLinkFor("other")).not.toBeNull();
    expect(fake.callsTo("PUT", linkPath("sent")).at(-1)!.body).toEqual({ document_id: null, only_if_unlinked: false });
    expect(fake.callsTo("PUT", linkPath("waiting"))).toHaveLength(2);
    expect(pending()).toEqual(["other"]);
  });

  it("refreshes a document's links from the backend's recordings", async () => {
    await load();
    fake.on("PUT", linkPath("gone"), { status: 200, body: {} });
    fake.on("PUT", linkPath("local"), { status: 500 });
    await history.rememberHistoryLink("gone", link("d1"));
    await history.rememberHistoryLink("local", link("d1"));
    fake.on("GET", "/api/v1/voice-recognition/documents/d1/recordings", {
      status: 200,
      body: {
        records: [
          { id: "srv", mode: "assistant", final_text: "", raw_transcript: "Texte   brut\n dicté", created_at: "2024-05-01T08:00:00Z" },
          { mode: "x" },
        ],
      },
    });
    expect(await history.refreshDocumentHistoryLinks("d1")).toBe(true);
    expect(history.historyLinkFor("gone")).toBeNull();
    expect(history.historyLinkFor("local")).not.toBeNull();
    expect(history.historyLinkFor("srv")).toEqual({
      documentId: "d1",
      documentTitle: "",
      kind: "assistant",
      summary: "Texte brut dicté",
      createdAt: "2024-05-01T08:00:00Z",
    });
    fake.on("GET", "/api/v1/voice-recognition/documents/d1/recordings", { status: 500 });
    expect(await history.refreshDocumentHistoryLinks("d1")).toBe(false);
  });
});
