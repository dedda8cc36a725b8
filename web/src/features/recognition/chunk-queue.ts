// The audio of one recording that the server has not acknowledged yet. A
// chunk stays here until a cumulative acknowledgement covers it, so that after
// a reconnect exactly what the server may have missed goes out again, under
// its old number. The queue is bounded by bytes, not by count, and holds the
// raw bytes only: encoding happens at each send.

export const MAX_UNACKED_AUDIO_BYTES = 24 * 1024 * 1024;
export const ACK_STALL_MS = 8_000;
export const DRAIN_TIMEOUT_MS = 10_000;
const DRAIN_STEP_MS = 500;

export interface UnackedChunk {
  readonly seq: number;
  readonly wav: ArrayBuffer;
  /** Time of the last send; absent while not sent on the current socket. */
  sentAt?: number;
}

/** "capped" is the first refusal of a recording; every later chunk of it is "dropped". */
export type ChunkAdmission = "queued" | "capped" | "dropped";

export class UnackedChunkQueue {
  private chunks: UnackedChunk[] = [];
  private bytes = 0;
  private nextSeq = 1;
  /** Highest number sent on the current socket; 0 makes the next send start from the oldest chunk. */
  private lastSentSeq = 0;
  private maxSentSeq = 0;
  private sentChunks = 0;
  private droppedChunks = 0;
  private capped = false;
  private lastAckAt = 0;
  private drainWaiters: Array<() => void> = [];

  constructor(private readonly maxBytes: number = MAX_UNACKED_AUDIO_BYTES) {}

  get length(): number {
    return this.chunks.length;
  }
  get byteLength(): number {
    return this.bytes;
  }
  /** Distinct chunks sent at least once in this recording. */
  get sentCount(): number {
    return this.sentChunks;
  }
  get droppedCount(): number {
    return this.droppedChunks;
  }
  get lastAcknowledgedAt(): number {
    return this.lastAckAt;
  }

  /** A new recording: numbering from 1, nothing sent, nothing refused; its start counts as an acknowledgement. */
  reset(): void {
    this.nextSeq = 1;
    this.sentChunks = 0;
    this.droppedChunks = 0;
    this.lastSentSeq = 0;
    this.maxSentSeq = 0;
    this.clear();
    this.capped = false;
    this.lastAckAt = Date.now();
  }

  restartNumbering(): void {
    this.nextSeq = 1;
  }

  admit(wav: ArrayBuffer): ChunkAdmission {
    if (this.capped || this.bytes + wav.byteLength > this.maxBytes) {
      this.droppedChunks += 1;
      if (this.capped) return "dropped";
      this.capped = true;
      return "capped";
    }
    this.chunks.push({ seq: this.nextSeq, wav });
    this.bytes += wav.byteLength;
    this.nextSeq += 1;
    return "queued";
  }

  /** Hands every chunk not yet sent on the current socket to `send`, oldest first. */
  sendPending(send: (chunk: UnackedChunk, now: number) => void): void {
    // A copy: whatever a send sets off may release chunks meanwhile.
    for (const chunk of [...this.chunks]) {
      if (chunk.seq <= this.lastSentSeq) continue;
      const now = Date.now();
      this.lastSentSeq = chunk.seq;
      chunk.sentAt = now;
      if (chunk.seq > this.maxSentSeq) {
        this.maxSentSeq = chunk.seq;
        this.sentChunks += 1;
      }
      send(chunk, now);
    }
  }

  /** Cumulative: releases every chunk numbered up to `upTo`. */
  acknowledge(upTo: number): void {
    this.lastAckAt = Date.now();
    // Nothing above what went out can have been received: a larger number
    // would release chunks the server never saw.
    const acked = Math.min(upTo, this.maxSentSeq);
    let drop = 0;
    while (drop < this.chunks.length && this.chunks[drop]!.seq <= acked) {
      this.bytes -= this.chunks[drop]!.wav.byteLength;
      drop += 1;
    }
    if (drop > 0) this.chunks.splice(0, drop);
    if (this.chunks.length === 0) this.wakeDrain();
  }

  /** A new socket: the next send starts again from the oldest chunk. */
  rewind(): void {
    this.lastSentSeq = 0;
  }

  /** The server's session is back: nothing queued counts as sent on the new socket. */
  markAllUnsent(): void {
    this.lastSentSeq = 0;
    for (const chunk of this.chunks) chunk.sentAt = undefined;
  }

  clear(): void {
    this.chunks = [];
    this.bytes = 0;
    this.wakeDrain();
  }

  /** Both the oldest chunk's send on this socket and the last acknowledgement are at least `ACK_STALL_MS` old. */
  stalled(now: number): boolean {
    const oldest = this.chunks[0];
    if (!oldest || oldest.sentAt === undefined) return false;
    return now - oldest.sentAt >= ACK_STALL_MS && now - this.lastAckAt >= ACK_STALL_MS;
  }

  /**
   * Waits, at most `DRAIN_TIMEOUT_MS`, until the server has acknowledged
   * everything; a reconnect in flight is waited for whole (its failure ends
   * the drain with that failure).
   */
  async drain(reconnectInFlight: () => Promise<void> | null): Promise<void> {
    const deadline = Date.now() + DRAIN_TIMEOUT_MS;
    while (this.chunks.length > 0) {
      const reconnect = reconnectInFlight();
      if (reconnect) {
        await reconnect;
        continue;
      }
      const remaining = deadline - Date.now();
      if (remaining <= 0) {
        console.warn(`[tolvek] ${this.chunks.length} frame(s) sans accusé serveur à l’arrêt`);
        return;
      }
      await new Promise<void>((resolve) => {
        const timer = setTimeout(done, Math.min(remaining, DRAIN_STEP_MS));
        function done() {
          clearTimeout(timer);
          resolve();
        }
        this.drainWaiters.push(done);
      });
    }
  }

  private wakeDrain(): void {
    for (const wake of this.drainWaiters.splice(0)) wake();
  }
}
