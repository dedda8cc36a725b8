// The open document's save queue. It owns where the newest text is: waiting
// for the quiet time after the last edit, on its way, saved, or failed and
// due for another try. Every edit restarts the quiet time, and the save that
// follows takes what changed and the rest from the editor. A failed save is
// tried again with a growing delay until one succeeds or a newer one takes
// its place. Saves on their way are remembered by their HTML, so that the
// echo of one coming back through the shared list is not applied again.
import { AUTOSAVE_DELAY_MS, type DocumentPatch, type DocumentRecord } from "../model";
import { htmlToPlainText } from "../text";

/** Delays before the next try of a failed save; the last one repeats. */
export const SAVE_RETRY_DELAYS_MS = [1_000, 2_000, 4_000, 8_000, 15_000, 30_000] as const;

export interface AutosaveChange {
  htmlContent?: string;
  textContent?: string;
  title?: string;
}

export interface AutosaveSource {
  /** The editor's body, or null before the editor exists. */
  editorBody(): { html: string; text: string } | null;
  /** The body of the record as it was loaded or last saved. */
  recordHtml(): string;
  /** The title a body change carries, or undefined to keep the stored one. */
  title(): string | undefined;
}

/** A copy of what is being sent, kept on this computer until it is saved. */
export interface SaveRescue {
  keep(patch: DocumentPatch): void;
  forget(): void;
}

/** Whether the failed save is tried again, or the document cannot take saves any more (deleted elsewhere). */
export type FailureVerdict = "retry" | "stop";

export interface SaveQueueOptions {
  documentId: string;
  source: AutosaveSource;
  save(id: string, patch: DocumentPatch): Promise<DocumentRecord>;
  onSaved(record: DocumentRecord): void;
  onFailed(error: unknown): FailureVerdict;
  rescue?: SaveRescue;
  delayMs?: number;
  retryDelaysMs?: readonly number[];
}

export interface SaveQueueState {
  /** Edits (or a failed save) wait to be sent. */
  waiting: boolean;
  /** Saves on their way. */
  sending: number;
  /** The newest text failed to save and is only on this screen (and in the rescue copy). */
  unsaved: boolean;
  /** Saves were given up: the document is gone. */
  stopped: boolean;
}

export interface DocumentSaveQueue {
  /** Restarts the quiet time; the changes of calls within it are saved together. */
  schedule(change?: AutosaveChange): void;
  /** Sends what is waiting now; nothing when nothing waits. */
  flush(): Promise<void> | null;
  /** Sends what waits and waits for every save on its way; answers whether the newest text is saved. */
  settle(): Promise<boolean>;
  hasPending(): boolean;
  /** Whether the HTML is that of a save on its way; if so that save is forgotten (its echo came back). */
  takeEcho(html: string): boolean;
  inFlightHtml(): string[];
  state(): SaveQueueState;
  subscribe(listener: (state: SaveQueueState) => void): () => void;
}

interface Save {
  seq: number;
  html: string;
  done: Promise<void>;
}

export function createDocumentSaveQueue(options: SaveQueueOptions): DocumentSaveQueue {
  const delayMs = options.delayMs ?? AUTOSAVE_DELAY_MS;
  const retryDelays = options.retryDelaysMs ?? SAVE_RETRY_DELAYS_MS;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: AutosaveChange | null = null;
  const inFlight: Save[] = [];
  /** The number of the last save sent, and of the last one that carried a title. */
  let issued = 0;
  let titleSeq = 0;
  let failures = 0;
  let unsaved = false;
  let stopped = false;
  const listeners = new Set<(state: SaveQueueState) => void>();

  const state = (): SaveQueueState => ({ waiting: waiting !== null, sending: inFlight.length, unsaved, stopped });
  const notify = () => {
    const now = state();
    for (const listener of listeners) listener(now);
  };

  const forget = (save: Save) => {
    const index = inFlight.indexOf(save);
    if (index >= 0) inFlight.splice(index, 1);
  };

  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  /** Puts a failed change back under the newer edits and tries it again after the back-off. */
  function requeue(change: AutosaveChange) {
    const hadNewer = waiting !== null;
    waiting = { ...change, ...waiting };
    if (hadNewer) return;
    const delay = retryDelays[Math.min(failures - 1, retryDelays.length - 1)] ?? delayMs;
    clearTimer();
    timer = setTimeout(() => void flush(), delay);
  }

  function flush(): Promise<void> | null {
    clearTimer();
    const change = waiting;
    if (!change || stopped) return null;
    waiting = null;
    const { source } = options;
    const body = source.editorBody();
    const html = change.htmlContent ?? body?.html ?? source.recordHtml();
    const text = change.textContent ?? body?.text ?? htmlToPlainText(html);
    const title = change.title ?? source.title();
    const seq = ++issued;
    if (title !== undefined) titleSeq = seq;
    const sent: AutosaveChange = { htmlContent: html, textContent: text, ...(title !== undefined ? { title } : {}) };
    const patch: DocumentPatch = sent;
    options.rescue?.keep(patch);
    const done = options.save(options.documentId, patch).then(
      (saved) => {
        forget(save);
        if (seq === issued) {
          failures = 0;
          unsaved = false;
          if (waiting === null) options.rescue?.forget();
        }
        options.onSaved(saved);
        notify();
      },
      (error: unknown) => {
        forget(save);
        if (options.onFailed(error) === "stop") {
          stopped = true;
          waiting = null;
          clearTimer();
          options.rescue?.forget();
          notify();
          return;
        }
        if (seq === issued) {
          failures += 1;
          unsaved = true;
          requeue(sent);
        } else if (title !== undefined && titleSeq === seq) {
          // A newer save carries the body but not this title.
          requeue({ title });
        }
        notify();
      },
    );
    const save: Save = { seq, html, done };
    inFlight.push(save);
    notify();
    return done;
  }

  return {
    schedule(change = {}) {
      if (stopped) return;
      waiting = { ...waiting, ...change };
      clearTimer();
      timer = setTimeout(() => void flush(), delayMs);
      notify();
    },
    flush,
    async settle() {
      void flush();
      while (inFlight.length > 0) await Promise.allSettled(inFlight.map((save) => save.done));
      return !unsaved && waiting === null && !stopped;
    },
    hasPending: () => waiting !== null,
    takeEcho(html) {
      const save = inFlight.find((candidate) => candidate.html === html);
      if (!save) return false;
      forget(save);
      return true;
    },
    inFlightHtml: () => inFlight.map((save) => save.html),
    state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
