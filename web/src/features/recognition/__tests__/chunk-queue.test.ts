// The queue of unacknowledged audio on its own: what goes out again after a
// reconnect, what counts as sent, when the link counts as stalled, and how a
// stop waits for the last acknowledgements.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACK_STALL_MS, DRAIN_TIMEOUT_MS, UnackedChunkQueue } from "../chunk-queue";

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function queueOf(chunks: number, maxBytes = 1_000) {
  const queue = new UnackedChunkQueue(maxBytes);
  queue.reset();
  for (let i = 0; i < chunks; i++) queue.admit(new ArrayBuffer(10));
  return queue;
}

const sendAll = (queue: UnackedChunkQueue, onSend: (seq: number) => void = () => undefined) => {
  const sent: number[] = [];
  queue.sendPending((chunk) => {
    sent.push(chunk.seq);
    onSend(chunk.seq);
  });
  return sent;
};

describe("sending and resending", () => {
  it("sends each chunk once per socket, and after a resume only what the server lacks, under the old numbers", () => {
    const queue = queueOf(4);
    expect(sendAll(queue)).toEqual([1, 2, 3, 4]);
    expect(sendAll(queue)).toEqual([]);
    queue.acknowledge(2);
    queue.markAllUnsent();
    expect(sendAll(queue)).toEqual([3, 4]);
    // A resend is not new audio: a recording whose chunks only went out again still counts four.
    expect(queue.sentCount).toBe(4);
    expect(queue.byteLength).toBe(20);
  });

  it("neither skips nor repeats a chunk when an acknowledgement arrives during the sends", () => {
    const queue = queueOf(3);
    expect(sendAll(queue, (seq) => queue.acknowledge(seq))).toEqual([1, 2, 3]);
    expect(queue.length).toBe(0);
    expect(queue.byteLength).toBe(0);
  });

  it("counts the first refused chunk as the cap and every later one as dropped, even once room frees", () => {
    const queue = queueOf(0, 25);
    const admitted = [10, 10, 10, 10].map(() => queue.admit(new ArrayBuffer(10)));
    sendAll(queue);
    queue.acknowledge(2);
    admitted.push(queue.admit(new ArrayBuffer(10)));
    expect(admitted).toEqual(["queued", "queued", "capped", "dropped", "dropped"]);
    expect(queue.droppedCount).toBe(3);
    queue.reset();
    expect(queue.admit(new ArrayBuffer(10))).toBe("queued");
    expect(queue.droppedCount).toBe(0);
  });
});

describe("stall", () => {
  it.each([
    { case: "oldest send and last acknowledgement both old", sentAgo: ACK_STALL_MS, ackAgo: ACK_STALL_MS, stalled: true },
    { case: "recent acknowledgement", sentAgo: ACK_STALL_MS, ackAgo: ACK_STALL_MS - 1, stalled: false },
    { case: "recent send", sentAgo: ACK_STALL_MS - 1, ackAgo: ACK_STALL_MS, stalled: false },
    { case: "oldest chunk not sent on this socket", sentAgo: null, ackAgo: ACK_STALL_MS * 2, stalled: false },
  ])("$case → $stalled", ({ sentAgo, ackAgo, stalled }) => {
    const start = Date.now();
    const queue = queueOf(1);
    if (sentAgo !== null) {
      vi.setSystemTime(start + ackAgo - sentAgo);
      sendAll(queue);
    }
    expect(queue.stalled(start + ackAgo)).toBe(stalled);
  });
});

describe("drain", () => {
  it("ends as soon as the last chunk is acknowledged", async () => {
    const queue = queueOf(2);
    sendAll(queue);
    let drained = false;
    void queue.drain(() => null).then(() => (drained = true));
    await vi.advanceTimersByTimeAsync(100);
    queue.acknowledge(2);
    await vi.advanceTimersByTimeAsync(0);
    expect(drained).toBe(true);
  });

  it("waits for a reconnect in flight and ends with its failure", async () => {
    const queue = queueOf(1);
    sendAll(queue);
    const failure = new Error("reconnexion impossible");
    let reject!: (error: Error) => void;
    const reconnect = new Promise<void>((_, fail) => (reject = fail));
    const drained = queue.drain(() => reconnect).catch((error: Error) => error);
    await vi.advanceTimersByTimeAsync(DRAIN_TIMEOUT_MS * 2);
    reject(failure);
    expect(await drained).toBe(failure);
  });

  it("goes on after the deadline with the chunks still unacknowledged", async () => {
    const queue = queueOf(3);
    sendAll(queue);
    let drained = false;
    void queue.drain(() => null).then(() => (drained = true));
    await vi.advanceTimersByTimeAsync(DRAIN_TIMEOUT_MS - 1);
    expect(drained).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(drained).toBe(true);
    expect(queue.length).toBe(3);
    expect(console.warn).toHaveBeenCalledWith("[tolvek] 3 frame(s) sans accusé serveur à l’arrêt");
  });
});
