import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeFetch, type FakeFetch } from "@/shared/session/__tests__/fake-fetch";
import { loadSession } from "@/shared/session/__tests__/load-session";
import { userToken } from "@/shared/session/__tests__/tokens";

const RECORD_PATH = "/api/v1/voice-recognition/history/rec-1";

let fake: FakeFetch;

beforeEach(() => {
  localStorage.clear();
  fake = installFakeFetch();
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** A page that just loaded, signed in, with the rail's audio of record rec-1. */
async function renderAudio() {
  const session = await loadSession();
  session.authStore.getState().setTokens(userToken("u1"), "r1");
  const { ActivityAudio } = await import("../activity-audio");
  const history = await import("@/features/history");
  render(<ActivityAudio recordId="rec-1" />);
  return history;
}

describe("ActivityAudio", () => {
  it.each([
    [404, "activity-audio-deleted", "Audio supprimé"],
    [403, "activity-audio-deleted", "Audio supprimé"],
    [500, "activity-audio-unavailable", "Audio indisponible"],
  ])("answered %s: %s", async (status, testId, text) => {
    fake.on("GET", RECORD_PATH, { status, text: "refusé" });
    await renderAudio();
    expect(screen.getByTestId("activity-audio-loading")).toHaveAccessibleName("Chargement de l’audio");
    expect(await screen.findByTestId(testId)).toHaveTextContent(text);
  });

  it("shows the compact player of a kept record, and reads it again when it is invalidated", async () => {
    const record = {
      id: "rec-1",
      raw_transcript: "Toux",
      created_at: new Date().toISOString(),
      audio_url: "/audio/rec-1.wav",
      duration_seconds: 65,
    };
    fake.on("GET", RECORD_PATH, { status: 200, body: record }, { status: 404, text: "supprimé" });
    const history = await renderAudio();
    const player = await screen.findByTestId("hist-player-compact");
    expect(screen.getByTestId("activity-audio")).toContainElement(player);
    expect(screen.getByTestId("hist-player-toggle")).toHaveAccessibleName("Écouter l’audio en cache");
    expect(player).toHaveTextContent("1:05");
    expect(screen.getByTestId("hist-audio-ttl")).toHaveTextContent("Audio supprimé dans 23 h");

    act(() => history.invalidateHistoryEntry("rec-1"));
    expect(await screen.findByTestId("activity-audio-deleted")).toBeInTheDocument();
    expect(fake.callsTo("GET", RECORD_PATH)).toHaveLength(2);
  });
});
