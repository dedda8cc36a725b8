import { describe, expect, it } from "vitest";
import type { EditInput } from "@/shared/lib";
import { acceptDiffMarkup, rejectDiffMarkup, renderEditsAsDiffHtml } from "../testing";

const DEL = '<del class="diff-del" data-testid="overlay-diff-removed">';
const INS = '<ins class="diff-ins" data-testid="overlay-diff-added">';
const edit = (oldText: string, newText: string, anchorBefore = ""): EditInput => ({ anchorBefore, oldText, newText });

/** The text a browser reads from the HTML, paragraphs and line breaks as newlines. */
function textOf(html: string): string {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  for (const lineBreak of Array.from(body.querySelectorAll("br"))) lineBreak.replaceWith("\n");
  return Array.from(body.querySelectorAll("p"))
    .map((paragraph) => paragraph.textContent)
    .join("\n\n");
}

describe("renderEditsAsDiffHtml", () => {
  it.each<[string, string, EditInput[], string]>([
    ["a replaced word", "Fièvre à 39 ce soir.", [edit("39", "38,5")], `<p>Fièvre à ${DEL}39</del>${INS}38,5</ins> ce soir.</p>`],
    [
      "a long edit cut into its changed words",
      "Toux sèche depuis trois jours, sans fièvre.",
      [edit("Toux sèche depuis trois jours", "Toux grasse depuis deux jours")],
      `<p>Toux ${DEL}sèche</del>${INS}grasse</ins> depuis ${DEL}trois</del>${INS}deux</ins> jours, sans fièvre.</p>`,
    ],
    [
      "a pure insertion after its anchor",
      "Patient calme.",
      [edit("", " et coopérant", "Patient calme")],
      `<p>Patient calme${INS} et coopérant</ins>.</p>`,
    ],
    ["a pure deletion", "Pas de toux. Pas de fièvre.", [edit(" Pas de fièvre.", "")], `<p>Pas de toux.${DEL} Pas de fièvre.</del></p>`],
    [
      "overlapping edits: the first one alone",
      "une toux sèche",
      [edit("toux sèche", "rhinite"), edit("sèche", "grasse")],
      `<p>une ${DEL}toux sèche</del>${INS}rhinite</ins></p>`,
    ],
    ["an edit that cannot be placed", "Examen normal.", [edit("introuvable", "x"), edit("", "")], "<p>Examen normal.</p>"],
    [
      "line breaks inside a span stay in its paragraph",
      "Motif : toux\n\nExamen : normal",
      [edit("normal", "souffle\n\nà droite")],
      `<p>Motif : toux</p><p>Examen : ${DEL}normal</del>${INS}souffle<br><br>à droite</ins></p>`,
    ],
    ["text escaped", "a < b & c", [edit("b", "<b>")], `<p>a &lt; ${DEL}b</del>${INS}&lt;b&gt;</ins> &amp; c</p>`],
  ])("%s", (_label, text, edits, html) => {
    expect(renderEditsAsDiffHtml(text, edits)).toBe(html);
  });

  it.each<[string, string, EditInput, string]>([
    ["a space made a line break", "Toux sèche depuis hier.", edit("sèche depuis", "sèche\ndepuis"), "Toux sèche\ndepuis hier."],
    ["a line break made a space", "Toux\nsèche depuis hier.", edit("Toux\nsèche", "Toux sèche"), "Toux sèche depuis hier."],
    ["a double space made single", "TA  12/8.", edit("TA  12/8", "TA 12/8"), "TA 12/8."],
    [
      "a paragraph break with a changed word",
      "Motif : toux. Examen : normal.",
      edit("toux. Examen : normal", "toux.\n\nExamen : anormal"),
      "Motif : toux.\n\nExamen : anormal.",
    ],
  ])("keeping %s keeps exactly the proposed text", (_label, text, proposal, kept) => {
    const html = renderEditsAsDiffHtml(text, [proposal]);
    expect(textOf(acceptDiffMarkup(html))).toBe(kept);
    expect(textOf(rejectDiffMarkup(html))).toBe(text);
  });

  it("keeps markers and line separators of the text as characters, never as tags", () => {
    const text = "Code \uE010 ouvert\u2028suite \uE013 et \uE01F fin, toux \uE012.";
    const html = renderEditsAsDiffHtml(text, [edit("toux", "rhume \uE011")]);
    expect(html.match(/<del/g)).toHaveLength(1);
    expect(html.match(/<\/del>/g)).toHaveLength(1);
    expect(html.match(/<ins/g)).toHaveLength(1);
    expect(html.match(/<\/ins>/g)).toHaveLength(1);
    expect(html).not.toContain("<br>");
    expect(textOf(rejectDiffMarkup(html))).toBe(text);
    expect(textOf(acceptDiffMarkup(html))).toBe(text.replace("toux", "rhume \uE011"));
  });

  it("round trip: accepting gives the edited text, rejecting the text as it was", () => {
    const text = "Motif : fièvre et toux.\n\nExamen : gorge rouge, pas d'adénopathie.\nConclusion : angine.";
    const edits = [
      edit("fièvre et toux", "fièvre, toux et rhinorrhée"),
      edit("gorge rouge", "gorge très rouge"),
      edit("angine.", "angine virale.", "Conclusion : "),
      edit("absent", "jamais placé"),
    ];
    const html = renderEditsAsDiffHtml(text, edits);
    expect(textOf(acceptDiffMarkup(html))).toBe(
      "Motif : fièvre, toux et rhinorrhée.\n\nExamen : gorge très rouge, pas d'adénopathie.\nConclusion : angine virale.",
    );
    expect(textOf(rejectDiffMarkup(html))).toBe(text);
  });
});

describe("acceptDiffMarkup and rejectDiffMarkup", () => {
  const html = '<p>a<DEL class="x">b</DEL><Ins>c</Ins><ins>d</ins> <delta>e</delta></p>';

  it("accepting drops deleted spans and keeps inserted text, tags matched in any case", () => {
    expect(acceptDiffMarkup(html)).toBe("<p>acd <delta>e</delta></p>");
  });

  it("rejecting drops inserted spans and keeps deleted text", () => {
    expect(rejectDiffMarkup(html)).toBe("<p>ab <delta>e</delta></p>");
  });
});
