import { describe, expect, it } from "vitest";
import { duplicateName } from "../pages/templates-page";
import { splitAliases, validateShortcut } from "../text-shortcut-dialog";

const shortcut = (id: string, name: string) => ({ id, name, aliases: [], content: "x", createdAt: "", updatedAt: "" });

describe("library forms", () => {
  const existing = [shortcut("s1", "Neuro OK"), shortcut("s2", "conclusion")];

  it.each([
    ["a blank trigger", "  ", "texte", null, { name: "Le déclencheur est requis." }],
    ["a taken trigger, any case and spaces", "  neuro ok ", "texte", null, { name: "Ce déclencheur existe déjà." }],
    ["the edited shortcut's own trigger", "NEURO OK", "texte", "s1", {}],
    ["a blank text", "nouveau", " \n", null, { content: "Le texte de remplacement est requis." }],
  ])("checks %s", (_case, name, content, ownId, errors) => {
    expect(validateShortcut(name, content, existing, ownId)).toEqual(errors);
  });

  it("splits aliases at commas, semicolons and newlines, dropping empties", () => {
    expect(splitAliases(" neuro ok, exam neuro;; \n neuro normal ,")).toEqual(["neuro ok", "exam neuro", "neuro normal"]);
  });

  it("cuts a duplicate's name to 200 characters, the prefix included", () => {
    const name = duplicateName("x".repeat(200));
    expect(name).toHaveLength(200);
    expect(name.startsWith("Copie de x")).toBe(true);
  });
});

describe("outlines", () => {
  it("cleans stored HTML and turns a plain-text outline into paragraphs", async () => {
    const { outlineHtml, outlinePlainText } = await import("../text");
    expect(outlineHtml('<p onclick="x()">Motif :</p><script>alert(1)</script><img src=x onerror=y>')).toBe("<p>Motif :</p>");
    expect(outlineHtml("Motif : a < b & c\nsuite\n\nConclusion :")).toBe("<p>Motif : a &lt; b &amp; c<br>suite</p><p>Conclusion :</p>");
    expect(outlinePlainText("<h2>Motif :</h2><p>Toux</p>")).toBe("Motif :\nToux");
  });
});
