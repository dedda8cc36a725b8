// Word-level diff of two texts, used to show a proposed edit and to learn the
// corrections a user retypes. A longest-common-subsequence table costs
// (m + 1) × (n + 1) cells, so past DIFF_TOKEN_LIMIT tokens the texts are first
// matched sentence by sentence and only the changed sentences are diffed by
// words; when even that is too large the diff answers the whole replacement.

export type DiffKind = "equal" | "added" | "removed";

export interface DiffOperation {
  kind: DiffKind;
  text: string;
}

export interface DiffWordsOptions {
  /** Two whitespace runs count as equal whatever they hold; "equal" keeps the old one. */
  looseWhitespace?: boolean;
}

export const DIFF_TOKEN_LIMIT = 400;

const WHITESPACE_RUN = /(\s+)/;
const SENTENCE_END = /[.!?;:]$/;
const isWhitespace = (token: string) => token.trim() === "";

/** The text cut at whitespace runs, the runs kept as tokens of their own. */
export function splitWordTokens(text: string): string[] {
  return text.split(WHITESPACE_RUN).filter((piece) => piece !== "");
}

type Equality = (a: string, b: string) => boolean;

function push(operations: DiffOperation[], kind: DiffKind, text: string): void {
  if (text === "") return;
  const last = operations[operations.length - 1];
  if (last && last.kind === kind) last.text += text;
  else operations.push({ kind, text });
}

function tableDiff(oldTokens: string[], newTokens: string[], same: Equality): DiffOperation[] {
  const m = oldTokens.length;
  const n = newTokens.length;
  const width = n + 1;
  const table = new Int32Array((m + 1) * width);
  for (let i = m - 1; i >= 0; i--) {
    for (let j = n - 1; j >= 0; j--) {
      table[i * width + j] = same(oldTokens[i]!, newTokens[j]!)
        ? table[(i + 1) * width + j + 1]! + 1
        : Math.max(table[(i + 1) * width + j]!, table[i * width + j + 1]!);
    }
  }
  const operations: DiffOperation[] = [];
  let i = 0;
  let j = 0;
  while (i < m && j < n) {
    if (same(oldTokens[i]!, newTokens[j]!)) {
      push(operations, "equal", oldTokens[i]!);
      i++;
      j++;
    } else if (table[(i + 1) * width + j]! >= table[i * width + j + 1]!) {
      push(operations, "removed", oldTokens[i++]!);
    } else {
      push(operations, "added", newTokens[j++]!);
    }
  }
  while (i < m) push(operations, "removed", oldTokens[i++]!);
  while (j < n) push(operations, "added", newTokens[j++]!);
  return operations;
}

/**
 * Folds whitespace that stands between two changes into them, so that a run of
 * changed words reads as one removal followed by one addition.
 */
function coalesceChanges(operations: DiffOperation[]): DiffOperation[] {
  const result: DiffOperation[] = [];
  let removed = "";
  let added = "";
  const flush = () => {
    push(result, "removed", removed);
    push(result, "added", added);
    removed = "";
    added = "";
  };
  operations.forEach((operation, index) => {
    if (operation.kind === "removed") removed += operation.text;
    else if (operation.kind === "added") added += operation.text;
    else {
      const previous = operations[index - 1];
      const next = operations[index + 1];
      const betweenChanges = previous && previous.kind !== "equal" && next && next.kind !== "equal";
      if (betweenChanges && isWhitespace(operation.text)) {
        removed += operation.text;
        added += operation.text;
        return;
      }
      flush();
      push(result, "equal", operation.text);
    }
  });
  flush();
  return result;
}

function groupSentences(tokens: string[]): string[] {
  const sentences: string[] = [];
  let current = "";
  for (const token of tokens) {
    current += token;
    if (SENTENCE_END.test(token) || token.includes("\n")) {
      sentences.push(current);
      current = "";
    }
  }
  if (current !== "") sentences.push(current);
  return sentences;
}

function wholeReplacement(oldText: string, newText: string): DiffOperation[] {
  const operations: DiffOperation[] = [];
  push(operations, "removed", oldText);
  push(operations, "added", newText);
  return operations;
}

function wordsOrReplacement(oldText: string, newText: string, same: Equality): DiffOperation[] {
  const oldTokens = splitWordTokens(oldText);
  const newTokens = splitWordTokens(newText);
  if (oldTokens.length + newTokens.length > DIFF_TOKEN_LIMIT) return wholeReplacement(oldText, newText);
  return tableDiff(oldTokens, newTokens, same);
}

function bySentences(oldTokens: string[], newTokens: string[], same: Equality, loose: boolean): DiffOperation[] {
  const oldText = oldTokens.join("");
  const newText = newTokens.join("");
  const oldSentences = groupSentences(oldTokens);
  const newSentences = groupSentences(newTokens);
  const nothingGrouped = oldSentences.length === oldTokens.length && newSentences.length === newTokens.length;
  if (oldSentences.length + newSentences.length > DIFF_TOKEN_LIMIT || nothingGrouped) {
    return wholeReplacement(oldText, newText);
  }
  const fold = (sentence: string) => sentence.replace(/\s+/g, " ");
  const sameSentence: Equality = loose ? (a, b) => fold(a) === fold(b) : (a, b) => a === b;
  const operations: DiffOperation[] = [];
  let removed = "";
  let added = "";
  const flush = () => {
    if (removed !== "" || added !== "") {
      for (const operation of wordsOrReplacement(removed, added, same)) push(operations, operation.kind, operation.text);
    }
    removed = "";
    added = "";
  };
  for (const operation of tableDiff(oldSentences, newSentences, sameSentence)) {
    if (operation.kind === "removed") removed += operation.text;
    else if (operation.kind === "added") added += operation.text;
    else {
      flush();
      push(operations, "equal", operation.text);
    }
  }
  flush();
  return operations;
}

function diffTokenLists(oldTokens: string[], newTokens: string[], same: Equality, loose: boolean): DiffOperation[] {
  if (oldTokens.length === 0 || newTokens.length === 0) return wholeReplacement(oldTokens.join(""), newTokens.join(""));
  const operations =
    oldTokens.length + newTokens.length <= DIFF_TOKEN_LIMIT
      ? tableDiff(oldTokens, newTokens, same)
      : bySentences(oldTokens, newTokens, same, loose);
  return coalesceChanges(operations);
}

export function diffWords(oldText: string, newText: string, options: DiffWordsOptions = {}): DiffOperation[] {
  if (oldText === newText) return oldText === "" ? [] : [{ kind: "equal", text: oldText }];
  if (oldText === "") return [{ kind: "added", text: newText }];
  if (newText === "") return [{ kind: "removed", text: oldText }];

  const loose = options.looseWhitespace === true;
  const same: Equality = loose ? (a, b) => a === b || (isWhitespace(a) && isWhitespace(b)) : (a, b) => a === b;
  const oldTokens = splitWordTokens(oldText);
  const newTokens = splitWordTokens(newText);
  const shorter = Math.min(oldTokens.length, newTokens.length);
  let prefix = 0;
  while (prefix < shorter && same(oldTokens[prefix]!, newTokens[prefix]!)) prefix++;
  let suffix = 0;
  while (suffix < shorter - prefix && same(oldTokens[oldTokens.length - 1 - suffix]!, newTokens[newTokens.length - 1 - suffix]!)) {
    suffix++;
  }
  if (prefix === 0 && suffix === 0) return diffTokenLists(oldTokens, newTokens, same, loose);

  const operations: DiffOperation[] = [];
  push(operations, "equal", oldTokens.slice(0, prefix).join(""));
  const middle = diffTokenLists(
    oldTokens.slice(prefix, oldTokens.length - suffix),
    newTokens.slice(prefix, newTokens.length - suffix),
    same,
    loose,
  );
  for (const operation of middle) push(operations, operation.kind, operation.text);
  push(operations, "equal", oldTokens.slice(oldTokens.length - suffix).join(""));
  return operations;
}
