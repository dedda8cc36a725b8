import { afterEach, describe, expect, it, vi } from "vitest";
import { setActiveDocumentTarget, type ActiveDocumentTarget, type DocumentActivityItem, type EditInput } from "@/features/dictation";
import { documentHistoryLinks, type HistoryDocumentLink, type HistoryEntry } from "@/features/history";
import { createActivity, stopActivity, type Activity } from "@/shared/model";
import { buildDocumentActivities, mergeDocumentActivities } from "../document-activities";
import { replayRecordIntoDocument } from "../replay-record";

vi.mock("@/features/history", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/features/history")>()),
  documentHistoryLinks: vi.fn(() => []),
}));

function activity(id: string, fields: Partial<Activity> = {}): Activity {
  const created = createActivity({
    id,
    mode: "dictation",
    surface: "in-app",
    workstationId: "ws",
    workstationKind: "desktop",
    documentId: "d",
    startedAt: "2025-03-01T08:00:00.000Z",
  });
  return { ...created, ...fields };
}

const stopped = (id: string, fields: Partial<Activity> = {}) => stopActivity(activity(id, fields), "2025-03-01T09:00:00.000Z");
const link = (fields: Partial<HistoryDocumentLink> = {}): HistoryDocumentLink => ({
  documentId: "d",
  documentTitle: "",
  summary: "",
  ...fields,
});
const withLinks = (links: Array<[string, HistoryDocumentLink]>) => vi.mocked(documentHistoryLinks).mockReturnValue(links);

describe("buildDocumentActivities", () => {
  it.each<[string, Activity[], Array<[string, HistoryDocumentLink]>, Partial<DocumentActivityItem>[]]>([
    [
      "a live session",
      [activity("a1", { mode: "assistant", liveText: "raccourcis" })],
      [],
      [{ id: "a1", kind: "assistant", summary: "En cours…", status: "live", createdAt: "2025-03-01T08:00:00.000Z" }],
    ],
    [
      "a stopped session: committed text, collapsed, else the live text, else « Dictée »",
      [
        stopped("a1", { committedText: "Toux\n\nsèche   depuis 3 jours", startedAt: "2025-03-01T08:03:00.000Z" }),
        stopped("a2", { liveText: "Fièvre", startedAt: "2025-03-01T08:02:00.000Z" }),
        stopped("a3", { mode: "consultation", startedAt: "2025-03-01T08:01:00.000Z" }),
      ],
      [],
      [
        { id: "a1", summary: "Toux sèche depuis 3 jours", status: "done" },
        { id: "a2", summary: "Fièvre" },
        { id: "a3", kind: "ambient_transcription", summary: "Dictée" },
      ],
    ],
    ["a summary cut at 140 characters", [stopped("a1", { committedText: "x".repeat(200) })], [], [{ summary: "x".repeat(140) }]],
    [
      "a session takes the record of the link that names it; that link adds nothing",
      [stopped("a1", { committedText: "Toux" })],
      [["rec-1", link({ activityId: "a1", summary: "autre" })]],
      [{ id: "a1", summary: "Toux", historyRecordId: "rec-1" }],
    ],
    [
      "links of sessions this page never saw, with their defaults",
      [],
      [
        ["rec-1", link({ activityId: "old", kind: "assistant", summary: "Motif  :\n toux", createdAt: "2025-02-01T10:00:00.000Z" })],
        ["rec-2", link({})],
      ],
      [
        {
          id: "old",
          kind: "assistant",
          summary: "Motif : toux",
          status: "done",
          historyRecordId: "rec-1",
          createdAt: "2025-02-01T10:00:00.000Z",
        },
        { id: "rec-2", kind: "voice_dictation", summary: "Dictée", status: "done", historyRecordId: "rec-2", createdAt: "" },
      ],
    ],
    [
      "sessions of other documents are left out; all sorted newest first",
      [activity("a1", { documentId: "other" }), stopped("a2", { startedAt: "2025-03-01T07:00:00.000Z" })],
      [["rec-1", link({ createdAt: "2025-03-01T07:30:00.000Z" })]],
      [{ id: "rec-1" }, { id: "a2" }],
    ],
  ])("%s", (_name, activities, links, expected) => {
    withLinks(links);
    const items = buildDocumentActivities("d", activities);
    expect(items).toHaveLength(expected.length);
    expected.forEach((fields, i) => expect(items[i]).toMatchObject(fields));
    expect(documentHistoryLinks).toHaveBeenCalledWith("d");
  });
});

describe("mergeDocumentActivities", () => {
  const item = (id: string, createdAt: string, historyRecordId?: string): DocumentActivityItem => ({
    id,
    kind: "voice_dictation",
    summary: id,
    createdAt,
    status: "done",
    ...(historyRecordId ? { historyRecordId } : {}),
  });
  const current = [item("a2", "2025-03-01T08:02:00Z"), item("a1", "2025-03-01T08:01:00Z", "rec-1")];

  it.each<[string, DocumentActivityItem[], string[] | null]>([
    ["nothing new", [item("a2", "2025-03-01T09:00:00Z"), item("rec-1", "2025-03-01T09:00:00Z", "rec-1")], null],
    ["an empty extra", [], null],
    ["the same record under another id", [item("x", "2025-03-01T09:00:00Z", "rec-1")], null],
    ["new items, sorted in", [item("a3", "2025-03-01T08:03:00Z"), item("a0", "2025-03-01T08:00:00Z", "rec-0")], ["a3", "a2", "a1", "a0"]],
    ["an extra listed twice is added once", [item("a3", "2025-03-01T08:03:00Z"), item("a3", "2025-03-01T08:03:00Z")], ["a3", "a2", "a1"]],
  ])("%s", (_name, extra, ids) => {
    const merged = mergeDocumentActivities(current, extra);
    expect(merged === null ? null : merged.map((entry) => entry.id)).toEqual(ids);
  });
});

describe("replayRecordIntoDocument", () => {
  afterEach(() => setActiveDocumentTarget(null));

  function openDocument(text: string) {
    const calls: string[] = [];
    const proposals: Array<{ edits: EditInput[]; label: string }> = [];
    const target = {
      documentId: "d",
      getPlainText: () => text,
      setLivePartial: (partial: string | null) => calls.push(`partial:${partial}`),
      fill: (filled: string) => calls.push(`fill:${filled}`),
      append: (added: string) => calls.push(`append:${added}`),
      proposeDiffs: (edits: EditInput[], label: string) => proposals.push({ edits, label }),
      completeLiveActivity: () => undefined,
    } as Partial<ActiveDocumentTarget> as ActiveDocumentTarget;
    setActiveDocumentTarget(target);
    return { calls, proposals, target };
  }

  const entry = (fields: Partial<HistoryEntry> = {}): HistoryEntry => ({
    id: "rec-1",
    mode: "voice_dictation",
    rawTranscript: "",
    finalText: "",
    language: "fr",
    sourceDevice: "desktop",
    createdAt: "2025-03-01T08:00:00.000Z",
    audioUrl: "",
    audioExpiresAt: null,
    status: "success",
    incomplete: false,
    recordingSessionId: null,
    durationSeconds: 4,
    documentId: "d",
    ...fields,
  });

  it("fills an empty document with the final text, else the raw transcript, after clearing the partial", async () => {
    const { calls } = openDocument(" \u00a0");
    expect(await replayRecordIntoDocument("rec-1", { getEntry: async () => entry({ rawTranscript: "  Toux sèche  " }) })).toBe("fill");
    expect(calls).toEqual(["partial:null", "fill:Toux sèche"]);
  });

  it("proposes the whole replacement of a written document under « Rejouer », and nothing when it is the same", async () => {
    const { proposals } = openDocument("Fièvre depuis hier");
    const getEntry = async () => entry({ finalText: "Toux depuis hier", rawTranscript: "ignoré" });
    expect(await replayRecordIntoDocument("rec-1", { getEntry })).toBe("diffs");
    expect(proposals).toEqual([
      { edits: [{ anchorBefore: "", oldText: "Fièvre depuis hier", newText: "Toux depuis hier" }], label: "Rejouer" },
    ]);

    expect(await replayRecordIntoDocument("rec-1", { getEntry: async () => entry({ finalText: " Fièvre depuis hier " }) })).toBe(false);
    expect(proposals).toHaveLength(1);
  });

  it("re-transcribes the kept audio of a failed record first, keeping the read record when that fails", async () => {
    const now = Date.parse("2025-03-01T09:00:00.000Z");
    const kept = entry({ audioUrl: "http://localhost:8787/a.wav", rawTranscript: "ancien", status: "failed" });
    const { calls } = openDocument("");
    const retry = vi.fn(async () => entry({ finalText: "nouveau" }));
    expect(await replayRecordIntoDocument("rec-1", { getEntry: async () => kept, retry, now })).toBe("fill");
    expect(retry).toHaveBeenCalledWith(kept);
    expect(calls.at(-1)).toBe("fill:nouveau");

    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const failing = vi.fn(async () => Promise.reject(new Error("AUDIO_EXPIRED")));
    expect(await replayRecordIntoDocument("rec-1", { getEntry: async () => kept, retry: failing, now })).toBe("fill");
    expect(calls.at(-1)).toBe("fill:ancien");

    // Audio past its 24 hours is not retried.
    const late = Date.parse("2025-03-02T09:00:00.000Z");
    const unused = vi.fn();
    await replayRecordIntoDocument("rec-1", { getEntry: async () => kept, retry: unused, now: late });
    expect(unused).not.toHaveBeenCalled();
    vi.restoreAllMocks();
  });

  it("replays a good record with kept audio as it stands, without re-transcribing it", async () => {
    const now = Date.parse("2025-03-01T09:00:00.000Z");
    const good = entry({ audioUrl: "http://localhost:8787/a.wav", finalText: "Texte validé" });
    const { calls } = openDocument("");
    const retry = vi.fn(async () => entry({ finalText: "autre chose" }));
    expect(await replayRecordIntoDocument("rec-1", { getEntry: async () => good, retry, now })).toBe("fill");
    expect(retry).not.toHaveBeenCalled();
    expect(calls.at(-1)).toBe("fill:Texte validé");
  });

  it.each([
    ["no open document", false, "rec-1", async () => entry({ finalText: "x" })],
    ["no record id", true, "", async () => entry({ finalText: "x" })],
    ["a record without text", true, "rec-1", async () => entry({ finalText: "  ", rawTranscript: "" })],
    ["a record that cannot be read", true, "rec-1", async () => Promise.reject(new Error("Enregistrement introuvable"))],
  ])("answers false for %s, touching nothing", async (_name, open, recordId, getEntry) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const opened = open ? openDocument("") : null;
    expect(await replayRecordIntoDocument(recordId, { getEntry })).toBe(false);
    expect(opened?.calls ?? []).toEqual([]);
    vi.restoreAllMocks();
  });

  it("leaves a document opened while the record was read alone", async () => {
    openDocument("");
    let answer!: (value: HistoryEntry) => void;
    const replay = replayRecordIntoDocument("rec-1", { getEntry: () => new Promise((resolve) => (answer = resolve)) });
    const other = openDocument("");
    answer(entry({ finalText: "Toux" }));
    expect(await replay).toBe(false);
    expect(other.calls).toEqual([]);
  });
});
