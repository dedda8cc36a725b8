import { render, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TemplateEditor } from "../template-editor";

describe("TemplateEditor", () => {
  it("marks brace groups as variables and bracket groups as instructions, never nested ones", async () => {
    const { container } = render(<TemplateEditor initialHtml="<p>Âge {age} ans, {a{b}c} [préciser] [x[y]z]</p>" />);
    await waitFor(() => expect(container.querySelector(".template-editor-content")).not.toBeNull());
    const texts = (selector: string) => [...container.querySelectorAll(selector)].map((node) => node.textContent);
    expect(texts(".template-variable")).toEqual(["{age}", "{b}"]);
    expect(texts(".template-instruction")).toEqual(["[préciser]", "[y]"]);
    expect(container.querySelectorAll('[role="toolbar"] button')).toHaveLength(12);
  });
});
