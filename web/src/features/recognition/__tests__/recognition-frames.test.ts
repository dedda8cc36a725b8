// Reading the server's frames: which handler each one reaches and with which
// fields, defaults applied. The payload is the `data` object when there is
// one; presence frames are read at the top level.
import { afterEach, describe, expect, it, vi } from "vitest";
import { handleFrame, type RecognitionFrameHandlers } from "../recognition-frames";
import { RECOGNITION_TEXTS as T } from "../texts";

afterEach(() => vi.restoreAllMocks());

function record(data: unknown) {
  const calls: Array<[string, ...unknown[]]> = [];
  const handlers = new Proxy({} as RecognitionFrameHandlers, {
    get:
      (_, name: string) =>
      (...args: unknown[]) =>
        calls.push([name, ...args]),
  });
  handleFrame(typeof data === "string" ? data : JSON.stringify(data), handlers);
  return calls;
}

describe("server frames", () => {
  it.each([
    { frame: { type: "recording_started", data: { session_id: "s1" } }, calls: [["recordingStarted", "s1"]] },
    { frame: { type: "recording_started", data: { session_id: 7 } }, calls: [["recordingStarted", null]] },
    { frame: { type: "recording_resumed", last_sequence_number: 4 }, calls: [["recordingResumed", 4]] },
    { frame: { type: "recording_resumed", data: { last_sequence_number: "4" } }, calls: [["recordingResumed", 0]] },
    { frame: { type: "audio_received", data: { sequence_number: 12 } }, calls: [["audioReceived", 12]] },
    { frame: { type: "audio_received", data: { sequence_number: "12" } }, calls: [] },
    { frame: { type: "audio_received", data: { sequence_number: true } }, calls: [] },
    { frame: { type: "audio_received", data: { sequence_number: null } }, calls: [] },
    { frame: { type: "audio_received", data: { sequence_number: "n/a" } }, calls: [] },
    {
      frame: { type: "transcription_progress", data: { raw_partial_text: "bonjour" } },
      calls: [["transcriptionActive"], ["partialText", "bonjour"]],
    },
    { frame: { type: "transcription_progress", data: { partial_text: "" } }, calls: [["transcriptionActive"]] },
    {
      frame: { type: "transcription_completed", data: { full_text: "brut", dictation_record_id: "" } },
      calls: [["transcriptionCompleted", "brut", null]],
    },
    {
      frame: { type: "transcription_failed", data: { dictation_record_id: "r1" } },
      calls: [["transcriptionFailed", { recordId: "r1", partialText: "", errorMessage: "" }]],
    },
    { frame: { type: "error", code: "X" }, calls: [["serverError", "X", ""]] },
    {
      frame: { type: "peer_state", roles: ["phone", 3], devices: "phone", data: { roles: ["ignored"] } },
      calls: [["peerPresence", { type: "peer_state", roles: ["phone"] }]],
    },
    { frame: { type: "peer_connected", device: "d1" }, calls: [["peerPresence", { type: "peer_connected", role: "", device: "d1" }]] },
    { frame: { type: "peer_event", from_role: "phone", payload: [1] }, calls: [["peerEvent", { fromRole: "phone", payload: {} }]] },
    {
      frame: { type: "session_superseded", data: { role: "desktop", device_instance: "i2" } },
      calls: [["sessionSuperseded", { role: "desktop", reason: T.superseded, deviceInstance: "i2" }]],
    },
    { frame: { type: "something_new" }, calls: [] },
  ])("$frame.type $frame", ({ frame, calls }) => {
    expect(record(frame)).toEqual(calls);
  });

  it("drops what is not a JSON object, and a frame whose handling throws, with a log line", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    expect(record("pas du json")).toEqual([]);
    expect(record([1, 2])).toEqual([]);
    const throwing = {
      recordingStopped: () => {
        throw new Error("boum");
      },
    } as unknown as RecognitionFrameHandlers;
    expect(() => handleFrame(JSON.stringify({ type: "recording_stopped" }), throwing)).not.toThrow();
    expect(warn).toHaveBeenCalledTimes(3);
    expect(warn.mock.calls.every(([message]) => message === "WS: message illisible")).toBe(true);
  });
});
