import assert from "node:assert/strict";
import { once } from "node:events";
import { describe, it } from "node:test";
import { WebSocket } from "ws";
import { wavFile } from "../src/recognition/wav.ts";
import { useBackend } from "./helpers.ts";

/** A socket that queues what it receives, so a test can wait for one frame type. */
class Peer {
  readonly frames: any[] = [];
  private waiters: Array<() => void> = [];
  closeCode: number | null = null;

  constructor(readonly ws: WebSocket) {
    ws.on("message", (data) => {
      this.frames.push(JSON.parse(data.toString()));
      for (const wake of this.waiters.splice(0)) wake();
    });
    ws.on("close", (code) => {
      this.closeCode = code;
      for (const wake of this.waiters.splice(0)) wake();
    });
  }

  static async open(url: string): Promise<Peer> {
    const peer = new Peer(new WebSocket(url));
    await once(peer.ws, "open");
    await peer.next("connection_established");
    return peer;
  }

  send(frame: unknown): void {
    this.ws.send(JSON.stringify(frame));
  }

  /** Takes (removes) the first frame of this type, waiting for it. */
  async next(type: string): Promise<any> {
    for (;;) {
      const index = this.frames.findIndex((frame) => frame.type === type);
      if (index >= 0) return this.frames.splice(index, 1)[0];
      if (this.closeCode !== null) throw new Error(`closed (${this.closeCode}) before ${type}`);
      await new Promise<void>((resolve) => this.waiters.push(resolve));
    }
  }

  async closed(): Promise<number> {
    while (this.closeCode === null) await new Promise<void>((resolve) => this.waiters.push(resolve));
    return this.closeCode;
  }
}

const chunk = (samples: number) => wavFile(Buffer.alloc(samples * 2, 1)).toString("base64");
const audio = (session: string, seq: number, samples = 4096) => ({
  type: "send_audio",
  session_id: session,
  sequence_number: seq,
  timestamp_ms: Date.now(),
  audio_data: chunk(samples),
});

describe("recognition WebSocket", () => {
  const client = useBackend();
  const wsUrl = (query: string) => `${client.backend().url.replace(/^http/, "ws")}/ws/voice-recognition?${query}`;
  const anonymous = async () => (await client.call("POST", "/auth/sessions/anonymous", { body: {} })).body.anon_id as string;
  const recording = async (id: string) => (await client.call("GET", `/__dev/recordings/${id}`)).body;

  it("accepts a valid token or a known anonymous session, and refuses anything else", async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    const expired = (await client.mintTokens({ userId: user.id, expiresInSeconds: -60 })).access_token;
    const anonId = await anonymous();
    const cases: Array<[string, boolean]> = [
      [`device=desktop&device_instance=a&token=${access_token}`, true],
      [`device=web&device_instance=b&anon_session_id=${anonId}`, true],
      [`device=web&token=${expired}`, false],
      [`device=web&token=${access_token}x`, false],
      ["device=web&anon_session_id=inconnu", false],
      ["device=web", false],
    ];
    for (const [query, accepted] of cases) {
      const ws = new WebSocket(wsUrl(query));
      const outcome = await Promise.race([
        once(ws, "open").then(() => "open"),
        once(ws, "unexpected-response").then(([, response]: any) => `http ${response.statusCode}`),
      ]);
      assert.equal(outcome, accepted ? "open" : "http 401", query);
      ws.terminate();
    }
  });

  it("keeps every chunk once, acknowledges cumulatively, resumes, stops twice and transcribes elsewhere", async () => {
    const anonId = await anonymous();
    const query = `device=desktop&device_instance=i1&anon_session_id=${anonId}`;
    const first = await Peer.open(wsUrl(query));
    first.send({ type: "start_recording", data: { format: "wav", sample_rate: 16000, channels: 1, bit_depth: 16 } });
    const session = (await first.next("recording_started")).data.session_id as string;

    first.send(audio(session, 1));
    assert.equal((await first.next("audio_received")).data.sequence_number, 1);
    first.send(audio(session, 3)); // 2 is missing: the acknowledgement stays at 1
    assert.equal((await first.next("audio_received")).data.sequence_number, 1);
    first.send(audio(session, 2));
    assert.equal((await first.next("audio_received")).data.sequence_number, 3);
    first.send({ ...audio(session, 4), audio_data: Buffer.from("pas du wav").toString("base64") });
    assert.equal((await first.next("error")).data.code, "INVALID_AUDIO");
    first.ws.terminate();

    const second = await Peer.open(wsUrl(query));
    second.send({ type: "resume_recording", session_id: session });
    assert.equal((await second.next("recording_resumed")).data.last_sequence_number, 3);
    second.send(audio(session, 3)); // a resend after a lost acknowledgement
    second.send({ ...audio(session, 4, 1000), timestamp_ms: 1_700_000_000_123 });
    await second.next("audio_received");
    assert.equal((await second.next("audio_received")).data.sequence_number, 4);
    second.send({ type: "stop_recording", data: { session_id: session } });
    await second.next("recording_stopped");
    second.send({ type: "stop_recording", data: { session_id: session } });
    assert.equal((await second.next("recording_stopped")).data.chunks_received, 4);
    second.send({ type: "resume_recording", session_id: session });
    assert.equal((await second.next("error")).data.code, "SESSION_CANNOT_RESUME");

    await client.call("POST", "/__dev/recognition/transcripts", { body: { text: "Patient vu ce matin pour une toux." } });
    const third = await Peer.open(wsUrl(query));
    third.send({ type: "start_transcription", recording_session_id: session, model: "whisper-large-v3-turbo", mode: "voice_dictation" });
    await third.next("transcription_started");
    assert.equal((await third.next("transcription_progress")).data.partial_text, "Patient vu ce matin");
    const done = (await third.next("transcription_completed")).data;
    assert.equal(done.processed_text, "Patient vu ce matin pour une toux.");
    assert.match(done.dictation_record_id, /^rec_/);

    const held = await recording(session);
    assert.deepEqual(held.sequence_numbers, [1, 3, 2, 3, 4]);
    assert.equal(held.duplicates, 1);
    assert.equal(held.total_samples, 3 * 4096 + 1000);
    assert.equal(held.transcript, "Patient vu ce matin pour une toux.");
    // The end of the recording as the latency benchmark reads it: the last
    // chunk's own send time, then the backend's answers in their order.
    assert.equal(held.timeline.last_chunk_sent_at, 1_700_000_000_123);
    const answers = [held.timeline.last_chunk_acked_at, held.timeline.stop_received_at, held.timeline.transcript_sent_at];
    assert.ok(
      answers.every((at, i) => typeof at === "number" && (i === 0 || at >= answers[i - 1])),
      JSON.stringify(held.timeline),
    );

    // Another account can neither resume nor transcribe it.
    const stranger = await Peer.open(wsUrl(`device=web&anon_session_id=${await anonymous()}`));
    stranger.send({ type: "resume_recording", session_id: session });
    assert.equal((await stranger.next("error")).data.code, "SESSION_ACCESS_DENIED");
    stranger.send({ type: "start_transcription", recording_session_id: session, mode: "voice_dictation" });
    assert.equal((await stranger.next("error")).data.code, "SESSION_ACCESS_DENIED");
    for (const peer of [third, stranger]) peer.ws.close();
  });

  it("answers the faults a test arms", async () => {
    const query = `device=web&anon_session_id=${await anonymous()}`;
    const peer = await Peer.open(wsUrl(query));
    peer.send({ type: "start_recording", data: {} });
    const session = (await peer.next("recording_started")).data.session_id;

    await client.call("POST", "/__dev/recognition/faults", { body: { action: "withhold-acks", count: 1 } });
    peer.send(audio(session, 1));
    peer.send(audio(session, 2));
    assert.equal((await peer.next("audio_received")).data.sequence_number, 2);
    assert.equal(peer.frames.filter((frame) => frame.type === "audio_received").length, 0);

    await client.call("POST", "/__dev/recognition/faults", { body: { action: "resume-error", code: "SESSION_NOT_FOUND" } });
    peer.send({ type: "resume_recording", session_id: session });
    assert.equal((await peer.next("error")).data.code, "SESSION_NOT_FOUND");
    peer.send({ type: "resume_recording", session_id: session });
    await peer.next("recording_resumed");

    await client.call("POST", "/__dev/recognition/faults", { body: { action: "drop", afterChunks: 2 } });
    peer.send(audio(session, 3));
    await peer.next("audio_received");
    peer.send(audio(session, 4));
    assert.equal(await peer.closed(), 1006);
    assert.deepEqual((await recording(session)).sequence_numbers, [1, 2, 3, 4]);

    const again = await Peer.open(wsUrl(query));
    await client.call("POST", "/__dev/recognition/faults", { body: { action: "omit-stopped" } });
    again.send({ type: "stop_recording", data: { session_id: session } });
    again.send({ type: "relay", kind: "ping" }); // alone in no room: nothing comes back
    again.send({ type: "stop_recording", data: { session_id: session } });
    await again.next("recording_stopped");
    assert.equal(again.frames.length, 0);

    await client.call("POST", "/__dev/recognition/faults", { body: { action: "delay-started", delayMs: 300 } });
    const other = await Peer.open(wsUrl(query));
    const asked = Date.now();
    other.send({ type: "start_recording", data: {} });
    await other.next("recording_started");
    assert.ok(Date.now() - asked >= 290, "the start answered after the delay");
    const cut = (await client.call("POST", "/__dev/recognition/faults", { body: { action: "drop" } })).body.cut;
    assert.equal(cut, 1);
    assert.equal(await other.closed(), 1006);
    again.ws.close();
  });

  it("holds as many opening handshakes as a test asks for, one of a client that gave up included, then opens at once", async () => {
    const query = `device=desktop&anon_session_id=${await anonymous()}`;
    await client.call("POST", "/__dev/recognition/faults", { body: { action: "delay-handshake", delayMs: 300, count: 2 } });
    const asked = Date.now();
    const held = await Peer.open(wsUrl(query));
    assert.ok(Date.now() - asked >= 290, "the handshake answered after the delay");
    held.ws.close();

    const gaveUp = new WebSocket(wsUrl(query));
    gaveUp.on("error", () => undefined);
    await new Promise((resolve) => setTimeout(resolve, 50));
    gaveUp.terminate();
    await new Promise((resolve) => setTimeout(resolve, 400));
    // The next one is not held any more.
    const next = Date.now();
    const plain = await Peer.open(wsUrl(query));
    assert.ok(Date.now() - next < 250, "the count of held handshakes ran out");
    plain.ws.close();
  });

  it("fails the next transcriptions a test asks for, keeps the recording, and counts every start", async () => {
    const peer = await Peer.open(wsUrl(`device=desktop&anon_session_id=${await anonymous()}`));
    peer.send({ type: "start_recording", data: {} });
    const session = (await peer.next("recording_started")).data.session_id;
    peer.send(audio(session, 1));
    await peer.next("audio_received");
    peer.send(audio(session, 2));
    await peer.next("audio_received");
    peer.send({ type: "stop_recording", data: { session_id: session } });
    await peer.next("recording_stopped");

    await client.call("POST", "/__dev/recognition/faults", { body: { action: "fail-transcription", count: 2 } });
    await client.call("POST", "/__dev/recognition/faults", { body: { action: "delay-transcription", delayMs: 300 } });
    const transcribe = () => peer.send({ type: "start_transcription", recording_session_id: session, mode: "ambient_transcription" });
    for (let attempt = 0; attempt < 2; attempt += 1) {
      transcribe();
      assert.match((await peer.next("transcription_failed")).data.error_message, /injectée/);
    }
    transcribe();
    // A stop asked after it is answered first: the transcription waits.
    peer.send({ type: "stop_recording", data: { session_id: session } });
    await peer.next("recording_stopped");
    assert.equal(peer.frames.filter((frame) => frame.type === "transcription_completed").length, 0);
    const done = (await peer.next("transcription_completed")).data;
    assert.match(done.full_text, /secondes d’audio/);

    const held = await recording(session);
    assert.equal(held.transcription_starts, 3);
    assert.equal(held.total_samples, 2 * 4096);
    assert.equal(typeof held.max_chunk_gap_ms, "number");
    const assembled = await fetch(`${client.backend().url}/__dev/recordings/${session}/audio`);
    assert.equal(assembled.headers.get("content-type"), "audio/wav");
    assert.equal((await assembled.arrayBuffer()).byteLength, 44 + 2 * 2 * 4096);
    const listed = (await client.call("GET", "/__dev/recordings")).body.find((entry: any) => entry.session_id === session);
    assert.equal(listed.transcription_starts, 3);
    assert.equal(listed.chunks, 2);
    peer.ws.close();
  });

  it("sends an armed error frame once the next recording holds enough audio, once, and still transcribes what it holds", async () => {
    const peer = await Peer.open(wsUrl(`device=desktop&anon_session_id=${await anonymous()}`));
    // 4096 samples at 16 kHz are 256 ms: the third chunk passes 600 ms.
    await client.call("POST", "/__dev/recognition/faults", { body: { action: "error-frame", afterAudioMs: 600, code: "ASR_FAILED" } });
    peer.send({ type: "start_recording", data: {} });
    const session = (await peer.next("recording_started")).data.session_id;
    for (const seq of [1, 2]) {
      peer.send(audio(session, seq));
      await peer.next("audio_received");
    }
    assert.equal(peer.frames.filter((frame) => frame.type === "error").length, 0, "not before its audio");
    peer.send(audio(session, 3));
    assert.equal((await peer.next("error")).data.code, "ASR_FAILED");
    peer.send({ type: "start_transcription", recording_session_id: session, mode: "voice_dictation" });
    assert.match((await peer.next("transcription_completed")).data.full_text, /secondes d’audio/);

    peer.send({ type: "start_recording", data: {} });
    const next = (await peer.next("recording_started")).data.session_id;
    for (const seq of [1, 2, 3]) {
      peer.send(audio(next, seq));
      await peer.next("audio_received");
    }
    assert.equal(peer.frames.filter((frame) => frame.type === "error").length, 0, "armed for one recording only");
    peer.ws.close();
  });

  it("joins an account's devices in one room with presence, relay and takeover", async () => {
    const user = await client.createUser();
    const { access_token } = await client.mintTokens({ userId: user.id });
    const room = (device: string, instance: string) =>
      wsUrl(`device=${device}&device_instance=${instance}&token=${access_token}&session=${user.professionalId}`);
    const desktop = await Peer.open(room("desktop", "d1"));
    assert.deepEqual(await desktop.next("peer_state"), { type: "peer_state", roles: [], devices: [] });
    const phone = await Peer.open(room("mobile", "m1"));
    assert.deepEqual(await phone.next("peer_state"), { type: "peer_state", roles: ["host"], devices: ["desktop"] });
    assert.deepEqual(await desktop.next("peer_connected"), { type: "peer_connected", role: "mobile", device: "mobile" });

    phone.send({ type: "relay", kind: "caret_request" });
    assert.deepEqual(await desktop.next("peer_event"), { type: "peer_event", from_role: "mobile", payload: { kind: "caret_request" } });

    // A stranger naming the same room lands in a room of its own.
    const stranger = await Peer.open(wsUrl(`device=web&anon_session_id=${await anonymous()}&session=${user.professionalId}`));
    assert.deepEqual((await stranger.next("peer_state")).roles, []);

    const secondDesktop = await Peer.open(room("desktop", "d2"));
    const superseded = await desktop.next("session_superseded");
    assert.equal(superseded.data.device_instance, "d2");
    assert.equal(await desktop.closed(), 4001);
    assert.deepEqual((await secondDesktop.next("peer_state")).devices, ["mobile"]);
    await phone.next("peer_connected");
    secondDesktop.ws.close();
    assert.deepEqual(await phone.next("peer_disconnected"), { type: "peer_disconnected", role: "host", device: "desktop" });
    for (const peer of [phone, stranger]) peer.ws.close();
  });
});
