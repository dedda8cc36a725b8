// Whether a word the user retyped after a dictation is the fix of a
// misrecognised word, worth teaching the recognition. A learned pair is
// applied to every later dictation as a whole word, so only a fix of how a
// word sounded to the recognition qualifies: the two sides must sound the
// same. A change of meaning never does: other digits, an opposite clinical
// prefix (hypo/hyper, a-, in-, anti-…), or a term of the user's vocabulary.
import { diffWords } from "@/features/editor";

export const MIN_FORM_CHARS = 4;
export const MAX_PAIR_WORDS = 3;
export const PAIR_SIMILARITY = 0.55;
export const LENGTH_RATIO = 0.5;
export const PHONETIC_SIMILARITY = 0.7;

export interface CorrectionPair {
  wrongForm: string;
  correctForm: string;
}

export const FRENCH_STOP_WORDS: ReadonlySet<string> = new Set(
  (
    "a ai ainsi alors apres as assez au aucun aucune aupres auquel aussi autour autre autres aux auxquelles auxquels avaient avais avait avant avec avez avoir avons ayant " +
    "beaucoup bien c ca car ce ceci cela celle celles celui ces cet cette ceux chez comme comment contre d dans de debout dedans dehors deja depuis des desquelles desquels " +
    "dessous dessus dont du duquel elle elles en encore entre est et etaient etais etait ete etes etre eu faire fait fut hormis ici il ils je l la laquelle le lequel les " +
    "lesquelles lesquels leur leurs lors lorsque lui ma mais malgre me meme mes mien moins mon ne ni non nos notre nous on ont or ou oui par parce parmi pas pendant peu plus " +
    "plusieurs pour pourquoi qu quand que quel quelle quelles quelque quelques quels qui quoi rien sa sans sauf se selon ses sien soi soit son sont sous sur ta te tes tien " +
    "toi ton toujours tous tout toute toutes tres trop tu un une vers voici voila vos votre vous y"
  ).split(" "),
);

export const fold = (text: string) =>
  text
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]/g, "");

export const words = (text: string): string[] => text.match(/[\p{L}\p{N}]+(?:['’-][\p{L}\p{N}]+)*/gu) ?? [];

const EDGE_PUNCTUATION = /^[\s.,;:!?…·•«»"'“”‘’()[\]{}/\\-]+|[\s.,;:!?…·•«»"'“”‘’()[\]{}/\\-]+$/g;

export const trimPunctuation = (text: string) => text.replace(EDGE_PUNCTUATION, "").replace(/\s+/g, " ").trim();

export function levenshtein(a: string, b: string): number {
  if (a === b) return 0;
  if (a.length === 0) return b.length;
  if (b.length === 0) return a.length;
  let previous = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i += 1) {
    const current = [i];
    for (let j = 1; j <= b.length; j += 1) {
      current[j] = Math.min(previous[j]! + 1, current[j - 1]! + 1, previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
    previous = current;
  }
  return previous[b.length]!;
}

export function similarity(a: string, b: string): number {
  const longest = Math.max(a.length, b.length);
  return longest === 0 ? 1 : 1 - levenshtein(a, b) / longest;
}

const lengthRatio = (a: string, b: string) => {
  const longest = Math.max(a.length, b.length);
  return longest === 0 ? 1 : Math.min(a.length, b.length) / longest;
};

export function phoneticKey(text: string): string {
  return fold(text)
    .replace(/ph/g, "f")
    .replace(/gn/g, "n")
    .replace(/qu/g, "k")
    .replace(/c(?=[eiy])/g, "s")
    .replace(/c/g, "k")
    .replace(/g(?=[eiy])/g, "j")
    .replace(/[hwy]/g, "")
    .replace(/[aeiou]/g, "")
    .replace(/(.)\1+/g, "$1");
}

function soundsAlike(a: string, b: string): boolean {
  const A = fold(a);
  const B = fold(b);
  if (A === "" || B === "") return false;
  if (A.includes(B) || B.includes(A)) return lengthRatio(A, B) >= LENGTH_RATIO;
  const keyA = phoneticKey(a);
  const keyB = phoneticKey(b);
  return keyA !== "" && keyB !== "" && similarity(keyA, keyB) >= PHONETIC_SIMILARITY;
}

const OPPOSITE_PREFIXES: ReadonlyArray<readonly [string, string]> = [
  ["hypo", "hyper"],
  ["ante", "post"],
  ["uni", "bi"],
  ["intra", "extra"],
];
const NEGATING_PREFIXES = ["anti", "non", "dys", "an", "in", "im", "il", "ir", "a"];

/** Two words of opposite clinical meaning: hypo/hyper…, or one the negation of the other (normal/anormal). */
function oppositeMeaning(a: string, b: string): boolean {
  for (const [p, q] of OPPOSITE_PREFIXES) {
    if ((a.startsWith(p) && b.startsWith(q)) || (a.startsWith(q) && b.startsWith(p))) return true;
  }
  const [short, long] = a.length <= b.length ? [a, b] : [b, a];
  return NEGATING_PREFIXES.some((prefix) => long === prefix + short);
}

const digitsOf = (text: string) => (text.match(/\d+/g) ?? []).join(" ");

function changesMeaning(wrong: string[], correct: string[], vocabulary: ReadonlySet<string>): boolean {
  const a = wrong.map(fold);
  const b = correct.map(fold);
  if (digitsOf(wrong.join(" ")) !== digitsOf(correct.join(" "))) return true;
  if ([...a, ...b, a.join(""), b.join("")].some((word) => vocabulary.has(word))) return true;
  if (oppositeMeaning(a.join(""), b.join(""))) return true;
  return a.length === b.length && a.some((word, index) => oppositeMeaning(word, b[index]!));
}

/** The vocabulary as `isCorrectionPair` compares it. */
export const foldVocabulary = (terms: readonly string[]): ReadonlySet<string> => new Set(terms.map(fold).filter((term) => term !== ""));

export function isCorrectionPair(wrong: string, correct: string, vocabulary: ReadonlySet<string> = new Set()): boolean {
  const w = trimPunctuation(wrong);
  const c = trimPunctuation(correct);
  if (w === "" || c === "" || w === c) return false;
  const wrongWords = words(w);
  const correctWords = words(c);
  if ([wrongWords, correctWords].some((list) => list.length < 1 || list.length > MAX_PAIR_WORDS)) return false;
  const kept = (list: string[]) => list.filter((word) => !FRENCH_STOP_WORDS.has(fold(word)));
  const keptWrong = kept(wrongWords);
  const keptCorrect = kept(correctWords);
  if (keptWrong.length === 0 || keptCorrect.length === 0) return false;
  const joinedWrong = keptWrong.join(" ");
  const joinedCorrect = keptCorrect.join(" ");
  if (joinedWrong.length < MIN_FORM_CHARS || joinedCorrect.length < MIN_FORM_CHARS) return false;
  const A = fold(joinedWrong);
  const B = fold(joinedCorrect);
  if (A === "" || B === "" || lengthRatio(A, B) < LENGTH_RATIO) return false;
  if (!(similarity(A, B) >= PAIR_SIMILARITY || soundsAlike(joinedWrong, joinedCorrect))) return false;
  if (changesMeaning(wrongWords, correctWords, vocabulary)) return false;
  // Prednisone and prednisolone are alike in spelling and are two drugs; a
  // misheard word is written the way it sounded.
  return phoneticKey(joinedWrong) === phoneticKey(joinedCorrect);
}

export function extractCorrectionPairs(before: string, after: string, vocabulary: ReadonlySet<string> = new Set()): CorrectionPair[] {
  if (before === "" || after === "" || before === after) return [];
  const segments = diffWords(before, after);
  const pairs: CorrectionPair[] = [];
  const seen = new Set<string>();
  for (let index = 0; index < segments.length; index += 1) {
    const removed = segments[index]!;
    const added = segments[index + 1];
    if (removed.kind !== "removed" || added?.kind !== "added") continue;
    index += 1;
    const wrongForm = trimPunctuation(removed.text);
    const correctForm = trimPunctuation(added.text);
    if (!isCorrectionPair(wrongForm, correctForm, vocabulary)) continue;
    const key = `${fold(wrongForm)}\u0000${fold(correctForm)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    pairs.push({ wrongForm, correctForm });
  }
  return pairs;
}
