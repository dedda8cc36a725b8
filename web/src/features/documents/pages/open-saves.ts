// The save queues of the document pages, for the end of the application: a
// page's queue is held while the page is open and, once it is left, until
// what it was sending is saved or given up.
import type { DocumentSaveQueue, SaveQueueState } from "./save-queue";

const held = new Set<DocumentSaveQueue>();

const settled = (state: SaveQueueState) => state.stopped || (!state.waiting && state.sending === 0 && !state.unsaved);

/** Holds the queue of an open page; the answer releases it when the page goes (after sending what waits). */
export function holdSaveQueue(queue: DocumentSaveQueue): () => void {
  held.add(queue);
  return () => {
    void queue.flush();
    if (settled(queue.state())) {
      held.delete(queue);
      return;
    }
    const stop = queue.subscribe((state) => {
      if (!settled(state)) return;
      held.delete(queue);
      stop();
    });
  };
}

/**
 * Sends what every document page has waiting and waits for the saves, at
 * most `boundMs`. Answers whether every newest text is saved; what is not
 * stays in the pages' rescue copies for the next start.
 */
export async function settleOpenDocumentSaves(boundMs: number): Promise<boolean> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const bound = new Promise<boolean>((resolve) => {
    timer = setTimeout(() => resolve(false), boundMs);
  });
  const all = Promise.all([...held].map((queue) => queue.settle())).then((answers) => answers.every(Boolean));
  try {
    return await Promise.race([all, bound]);
  } finally {
    clearTimeout(timer);
  }
}
