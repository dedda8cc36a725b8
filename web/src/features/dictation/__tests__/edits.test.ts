import { describe, expect, it } from "vitest";
import { ASSISTANT_MODIFICATION_MARKER, formatAssistantModification, parseAssistantModification } from "../edits/assistant-modification";
import { locateEdit, normalizeForMatch, type EditInput } from "@/shared/lib";

const edit = (anchorBefore: string, oldText: string, newText = "X"): EditInput => ({ anchorBefore, oldText, newText });

describe("locateEdit", () => {
  it.each([
    ["exact passage after its anchor", "Le patient tousse. Le patient fume.", edit("Le patient ", "fume"), "fume"],
    ["first occurrence wins", "abc abc", edit("", "abc"), "abc"],
    ["typographic apostrophe in the quote, straight one in the text", "Douleur à l'épaule droite.", edit("à l’", "épaule"), "épaule"],
    [
      "straight apostrophe in the quote, typographic one in the text",
      "Pas d’antécédent notable.",
      edit("Pas d'", "antécédent"),
      "antécédent",
    ],
    ["double space in the text", "Tension  artérielle normale.", edit("", "Tension artérielle"), "Tension  artérielle"],
    ["line break in the text", "Examen\nclinique normal.", edit("", "Examen clinique"), "Examen\nclinique"],
    ["quote spans a line break and a tab", "Fin.\n\t Conclusion : RAS", edit("Fin. ", "Conclusion"), "Conclusion"],
    ["invisible characters in the text", "Ana\u00adlyse sanguine", edit("", "Analyse"), "Ana\u00adlyse"],
    ["typographic quotes", "Il dit “non”.", edit("dit ", '"non"'), "“non”"],
  ])("%s", (_label, text, wanted, expected) => {
    const range = locateEdit(text, wanted);
    expect(range).not.toBeNull();
    expect(text.slice(range!.start, range!.end)).toBe(expected);
  });

  it.each([
    ["empty needle", "Texte", edit("", "", "ajout"), { start: 0, end: 0 }],
    ["insertion right after its anchor", "Motif : toux.", edit("Motif : ", "", "fièvre, "), { start: 8, end: 8 }],
    ["insertion after a normalised anchor", "Motif\u00a0:\n toux.", edit("Motif : ", "", "fièvre"), { start: 9, end: 9 }],
    ["insertion at an anchor with a typographic apostrophe", "l'œdème", edit("l’", "", "x"), { start: 2, end: 2 }],
  ])("%s", (_label, text, wanted, expected) => {
    expect(locateEdit(text, wanted)).toEqual(expected);
  });

  it.each([
    ["absent passage", "Texte sans rapport", edit("", "introuvable")],
    ["needle of white space only", "Texte", edit(" ", "\u200b")],
  ])("%s answers null", (_label, text, wanted) => {
    expect(locateEdit(text, wanted)).toBeNull();
  });

  it("maps each normalised character back to its source span", () => {
    expect(normalizeForMatch("a \u200b\n b’")).toEqual({ text: "a b'", starts: [0, 1, 5, 6], ends: [1, 5, 6, 7] });
  });
});

describe("assistant-modification block", () => {
  it("formats an edit without effect and reads the instruction back", () => {
    const block = formatAssistantModification(" raccourcir ", [{ anchorBefore: "x", oldText: "", newText: "" }]);
    expect(block).toBe(`${ASSISTANT_MODIFICATION_MARKER}\nInstruction : raccourcir\n\nModifications :\n• (aucune)`);
    expect(parseAssistantModification(block)).toEqual({ instruction: "raccourcir", body: "Modifications :\n• (aucune)" });
  });

  it("lists insertions, deletions and replacements, shortening long texts", () => {
    const long = `${"mot ".repeat(60)}fin`;
    const block = formatAssistantModification("corrige", [
      edit("", "", "ajout"),
      edit("", "retrait", ""),
      edit("", "ancien\n  texte", "nouveau"),
      edit("", long, "court"),
    ]);
    const lines = block.split("\n").slice(4);
    expect(lines.slice(0, 3)).toEqual(["• + « ajout »", "• \u2212 « retrait »", "• « ancien texte » → « nouveau »"]);
    expect(lines[3]).toBe(`• « ${"mot ".repeat(40).trimEnd()}… » → « court »`);
    expect(parseAssistantModification(block)?.instruction).toBe("corrige");
  });

  it.each([
    ["not a block", "Texte dicté", null],
    [
      "block without an instruction line",
      `${ASSISTANT_MODIFICATION_MARKER}\nModifications :\n• (aucune)`,
      { instruction: "", body: "Modifications :\n• (aucune)" },
    ],
    [
      "instruction over two lines",
      `  ${ASSISTANT_MODIFICATION_MARKER}\nInstruction:ajoute\nune ligne\nModifications :`,
      { instruction: "ajoute\nune ligne", body: "Modifications :" },
    ],
  ])("%s", (_label, text, expected) => {
    expect(parseAssistantModification(text)).toEqual(expected);
  });
});
