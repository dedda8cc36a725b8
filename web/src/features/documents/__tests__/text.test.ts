import { describe, expect, it } from "vitest";
import { readDocumentListAnswer, fromServerDocument, parseDocumentList } from "../model";
import {
  documentExcerpt,
  escapeHtml,
  htmlToPlainText,
  isDraftDocument,
  normalizeDocumentTitle,
  plainTextToHtml,
  shouldGenerateTitle,
} from "../text";

describe("htmlToPlainText", () => {
  it.each([
    ["", ""],
    ["<p>Bonjour</p><p>Docteur</p>", "Bonjour\nDocteur"],
    ["ligne 1<br>ligne 2<BR />ligne 3<br/>", "ligne 1\nligne 2\nligne 3"],
    ["<h2>Conclusion</h2><ul><li>un</li><li>deux</li></ul>", "Conclusion\nun\ndeux"],
    ["<p>a   \t</p><p></p><p></p><p></p><p>b</p>", "a\n\nb"],
    ["TA &lt; 14&nbsp;cmHg &AMP; FC &gt; 60, &quot;stable&quot;, l&#39;examen", 'TA < 14 cmHg & FC > 60, "stable", l\'examen'],
    // A written "&lt;" (stored as "&amp;lt;") stays that text: "&amp;" is decoded last.
    ["<p>&amp;lt;script&amp;gt;</p>", "&lt;script&gt;"],
    ["<p>\u00a0texte\u00a0</p>", "texte"],
  ])("%j", (html, text) => {
    expect(htmlToPlainText(html)).toBe(text);
  });
});

describe("plainTextToHtml and escapeHtml", () => {
  it.each([
    ["", "<p></p>"],
    ["  \r\n ", "<p></p>"],
    ["Motif\r\nToux\r\n\r\n\r\nExamen", "<p>Motif<br>Toux</p><p>Examen</p>"],
    ['TA < 14 & "stable" d\'après', "<p>TA &lt; 14 &amp; &quot;stable&quot; d'après</p>"],
  ])("%j", (text, html) => {
    expect(plainTextToHtml(text)).toBe(html);
  });

  it("round-trips a dictated text with entities in it", () => {
    const text = "Écrire &lt; tel quel\nFin";
    expect(htmlToPlainText(plainTextToHtml(text))).toBe(text);
    expect(escapeHtml("l'<a>")).toBe("l'&lt;a&gt;");
  });
});

describe("titles, excerpts and drafts", () => {
  it("cuts the excerpt after 180 characters only", () => {
    const exact = "x".repeat(180);
    expect(documentExcerpt(`<p>${exact}</p>`)).toBe(exact);
    expect(documentExcerpt(`<p>${exact}y</p>`)).toBe(`${exact}…`);
    expect(documentExcerpt("<p>a   b</p><p>c</p>")).toBe("a b c");
    expect(documentExcerpt(`<p>${"x".repeat(179)} zz</p>`)).toBe(`${"x".repeat(179)}…`);
  });

  it.each([
    ["   ", "Sans titre"],
    [null, "Sans titre"],
    ["  Compte rendu ", "Compte rendu"],
  ])("normalizes the title %j", (title, expected) => {
    expect(normalizeDocumentTitle(title)).toBe(expected);
  });

  it.each([
    ["Sans titre", "Patient vu ce jour", true],
    ["  ", "texte", true],
    ["Sans titre", "\u00a0 \n", false],
    ["Lettre", "texte", false],
  ])("asks for a title under %j with %j: %s", (title, body, expected) => {
    expect(shouldGenerateTitle(title, body)).toBe(expected);
  });

  it("counts as a draft a draft status, or a default title over an empty body", () => {
    const base = { title: "Lettre", htmlContent: "<p>x</p>", textContent: "x" };
    expect(isDraftDocument({ ...base, status: "draft" })).toBe(true);
    expect(isDraftDocument({ ...base, status: "ready" })).toBe(false);
    expect(isDraftDocument({ status: "ready", title: " ", htmlContent: "<p></p>", textContent: "" })).toBe(true);
  });
});

describe("the two forms of a document", () => {
  it.each([
    [[{ id: "a" }], ["a"]],
    [{ records: [{ id: "a" }], documents: [{ id: "b" }] }, ["a"]],
    [{ items: [{ id: "c" }] }, ["c"]],
    [{ data: [{ id: "d" }] }, ["d"]],
    [{ documents: "pas une liste", items: [{ id: "e" }] }, []],
    [{ total: 3 }, []],
    ["texte", []],
    [null, []],
  ])("reads the list answer %j", (answer, ids) => {
    expect(readDocumentListAnswer(answer).map((record) => record.id)).toEqual(ids);
  });

  it("reads a sparse server record with the defaults", () => {
    const record = fromServerDocument({
      id: "s1",
      document_type: "autre",
      title: "  ",
      html_content: "  ",
      created_at: "2024-05-01T10:00:00Z",
      status: "archived",
    });
    expect(record).toEqual({
      id: "s1",
      documentType: "tolvek",
      title: "Sans titre",
      textContent: "",
      htmlContent: "<p></p>",
      createdAt: "2024-05-01T10:00:00Z",
      updatedAt: "2024-05-01T10:00:00Z",
      status: "draft",
    });
    expect(fromServerDocument({ id: "s2", html_content: "<p>Vu</p>", status: "ready" })).toMatchObject({
      textContent: "Vu",
      status: "ready",
    });
  });

  it("drops stored entries that are not documents", () => {
    const json = JSON.stringify([
      { id: "ok", htmlContent: "<p>a</p>" },
      { id: "" },
      null,
      "x",
      { title: "sans id" },
      { id: "b", status: "ready", updatedAt: 5 },
    ]);
    const records = parseDocumentList(json);
    expect(records.map((record) => [record.id, record.textContent, record.status])).toEqual([
      ["ok", "a", "draft"],
      ["b", "", "ready"],
    ]);
    expect(records[1]!.updatedAt).toBe(records[1]!.createdAt);
    expect(parseDocumentList("{pas du json")).toEqual([]);
    expect(parseDocumentList('{"id":"objet"}')).toEqual([]);
  });
});
