// Learning the corrections a user makes by hand after a dictation went into
// another application: the inserted text is watched for two minutes through
// caret reads, and a retyped word that fixes how it was heard is recorded as
// a correction still being learned (the backend confirms it once it meets it
// again). A voice edit is a deliberate change of content and teaches
// nothing; the text it wrote is watched like any inserted text.
import { correctionsApi, vocabularyApi } from "@/features/dictionary";
import { isEffectiveEdit, type EditInput } from "@/features/dictation";
import { isDesktopApp, platformCapabilities } from "@/shared/session";
import { toast } from "@/shared/ui";
import { extractCorrectionPairs, fold, foldVocabulary, similarity, words, type CorrectionPair } from "./correction-pairs";
import { readCaretWindow } from "./native";

export const SPAN_MIN_SCORE = 0.35;
export const LEARN_POLL_MS = 300;
export const LEARN_DEBOUNCE_MS = 1_000;
export const LEARN_WATCH_MS = 120_000;
export const LEARN_CONTEXT_CHARS = 48;

export interface WindowRead {
  windowText: string;
  caretOffset: number;
}

export interface LearnerDeps {
  /** The text around the caret: `reach` characters each side, or the host's default window. */
  readWindow(reach?: number): Promise<WindowRead>;
  record(input: { wrongForm: string; correctForm: string; confirmed: false; source: "auto" }): Promise<{ id: string }>;
  remove(id: string): Promise<void>;
  vocabulary(): Promise<string[]>;
  notify(pair: CorrectionPair, undo: () => void): void;
  isDesktop(): boolean;
  now(): number;
}

interface Watch {
  span: string;
  contextBefore: string;
  contextAfter: string;
  pollTimer: ReturnType<typeof setTimeout> | null;
  debounceTimer: ReturnType<typeof setTimeout> | null;
  startedAt: number;
  lastSeen: string;
}

export interface Learner {
  watchInjectedText(text: string): void;
  learnFromAppliedEdits(edits: EditInput[]): void;
  stop(): void;
}

function bestWordRun(span: string, text: string): string | null {
  const spanWords = words(span);
  const n = spanWords.length;
  if (n === 0) return null;
  const wanted = spanWords.map(fold).join(" ");
  const found = [...text.matchAll(/[\p{L}\p{N}]+(?:['’-][\p{L}\p{N}]+)*/gu)];
  let best: { score: number; start: number; end: number } | null = null;
  for (const length of [n, n - 1, n + 1, n + 2]) {
    if (length < 1) continue;
    for (let start = 0; start + length <= found.length; start += 1) {
      const run = found.slice(start, start + length);
      const score = similarity(wanted, run.map((match) => fold(match[0])).join(" "));
      if (!best || score > best.score) {
        const last = run[run.length - 1]!;
        best = { score, start: run[0]!.index!, end: last.index! + last[0].length };
      }
    }
  }
  return best && best.score >= SPAN_MIN_SCORE ? text.slice(best.start, best.end) : null;
}

/** How far a span retyped in place can reach on either side of its first character. */
const spanReach = (span: string) => Math.ceil(1.6 * span.length) + 16;

/**
 * The characters each side of the caret that a poll reads: the span as far
 * as a retyping reaches, with its contexts, wherever in it the caret stands.
 * A long field is not read whole every poll.
 */
export const watchReadReach = (span: string) => spanReach(span) + 2 * LEARN_CONTEXT_CHARS;

/** Where the watched span stands now, or null when it cannot be told apart from other text. */
export function locateWatchedSpan(watch: Pick<Watch, "span" | "contextBefore" | "contextAfter">, window: string): string | null {
  const { span, contextBefore, contextAfter } = watch;
  const reach = spanReach(span);
  const before = contextBefore === "" ? -1 : window.indexOf(contextBefore);
  if (before >= 0) {
    const from = before + contextBefore.length;
    const after = contextAfter === "" ? -1 : window.indexOf(contextAfter, from);
    if (after >= 0) return window.slice(from, after);
    const piece = window.slice(from, from + reach);
    return bestWordRun(span, piece) ?? piece.slice(0, span.length);
  }
  const after = contextAfter === "" ? -1 : window.indexOf(contextAfter);
  if (after >= 0) return bestWordRun(span, window.slice(Math.max(0, after - reach), after));
  // Without either context the span must have been the whole text read; any
  // other text is somewhere else, and is never compared with the span.
  if (contextBefore !== "" || contextAfter !== "") return null;
  if (window.includes(span)) return span;
  return window.length <= reach ? bestWordRun(span, window) : null;
}

export function createLearner(deps: LearnerDeps): Learner {
  let watch: Watch | null = null;
  let generation = 0;
  const memory = new Map<string, { pair: CorrectionPair; id?: string }>();

  function stopWatch(): void {
    if (!watch) return;
    if (watch.pollTimer) clearTimeout(watch.pollTimer);
    if (watch.debounceTimer) clearTimeout(watch.debounceTimer);
    watch = null;
  }

  async function read(current: Watch): Promise<string | null> {
    try {
      const answer = await deps.readWindow(watchReadReach(current.span));
      if (watch !== current) return null;
      // Another field, or this one rewritten: without the text around the span, nothing is watched.
      return locateWatchedSpan(current, answer.windowText);
    } catch {
      return null;
    }
  }

  async function recordPair(pair: CorrectionPair): Promise<void> {
    const key = fold(pair.wrongForm);
    const previous = memory.get(key);
    if (previous) {
      const before = fold(previous.pair.correctForm);
      const next = fold(pair.correctForm);
      if (before === next || !(before !== "" && next.length > before.length && next.startsWith(before))) return;
    }
    const entry: { pair: CorrectionPair; id?: string } = { pair };
    memory.set(key, entry);
    try {
      const created = await deps.record({ wrongForm: pair.wrongForm, correctForm: pair.correctForm, confirmed: false, source: "auto" });
      entry.id = created.id;
      if (previous?.id && previous.id !== created.id) await deps.remove(previous.id).catch(() => undefined);
      deps.notify(pair, () => {
        if (memory.get(key) === entry) memory.delete(key);
        void deps.remove(created.id).catch(() => undefined);
      });
    } catch {
      if (previous) memory.set(key, previous);
      else memory.delete(key);
    }
  }

  async function learnFrom(current: Watch, located: string): Promise<void> {
    let vocabulary: ReadonlySet<string>;
    try {
      vocabulary = foldVocabulary(await deps.vocabulary());
    } catch {
      // Without the vocabulary a pair could overwrite one of its terms.
      return;
    }
    for (const pair of extractCorrectionPairs(current.span, located, vocabulary)) {
      if (watch !== current) return;
      await recordPair(pair);
    }
  }

  function schedulePoll(current: Watch): void {
    current.pollTimer = setTimeout(() => void poll(current), LEARN_POLL_MS);
  }

  async function debounceEnd(current: Watch): Promise<void> {
    current.debounceTimer = null;
    const located = await read(current);
    if (watch !== current) return;
    if (located === null) return stopWatch();
    if (located !== current.lastSeen) {
      current.lastSeen = located;
      current.debounceTimer = setTimeout(() => void debounceEnd(current), LEARN_DEBOUNCE_MS);
      return;
    }
    if (located === current.span) return;
    await learnFrom(current, located);
  }

  async function poll(current: Watch): Promise<void> {
    current.pollTimer = null;
    if (watch !== current) return;
    if (deps.now() - current.startedAt >= LEARN_WATCH_MS) return stopWatch();
    const located = await read(current);
    if (watch !== current) return;
    if (located === null) return stopWatch();
    if (located !== current.lastSeen) {
      current.lastSeen = located;
      if (current.debounceTimer) clearTimeout(current.debounceTimer);
      current.debounceTimer = located !== current.span ? setTimeout(() => void debounceEnd(current), LEARN_DEBOUNCE_MS) : null;
    }
    if (watch === current) schedulePoll(current);
  }

  async function startWatch(span: string, asked: number): Promise<void> {
    let answer: WindowRead;
    try {
      answer = await deps.readWindow();
    } catch {
      return;
    }
    if (asked !== generation) return;
    const text = answer.windowText;
    const caret = Math.min(Math.max(answer.caretOffset, 0), text.length);
    const atCaret = caret >= span.length && text.slice(caret - span.length, caret) === span ? caret - span.length : -1;
    const at = atCaret >= 0 ? atCaret : text.lastIndexOf(span);
    // A span that is not in the text read was not written where the focus is.
    if (at < 0) return;
    stopWatch();
    const current: Watch = {
      span,
      contextBefore: text.slice(Math.max(0, at - LEARN_CONTEXT_CHARS), at),
      contextAfter: text.slice(at + span.length, at + span.length + LEARN_CONTEXT_CHARS),
      pollTimer: null,
      debounceTimer: null,
      startedAt: deps.now(),
      lastSeen: span,
    };
    watch = current;
    schedulePoll(current);
  }

  return {
    watchInjectedText(text) {
      const span = text.trim();
      if (span === "" || !deps.isDesktop()) return;
      generation += 1;
      stopWatch();
      void startWatch(span, generation);
    },
    learnFromAppliedEdits(edits) {
      if (!deps.isDesktop() || edits.length === 0) return;
      generation += 1;
      stopWatch();
      const last = [...edits].reverse().find((edit) => isEffectiveEdit(edit) && edit.newText.trim().length >= 4);
      if (last) void startWatch(last.newText.trim(), generation);
    },
    stop() {
      generation += 1;
      stopWatch();
    },
  };
}

let pageLearner: Learner | null = null;

/** The main window's learner on the host's caret reads and the backend's dictionary. */
export function getLearner(): Learner {
  pageLearner ??= createLearner({
    async readWindow(reach) {
      const read = await readCaretWindow(reach, reach);
      return { windowText: read.windowText ?? "", caretOffset: read.caretOffset ?? 0 };
    },
    record: (input) => correctionsApi.create(input),
    remove: (id) => correctionsApi.delete(id),
    vocabulary: async () => (await vocabularyApi.list()).map((term) => term.term),
    notify(pair, undo) {
      toast({
        title: "Dictionnaire",
        description: `« ${pair.wrongForm} » → « ${pair.correctForm} »`,
        action: { label: "Annuler", onClick: undo },
      });
    },
    isDesktop: () => isDesktopApp() && platformCapabilities.caretInjection,
    now: Date.now,
  });
  return pageLearner;
}

export const watchInjectedText = (text: string) => getLearner().watchInjectedText(text);
export const learnFromAppliedEdits = (edits: EditInput[]) => getLearner().learnFromAppliedEdits(edits);
