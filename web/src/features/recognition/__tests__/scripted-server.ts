// A recognition server in memory for the client's timing rules: sockets open
// on the next microtask unless told otherwise, every frame the client sends is
// recorded, and the test answers (or stays silent) as a real server would.
import type { RecognitionEnvironment, RecognitionSocket } from "../recognition-client";

export class ScriptedSocket implements RecognitionSocket {
  readyState = 0;
  onopen: RecognitionSocket["onopen"] = null;
  onclose: RecognitionSocket["onclose"] = null;
  onerror: RecognitionSocket["onerror"] = null;
  onmessage: RecognitionSocket["onmessage"] = null;
  readonly sent: Array<Record<string, unknown>> = [];

  constructor(
    readonly url: string,
    private readonly server: ScriptedServer,
  ) {}

  send(data: string): void {
    if (this.readyState !== 1) throw new Error("socket not open");
    const frame = JSON.parse(data);
    this.sent.push(frame);
    this.server.frames.push(frame);
    this.server.onFrame?.(frame, this);
  }

  close(): void {
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.onclose?.({ code: 1000 });
  }

  open(): void {
    this.readyState = 1;
    this.onopen?.({});
  }

  /** The server side answers one frame. */
  reply(frame: Record<string, unknown>): void {
    this.onmessage?.({ data: JSON.stringify(frame) });
  }

  /** Answers after the current call returns, as a frame from the network would. */
  replyLater(frame: Record<string, unknown>): void {
    queueMicrotask(() => {
      if (this.readyState === 1) this.reply(frame);
    });
  }

  /** The link dies without a closing handshake. */
  drop(code = 1006): void {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

export class ScriptedServer {
  readonly sockets: ScriptedSocket[] = [];
  readonly frames: Array<Record<string, unknown>> = [];
  /** When false, new sockets never open (an unreachable server). */
  accepting = true;
  onFrame?: (frame: Record<string, unknown>, socket: ScriptedSocket) => void;

  get current(): ScriptedSocket {
    return this.sockets[this.sockets.length - 1]!;
  }

  framesOfType(type: string): Array<Record<string, unknown>> {
    return this.frames.filter((frame) => frame.type === type);
  }

  environment(): RecognitionEnvironment {
    return {
      socketUrl: () => "ws://scripted/ws/voice-recognition",
      credentials: () => ({ accessToken: "jeton", anonId: null }),
      ensureAnonymousSession: async () => null,
      renewAnonymousSession: async () => false,
      createSocket: (url) => {
        const socket = new ScriptedSocket(url, this);
        this.sockets.push(socket);
        queueMicrotask(() => {
          if (this.accepting) socket.open();
          else socket.drop();
        });
        return socket;
      },
    };
  }

  /** Answers like a healthy server: start, acknowledgements, resume, stop. */
  static healthy(): ScriptedServer {
    const server = new ScriptedServer();
    let sessions = 0;
    server.onFrame = (frame, socket) => {
      if (frame.type === "start_recording") socket.replyLater({ type: "recording_started", data: { session_id: `s${++sessions}` } });
      if (frame.type === "send_audio") socket.replyLater({ type: "audio_received", data: { sequence_number: frame.sequence_number } });
      if (frame.type === "resume_recording") socket.replyLater({ type: "recording_resumed", data: { last_sequence_number: 0 } });
      if (frame.type === "stop_recording") socket.replyLater({ type: "recording_stopped", data: {} });
    };
    return server;
  }
}

/** A tiny stand-in for one WAV chunk; the client only counts its bytes. */
export const chunkOf = (bytes: number) => new ArrayBuffer(bytes);
