import { createSerialQueue } from "./serial-queue";

// The one queue of the page on which every quarantine and restore runs: two
// moves of the same data must never interleave. A failed task never blocks
// the ones behind it; its caller receives the failure.
const sessionQueue = createSerialQueue();

export function runSessionTask<T>(task: () => Promise<T> | T): Promise<T> {
  return sessionQueue.run(task);
}

export function sessionTasksSettled(): Promise<void> {
  return sessionQueue.settled();
}
