import { describe, expect, it } from "vitest";
import { DIFF_TOKEN_LIMIT, diffWords, splitWordTokens, type DiffOperation } from "../testing";

const words = (count: number, name: (index: number) => string) => Array.from({ length: count }, (_, i) => name(i)).join(" ");
const side = (operations: DiffOperation[], kind: "added" | "removed") =>
  operations
    .filter((operation) => operation.kind === "equal" || operation.kind === kind)
    .map((operation) => operation.text)
    .join("");

describe("splitWordTokens", () => {
  it("keeps the whitespace runs as tokens and drops empty pieces", () => {
    expect(splitWordTokens("  Bonjour,\n\tdocteur  ")).toEqual(["  ", "Bonjour,", "\n\t", "docteur", "  "]);
    expect(splitWordTokens("")).toEqual([]);
  });
});

describe("diffWords", () => {
  it.each<[string, string, string, DiffOperation[], boolean?]>([
    ["equal texts", "Fièvre à 39.", "Fièvre à 39.", [{ kind: "equal", text: "Fièvre à 39." }]],
    ["two empty texts", "", "", []],
    ["an empty old text", "", "Toux sèche", [{ kind: "added", text: "Toux sèche" }]],
    ["an empty new text", "Toux sèche", "", [{ kind: "removed", text: "Toux sèche" }]],
    [
      "a change of the last word",
      "le patient tousse",
      "le patient crache",
      [
        { kind: "equal", text: "le patient " },
        { kind: "removed", text: "tousse" },
        { kind: "added", text: "crache" },
      ],
    ],
    [
      "two adjacent changed words",
      "une fièvre forte ce soir",
      "une toux sèche ce soir",
      [
        { kind: "equal", text: "une " },
        { kind: "removed", text: "fièvre forte" },
        { kind: "added", text: "toux sèche" },
        { kind: "equal", text: " ce soir" },
      ],
    ],
    [
      "changes apart keep the word between them",
      "a b c d e",
      "a x c y e",
      [
        { kind: "equal", text: "a " },
        { kind: "removed", text: "b" },
        { kind: "added", text: "x" },
        { kind: "equal", text: " c " },
        { kind: "removed", text: "d" },
        { kind: "added", text: "y" },
        { kind: "equal", text: " e" },
      ],
    ],
    [
      "whitespace widths with loose whitespace",
      "Toux  sèche\tce soir",
      "Toux sèche ce  soir",
      [{ kind: "equal", text: "Toux  sèche\tce soir" }],
      true,
    ],
    [
      "whitespace widths without it",
      "Toux  sèche",
      "Toux sèche",
      [
        { kind: "equal", text: "Toux" },
        { kind: "removed", text: "  " },
        { kind: "added", text: " " },
        { kind: "equal", text: "sèche" },
      ],
    ],
  ])("%s", (_label, oldText, newText, expected, looseWhitespace) => {
    expect(diffWords(oldText, newText, { looseWhitespace })).toEqual(expected);
  });

  describe(`past ${DIFF_TOKEN_LIMIT} tokens`, () => {
    // Different first and last words, so that no common prefix or suffix shrinks the lists.
    const pair = (count: number) => [
      ["A", ...words(count - 2, (i) => `w${i}`).split(" "), "Z"].join(" "),
      ["B", ...words(count - 2, (i) => `w${i}`).split(" "), "Y"].join(" "),
    ];

    it("diffs word by word up to the limit", () => {
      const [oldText, newText] = pair(100); // 199 tokens each
      expect(diffWords(oldText!, newText!)).toEqual([
        { kind: "removed", text: "A" },
        { kind: "added", text: "B" },
        { kind: "equal", text: ` ${words(98, (i) => `w${i}`)} ` },
        { kind: "removed", text: "Z" },
        { kind: "added", text: "Y" },
      ]);
    });

    it("answers the whole replacement above it when nothing ends a sentence", () => {
      const [oldText, newText] = pair(101); // 201 tokens each
      expect(diffWords(oldText!, newText!)).toEqual([
        { kind: "removed", text: oldText },
        { kind: "added", text: newText },
      ]);
    });

    it("gives one removal and one addition for 250 tokens each without a sentence end", () => {
      const oldText = `${words(125, (i) => `o${i}`)} `;
      const newText = `${words(125, (i) => `n${i}`)}  `;
      expect(splitWordTokens(oldText)).toHaveLength(250);
      expect(splitWordTokens(newText)).toHaveLength(250);
      expect(diffWords(oldText, newText)).toEqual([
        { kind: "removed", text: oldText },
        { kind: "added", text: newText },
      ]);
    });

    it("matches sentences first and diffs only the changed ones by words", () => {
      const sentences = Array.from({ length: 60 }, (_, i) => `Phrase numéro ${i} du compte rendu.`);
      const oldText = ["Début.", ...sentences, "Fin."].join(" ");
      const changed = [...sentences];
      changed[30] = "Phrase numéro 30 du courrier.";
      const newText = ["Commencement.", ...changed, "Terme."].join(" ");
      expect(splitWordTokens(oldText).length).toBeGreaterThan(DIFF_TOKEN_LIMIT);
      const operations = diffWords(oldText, newText);
      expect(operations.filter((operation) => operation.kind !== "equal")).toEqual([
        { kind: "removed", text: "Début." },
        { kind: "added", text: "Commencement." },
        { kind: "removed", text: "compte rendu." },
        { kind: "added", text: "courrier." },
        { kind: "removed", text: "Fin." },
        { kind: "added", text: "Terme." },
      ]);
      expect(side(operations, "removed")).toBe(oldText);
      expect(side(operations, "added")).toBe(newText);
    });

    it("gives up when every token is a sentence of its own", () => {
      const oldText = Array.from({ length: 220 }, (_, i) => `l${i}.`).join("\n");
      const newText = oldText
        .replace("l7.", "m7.")
        .replace(/^l0\./, "k0.")
        .replace(/l219\.$/, "k219.");
      expect(diffWords(oldText, newText)).toEqual([
        { kind: "removed", text: oldText },
        { kind: "added", text: newText },
      ]);
    });
  });

  it("gives back both texts exactly, markers and line separators included, with adjacent kinds merged", () => {
    // A small generator with a fixed seed: the same texts on every run.
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const vocabulary = ["fièvre", "toux", "39.", "le", "patient", "\uE010", "\uE011x", "y\uE013", "\u2028", "soir;", "a\nb", "?"];
    const spaces = [" ", "  ", "\n", "\t", " \n\n "];
    const text = (tokens: number) =>
      Array.from({ length: tokens }, (_, i) =>
        i % 2 ? spaces[Math.floor(random() * spaces.length)] : vocabulary[Math.floor(random() * vocabulary.length)],
      ).join("");
    for (let round = 0; round < 60; round++) {
      const oldText = text(Math.floor(random() * 320));
      const newText = random() < 0.3 ? oldText.replace(/toux/g, "rhume") : text(Math.floor(random() * 320));
      for (const looseWhitespace of [false, true]) {
        const operations = diffWords(oldText, newText, { looseWhitespace });
        expect(side(operations, "removed")).toBe(oldText);
        if (!looseWhitespace) expect(side(operations, "added")).toBe(newText);
        for (const [index, operation] of operations.entries()) {
          expect(operation.text).not.toBe("");
          expect(operation.kind).not.toBe(operations[index - 1]?.kind);
        }
      }
    }
  });
});
