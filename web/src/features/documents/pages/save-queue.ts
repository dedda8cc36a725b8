// The document page's autosave: every edit restarts a quiet-time timer, and
// the save that follows takes what changed and the rest from the editor.
// Saves on their way are remembered by their HTML, so that the echo of one
// coming back through the shared list is not applied to the editor again.
import { AUTOSAVE_DELAY_MS, type DocumentPatch, type DocumentRecord } from "../model";
import { htmlToPlainText } from "../text";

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

export interface AutosaveOptions {
  documentId: string;
  source: AutosaveSource;
  save(id: string, patch: DocumentPatch): Promise<DocumentRecord>;
  onSaved(record: DocumentRecord): void;
  onFailed(error: unknown): void;
  delayMs?: number;
}

export interface DocumentAutosave {
  /** Restarts the quiet time; the changes of calls within it are saved together. */
  schedule(change?: AutosaveChange): void;
  /** Saves what is waiting now; nothing when nothing waits. */
  flush(): Promise<void> | null;
  hasPending(): boolean;
  /** Whether the HTML is that of a save on its way; if so that save is forgotten (its echo came back). */
  takeEcho(html: string): boolean;
  inFlightHtml(): string[];
}

export function createDocumentAutosave(options: AutosaveOptions): DocumentAutosave {
  const delayMs = options.delayMs ?? AUTOSAVE_DELAY_MS;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let waiting: AutosaveChange | null = null;
  const inFlight: Array<{ html: string }> = [];

  const forget = (save: { html: string }) => {
    const index = inFlight.indexOf(save);
    if (index >= 0) inFlight.splice(index, 1);
  };

  function flush(): Promise<void> | null {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const change = waiting;
    if (!change) return null;
    waiting = null;
    const { source } = options;
    const body = source.editorBody();
    const html = change.htmlContent ?? body?.html ?? source.recordHtml();
    const text = change.textContent ?? body?.text ?? htmlToPlainText(html);
    const title = change.title ?? source.title();
    const save = { html };
    inFlight.push(save);
    const patch: DocumentPatch = { htmlContent: html, textContent: text, ...(title !== undefined ? { title } : {}) };
    return options
      .save(options.documentId, patch)
      .then(options.onSaved, options.onFailed)
      .finally(() => forget(save));
  }

  return {
    schedule(change = {}) {
      waiting = { ...waiting, ...change };
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => void flush(), delayMs);
    },
    flush,
    hasPending: () => waiting !== null,
    takeEcho(html) {
      const save = inFlight.find((candidate) => candidate.html === html);
      if (!save) return false;
      forget(save);
      return true;
    },
    inFlightHtml: () => inFlight.map((save) => save.html),
  };
}
