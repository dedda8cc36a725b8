import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/shared/session";
import { toastStore } from "@/shared/ui";
import {
  ambientTranscriptFromKeptAudio,
  isAudioExpiredError,
  retryKeptAudioTranscription,
  useKeptAudioRetry,
  type KeptAudioDeps,
  type KeptAudioEntry,
} from "../kept-audio";
import { AudioExpiredError, RECOGNITION_TEXTS as T } from "../texts";

const failed: KeptAudioEntry = {
  id: "rec-1",
  mode: "assistant",
  status: "failed",
  finalText: "",
  rawTranscript: "",
  recordingSessionId: "rs-1",
};

function deps(overrides: Partial<KeptAudioDeps> = {}, reads: KeptAudioEntry[] = []) {
  const sleeps: number[] = [];
  let read = 0;
  const made: KeptAudioDeps & { sleeps: number[] } = {
    sleeps,
    canRetry: () => true,
    retry: vi.fn(async () => ({})),
    getEntry: vi.fn(async () => reads[Math.min(read++, reads.length - 1)] ?? failed),
    retryViaWs: vi.fn(async () => "texte"),
    sleep: async (ms) => {
      sleeps.push(ms);
    },
    ...overrides,
  };
  return made;
}

afterEach(() => toastStore.setState({ toasts: [] } as never));

describe("isAudioExpiredError", () => {
  it("recognises the expired-audio forms only", () => {
    const cases: Array<[unknown, boolean]> = [
      [new AudioExpiredError(), true],
      [new ApiError(410, "Gone"), true],
      [new ApiError(400, "AUDIO_EXPIRED: trop vieux"), true],
      [new ApiError(404, "Introuvable"), false],
      [new Error("AUDIO_EXPIRED"), false],
      ["AUDIO_EXPIRED", false],
    ];
    for (const [error, expected] of cases) expect(isAudioExpiredError(error), String(error)).toBe(expected);
  });
});

describe("retryKeptAudioTranscription", () => {
  it("polls until the record changes, and returns the last read when it never does", async () => {
    const success = { ...failed, status: "success" as const, finalText: "Texte" };
    const early = deps({}, [failed, failed, success]);
    expect(await retryKeptAudioTranscription(failed, early)).toEqual(success);
    expect(early.sleeps).toEqual([800, 1600]);

    const never = deps({}, [failed]);
    expect(await retryKeptAudioTranscription(failed, never)).toEqual(failed);
    expect(never.sleeps.reduce((a, b) => a + b, 0)).toBe(37_000);
    expect(never.getEntry).toHaveBeenCalledTimes(11);
  });

  it("re-runs over the socket when the endpoint is missing, as a dictation unless it is a consultation", async () => {
    for (const [mode, wsMode] of [
      ["assistant", "voice_dictation"],
      ["ambient_transcription", "ambient_transcription"],
      ["voice_dictation", "voice_dictation"],
    ] as const) {
      for (const status of [404, 501]) {
        const d = deps({ retry: vi.fn(async () => Promise.reject(new ApiError(status, "absent"))) });
        await retryKeptAudioTranscription({ ...failed, mode }, d);
        expect(d.retryViaWs).toHaveBeenCalledWith(wsMode, "rs-1");
      }
    }
    const noSession = deps({ retry: vi.fn(async () => Promise.reject(new ApiError(404, "absent"))) });
    await expect(retryKeptAudioTranscription({ ...failed, recordingSessionId: null }, noSession)).rejects.toThrow(T.keptAudioNoSession);
  });

  it("ends with AudioExpiredError for expired audio, and lets other failures through", async () => {
    await expect(retryKeptAudioTranscription(failed, deps({ canRetry: () => false }))).rejects.toBeInstanceOf(AudioExpiredError);
    const gone = deps({ retry: vi.fn(async () => Promise.reject(new ApiError(410, "Gone"))) });
    await expect(retryKeptAudioTranscription(failed, gone)).rejects.toBeInstanceOf(AudioExpiredError);
    const down = deps({ retry: vi.fn(async () => Promise.reject(new ApiError(503, "indisponible"))) });
    await expect(retryKeptAudioTranscription(failed, down)).rejects.toThrow("indisponible");
    expect(down.retryViaWs).not.toHaveBeenCalled();
  });

  it("ambientTranscriptFromKeptAudio runs as a consultation and prefers the raw transcript", async () => {
    const d = deps({}, [{ ...failed, status: "success", rawTranscript: "  brut  ", finalText: "final" }]);
    expect(await ambientTranscriptFromKeptAudio(failed, d)).toBe("brut");
    expect(d.retry).toHaveBeenCalledWith("rec-1", "ambient_transcription");
    await expect(ambientTranscriptFromKeptAudio(failed, deps({}, [failed]))).rejects.toThrow(T.keptAudioEmpty);
  });
});

describe("useKeptAudioRetry", () => {
  it("serves one retry at a time and reports each outcome", async () => {
    const invalidateEntry = vi.fn();
    const bumpHistoryVersion = vi.fn();
    const success = { ...failed, status: "success" as const, finalText: "Texte" };
    let release!: () => void;
    const d = deps({ retry: vi.fn(() => new Promise((resolve) => (release = () => resolve({})))) }, [success]);
    const { result } = renderHook(() => useKeptAudioRetry({ deps: d, invalidateEntry, bumpHistoryVersion }));

    let first!: Promise<KeptAudioEntry | null>;
    act(() => {
      first = result.current.retry(failed);
    });
    expect(result.current.retryingId).toBe("rec-1");
    await act(async () => expect(await result.current.retry(failed)).toBeNull());
    await act(async () => {
      release();
      expect(await first).toEqual(success);
    });
    expect(result.current).toMatchObject({ retrying: false, recovered: true, retryError: null });
    expect(invalidateEntry).toHaveBeenCalledWith("rec-1");
    expect(bumpHistoryVersion).toHaveBeenCalledTimes(1);
    expect(toastStore.getState().toasts.at(-1)).toMatchObject({ title: "Texte récupéré" });

    const expired = renderHook(() => useKeptAudioRetry({ deps: deps({ canRetry: () => false }), invalidateEntry, bumpHistoryVersion }));
    await act(async () => expect(await expired.result.current.retry(failed)).toBeNull());
    expect(expired.result.current.retryError).toBe("Audio supprimé");
    expect(toastStore.getState().toasts.at(-1)).toMatchObject({ title: "Audio supprimé", variant: "destructive" });

    const empty = renderHook(() => useKeptAudioRetry({ deps: deps({}, [failed]) }));
    await act(async () => expect(await empty.result.current.retry(failed)).toEqual(failed));
    expect(empty.result.current.retryError).toBe(T.keptAudioTimeout);
    act(() => empty.result.current.reset());
    expect(empty.result.current.retryError).toBeNull();
  });
});
