import { describe, expect, it } from "vitest";
import { resolveTemplate, type TemplateRecord } from "../model";

const template = (id: string, patch: Partial<TemplateRecord> = {}): TemplateRecord => ({
  id,
  name: `Modèle ${id}`,
  description: null,
  content: `<p>${id}</p>`,
  documentType: "medical_observation",
  isDefault: false,
  aiInstructions: null,
  createdAt: "",
  updatedAt: "",
  ...patch,
});

describe("resolveTemplate", () => {
  const list = [template("a"), template("b", { isDefault: true, description: "Pour les lettres", aiInstructions: "Court" }), template("c")];

  it.each([
    ["the asked id", "c", list, "c"],
    ["the default when the id is unknown", "zz", list, "b"],
    ["the default without an id", null, list, "b"],
    ["the first without a default", undefined, [template("a"), template("c")], "a"],
  ])("answers %s", (_case, id, templates, expected) => {
    expect(resolveTemplate(id, templates).id).toBe(expected);
  });

  it("answers the description as context and the instructions, or empty texts for an empty list", () => {
    expect(resolveTemplate("b", list)).toEqual({
      id: "b",
      name: "Modèle b",
      content: "<p>b</p>",
      context: "Pour les lettres",
      aiInstructions: "Court",
    });
    expect(resolveTemplate("a", list).context).toBe("");
    expect(resolveTemplate("a", [])).toEqual({ id: null, name: "", content: "", context: "", aiInstructions: null });
  });
});
